#include "http/service_order_codec.hpp"

#include <cmath>

#include "http/json_codec.hpp"
#include "http/respond.hpp"

namespace tarvo::http {
namespace {

[[noreturn]] void wrong_type(const std::string& name, const char* what) {
  const auto msg = "O campo " + name + " deve ser " + what + ".";
  throw invalid(msg, {{name, msg}});
}

// Absent → nullopt; null → ""; a string as it is.
FieldInput text(const json& obj, const char* key, const std::string& prefix = "") {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_null()) return std::string();
  if (!it->is_string()) wrong_type(prefix + key, "um texto");
  return it->get<std::string>();
}

// Money and coordinates: decimal text, or a JSON number taken as it was written.
FieldInput decimal(const json& obj, const char* key, const std::string& prefix = "") {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  wrong_type(prefix + key, "um número decimal em texto, como \"1500.00\"");
}

SubRecord sub_record(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return SubRecord::absent;
  if (it->is_null()) return SubRecord::null;
  if (!it->is_object()) wrong_type(key, "um objeto");
  return SubRecord::object;
}

json opt_text(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }
json opt_date(const std::optional<Date>& d) { return d ? json(format_date(*d)) : json(nullptr); }
json opt_money(const std::optional<Cents>& c) { return c ? json(format_money(*c)) : json(nullptr); }
json opt_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

json embedded(const std::optional<EmbeddedTypology>& t) {
  if (!t) return nullptr;
  return {{"id", t->id}, {"code", t->code}, {"name", t->name}, {"colorHex", t->colorHex}};
}

}  // namespace

