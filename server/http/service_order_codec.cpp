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

json opt_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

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

namespace {

void put_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    out.append(s, start, i - start);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    start = i + 1;
  }
  out.append(s, start, std::string_view::npos);
  out += '"';
}

// Writes the members of one JSON object; keys are written as given (plain ASCII names).
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  std::string& key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += k;
    out_ += "\":";
    return out_;
  }
  void text(std::string_view k, std::string_view v) { put_string(key(k), v); }
  void text_or_null(std::string_view k, std::string_view v) {
    if (v.empty())
      null(k);
    else
      text(k, v);
  }
  void null(std::string_view k) { key(k) += "null"; }
  void boolean(std::string_view k, bool v) { key(k) += v ? "true" : "false"; }
  void integer(std::string_view k, std::int64_t v) { key(k) += std::to_string(v); }
  void integer(std::string_view k, const std::optional<std::int64_t>& v) {
    if (v)
      integer(k, *v);
    else
      null(k);
  }
  void date(std::string_view k, const std::optional<Date>& d) {
    if (d)
      text(k, format_date(*d));
    else
      null(k);
  }
  void money(std::string_view k, const std::optional<Cents>& c) {
    if (c)
      text(k, format_money(*c));
    else
      null(k);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void put_typology(ObjectWriter& w, std::string_view k, const std::optional<EmbeddedTypology>& t) {
  if (!t) return w.null(k);
  ObjectWriter o(w.key(k));
  o.integer("id", t->id);
  o.text("code", t->code);
  o.text("name", t->name);
  o.text("colorHex", t->colorHex);
}

}  // namespace

void append_service_order(std::string& out, const ServiceOrderView& v) {
  const auto& o = v.order;
  const auto& f = o.fields;
  ObjectWriter w(out);
  w.integer("id", o.id);
  w.text("identifierNumber", f.identifierNumber);
  w.text("number", f.number);
  w.text("referenceMonth", f.referenceMonth);
  w.text("status", o.status);
  w.integer("typologyId", f.typologyId);
  put_typology(w, "typology", o.typology);
  put_typology(w, "userTypology", o.userTypology);
  w.text("customer", f.customer);
  w.text("customerDocument", f.customerDocument);
  w.text("customerPhone", f.customerPhone);
  w.text("customerEmail", f.customerEmail);
  w.text("property", f.property);
  if (const auto& a = f.customerAddress) {
    ObjectWriter aw(w.key("customerAddress"));
    aw.text("addressLine1", a->addressLine1);
    aw.text("number", a->number);
    aw.text("addressLine2", a->addressLine2);
    aw.text("neighborhood", a->neighborhood);
    aw.text("city", a->city);
    aw.text("state", a->state);
    aw.text("zipCode", a->zipCode);
    aw.text_or_null("latitude", a->latitude);
    aw.text_or_null("longitude", a->longitude);
  } else {
    w.null("customerAddress");
  }
  if (const auto& c = f.contact) {
    ObjectWriter cw(w.key("contact"));
    cw.text("name", c->name);
    cw.text("phone", c->phone);
    cw.text("whatsapp", c->whatsapp);
    cw.text("email", c->email);
    cw.text("relationship", c->relationship);
    cw.text("preferredTime", c->preferredTime);
    cw.text("notes", c->notes);
    cw.boolean("isMainContact", c->isMainContact);
  } else {
    w.null("contact");
  }
  w.date("receiveDate", f.receiveDate);
  w.date("deadline", f.deadline);
  w.date("effectiveDeadline", v.effectiveDeadline);
  if (o.deadlinePausedAt)
    w.text("deadlinePausedAt", iso_time(*o.deadlinePausedAt));
  else
    w.null("deadlinePausedAt");
  if (v.deadlineStatus)
    w.text("deadlineStatus", *v.deadlineStatus);
  else
    w.null("deadlineStatus");
  w.date("deliveryDate", f.deliveryDate);
  w.date("inspectionDate", f.inspectionDate);
  w.text("inspectionTime", f.inspectionTime);
  w.text("inspectionStatus", f.inspectionStatus);
  w.date("finishDate", f.finishDate);
  w.money("value", f.value);
  w.money("offsetValue", f.offsetValue);
  w.money("totalValue", f.totalValue);
  w.text("observation", f.observation);
  w.text("description", f.description);
  w.text_or_null("latitude", f.latitude);
  w.text_or_null("longitude", f.longitude);
  w.text("folderPath", o.folderPath);
  w.integer("routeId", o.routeId);
  w.boolean("isInvoiced", o.isInvoiced);
  w.text("createdAt", iso_time(o.createdAt));
  w.text("updatedAt", iso_time(o.updatedAt));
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

ServiceOrderQuery decode_list_query(const httplib::Request& req) {
  ServiceOrderQuery q;
  for (auto& [key, value] : query_pairs(req)) {
    if (key == "status")
      q.statuses.push_back(std::move(value));  // repeated for a list of statuses
    else if (key == "typologyId")
      q.typologyId = std::move(value);
    else if (key == "referenceMonth")
      q.referenceMonth = std::move(value);
    else if (key == "search")
      q.search = std::move(value);
    else if (key == "dateFrom")
      q.dateFrom = std::move(value);
    else if (key == "dateTo")
      q.dateTo = std::move(value);
  }
  return q;
}

}  // namespace tarvo::http