ServiceOrderInput decode_service_order(const json& body) {
  ServiceOrderInput in;
  in.identifierNumber = text(body, "identifierNumber");
  in.number = text(body, "number");
  in.referenceMonth = text(body, "referenceMonth");
  in.customer = text(body, "customer");
  in.customerDocument = text(body, "customerDocument");
  in.customerPhone = text(body, "customerPhone");
  in.customerEmail = text(body, "customerEmail");
  in.property = text(body, "property");
  in.receiveDate = text(body, "receiveDate");
  in.deadline = text(body, "deadline");
  in.deliveryDate = text(body, "deliveryDate");
  in.inspectionDate = text(body, "inspectionDate");
  in.finishDate = text(body, "finishDate");
  in.inspectionTime = text(body, "inspectionTime");
  in.inspectionStatus = text(body, "inspectionStatus");
  in.value = decimal(body, "value");
  in.offsetValue = decimal(body, "offsetValue");
  in.totalValue = decimal(body, "totalValue");
  in.observation = text(body, "observation");
  in.description = text(body, "description");
  in.latitude = decimal(body, "latitude");
  in.longitude = decimal(body, "longitude");
  in.folderPath = text(body, "folderPath");
  if (auto it = body.find("typologyId"); it != body.end()) {
    in.typologyIdGiven = true;
    if (!it->is_null()) {
      if (!it->is_number_integer() ||
          (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        wrong_type("typologyId", "um número inteiro");
      in.typologyId = it->get<std::int64_t>();
    }
  }
  in.addressKind = sub_record(body, "customerAddress");
  if (in.addressKind == SubRecord::object) {
    const auto& a = body["customerAddress"];
    const std::string p = "customerAddress.";
    in.address = {text(a, "addressLine1", p), text(a, "number", p),   text(a, "addressLine2", p),
                  text(a, "neighborhood", p), text(a, "city", p),     text(a, "state", p),
                  text(a, "zipCode", p),      decimal(a, "latitude", p), decimal(a, "longitude", p)};
  }
  in.contactKind = sub_record(body, "contact");
  if (in.contactKind == SubRecord::object) {
    const auto& c = body["contact"];
    const std::string p = "contact.";
    in.contact = {text(c, "name", p),  text(c, "phone", p),        text(c, "whatsapp", p),
                  text(c, "email", p), text(c, "relationship", p), text(c, "preferredTime", p),
                  text(c, "notes", p), std::nullopt};
    if (auto it = c.find("isMainContact"); it != c.end() && !it->is_null()) {
      if (!it->is_boolean()) wrong_type("contact.isMainContact", "verdadeiro ou falso");
      in.contact.isMainContact = it->get<bool>();
    }
  }
  return in;
}

TypologyInput decode_typology(const json& body) {
  Fields f(body);
  TypologyInput in{f.text("code"), f.text("name"), f.text("description"), f.text("colorHex"), std::nullopt};
  // A whole number of days; 5.0 counts as 5, anything else is left for the check to refuse.
  if (auto it = body.find("deadlineDays"); it != body.end()) {
    if (it->is_number_integer() &&
        !(it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      in.deadlineDays = it->get<std::int64_t>();
    } else if (it->is_number_float()) {
      const double d = it->get<double>();
      if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e9) in.deadlineDays = static_cast<std::int64_t>(d);
    }
  }
  return in;
}

json service_order_json(const ServiceOrderView& v) {
  const auto& o = v.order;
  const auto& f = o.fields;
  json address = nullptr;
  if (const auto& a = f.customerAddress)
    address = {{"addressLine1", a->addressLine1}, {"number", a->number},         {"addressLine2", a->addressLine2},
               {"neighborhood", a->neighborhood}, {"city", a->city},             {"state", a->state},
               {"zipCode", a->zipCode},           {"latitude", opt_text(a->latitude)}, {"longitude", opt_text(a->longitude)}};
  json contact = nullptr;
  if (const auto& c = f.contact)
    contact = {{"name", c->name},
               {"phone", c->phone},
               {"whatsapp", c->whatsapp},
               {"email", c->email},
               {"relationship", c->relationship},
               {"preferredTime", c->preferredTime},
               {"notes", c->notes},
               {"isMainContact", c->isMainContact}};
  return {{"id", o.id},
          {"identifierNumber", f.identifierNumber},
          {"number", f.number},
          {"referenceMonth", f.referenceMonth},
          {"status", o.status},
          {"typologyId", opt_int(f.typologyId)},
          {"typology", embedded(o.typology)},
          {"userTypology", embedded(o.userTypology)},
          {"customer", f.customer},
          {"customerDocument", f.customerDocument},
          {"customerPhone", f.customerPhone},
          {"customerEmail", f.customerEmail},
          {"property", f.property},
          {"customerAddress", address},
          {"contact", contact},
          {"receiveDate", opt_date(f.receiveDate)},
          {"deadline", opt_date(f.deadline)},
          {"effectiveDeadline", opt_date(v.effectiveDeadline)},
          {"deadlinePausedAt", o.deadlinePausedAt ? json(iso_time(*o.deadlinePausedAt)) : json(nullptr)},
          {"deadlineStatus", v.deadlineStatus ? json(std::string(*v.deadlineStatus)) : json(nullptr)},
          {"deliveryDate", opt_date(f.deliveryDate)},
          {"inspectionDate", opt_date(f.inspectionDate)},
          {"inspectionTime", f.inspectionTime},
          {"inspectionStatus", f.inspectionStatus},
          {"finishDate", opt_date(f.finishDate)},
          {"value", opt_money(f.value)},
          {"offsetValue", opt_money(f.offsetValue)},
          {"totalValue", opt_money(f.totalValue)},
          {"observation", f.observation},
          {"description", f.description},
          {"latitude", opt_text(f.latitude)},
          {"longitude", opt_text(f.longitude)},
          {"folderPath", o.folderPath},
          {"routeId", opt_int(o.routeId)},
          {"isInvoiced", o.isInvoiced},
          {"createdAt", iso_time(o.createdAt)},
          {"updatedAt", iso_time(o.updatedAt)}};
}

json typology_json(const TypologyEntry& e) {
  return {{"id", e.id},
          {"code", e.fields.code},
          {"name", e.fields.name},
          {"description", e.fields.description},
          {"deadlineDays", e.fields.deadlineDays},
          {"colorHex", e.fields.colorHex},
          {"isDefault", e.isDefault},
          {"isCustom", e.isCustom},
          {"userTypologyId", opt_int(e.userTypologyId)}};
}

}  // namespace tarvo::http
