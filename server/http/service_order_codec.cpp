/*
 * Translates service orders, typologies and listing filters between the HTTP side and the
 * application's types. Reading goes through Fields, which tells an absent member from a null one,
 * and the inputs carry that difference on. Whole orders are written as text through ObjectWriter,
 * whose nested writers share one output string and rely on scope to close their braces in the
 * right order. Typologies are built as a JSON tree instead.
 */
#include "http/service_order_codec.hpp"

#include <cmath>

#include "http/json_codec.hpp"
#include "http/respond.hpp"

namespace tarvo::http {
namespace {

// The order form's members: absent stays absent, null empties the field.
FieldInput text(const Fields& f, const char* key) {
  // The outer optional says whether the member was there, the inner one whether it held a value. A
  // null therefore comes out as "", the same as an empty text sent by the client.
  auto g = f.given_text(key);
  if (!g) return std::nullopt;
  return g->value_or("");
}

// Money and coordinates: decimal text, or a JSON number taken as it was written.
FieldInput decimal(const Fields& f, const char* key) {
  auto g = f.given_decimal(key, "1500.00");
  if (!g) return std::nullopt;
  return g->value_or("");
}

template <class T>
SubRecord sub_record(const Given<T>& g) {
  // Turns the two optionals into one of three states. Only SubRecord::object promises that both
  // are filled, so callers test for it before dereferencing twice.
  if (!g) return SubRecord::absent;
  return *g ? SubRecord::object : SubRecord::null;
}

json opt_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

ServiceOrderInput decode_service_order(const json& body) {
  const Fields f(body);
  ServiceOrderInput in;
  in.identifierNumber = text(f, "identifierNumber");
  in.number = text(f, "number");
  in.referenceMonth = text(f, "referenceMonth");
  in.customer = text(f, "customer");
  in.customerDocument = text(f, "customerDocument");
  in.customerPhone = text(f, "customerPhone");
  in.customerEmail = text(f, "customerEmail");
  in.property = text(f, "property");
  in.receiveDate = text(f, "receiveDate");
  in.deadline = text(f, "deadline");
  in.deliveryDate = text(f, "deliveryDate");
  in.inspectionDate = text(f, "inspectionDate");
  in.finishDate = text(f, "finishDate");
  in.inspectionTime = text(f, "inspectionTime");
  in.inspectionStatus = text(f, "inspectionStatus");
  in.value = decimal(f, "value");
  in.offsetValue = decimal(f, "offsetValue");
  in.totalValue = decimal(f, "totalValue");
  in.observation = text(f, "observation");
  in.description = text(f, "description");
  in.latitude = decimal(f, "latitude");
  in.longitude = decimal(f, "longitude");
  in.folderPath = text(f, "folderPath");
  // A null typologyId sets the flag and leaves the id empty, which differs from a body that does
  // not mention it.
  if (auto typology = f.given_integer("typologyId")) {
    in.typologyIdGiven = true;
    in.typologyId = *typology;
  }
  const auto address = f.given_object("customerAddress");
  in.addressKind = sub_record(address);
  if (in.addressKind == SubRecord::object) {
    const Fields& a = **address;
    // Filled by position, and these values are all of one type: two swapped entries would still
    // compile and put a text in the wrong field. Keep the order in step with the struct's.
    in.address = {text(a, "addressLine1"), text(a, "number"),      text(a, "addressLine2"),
                  text(a, "neighborhood"), text(a, "city"),        text(a, "state"),
                  text(a, "zipCode"),      decimal(a, "latitude"), decimal(a, "longitude")};
  }
  const auto contact = f.given_object("contact");
  in.contactKind = sub_record(contact);
  if (in.contactKind == SubRecord::object) {
    const Fields& c = **contact;
    // By position as well. An absent and a null isMainContact both end up empty, unlike the texts
    // before it, where a null becomes "".
    in.contact = {text(c, "name"),         text(c, "phone"),
                  text(c, "whatsapp"),     text(c, "email"),
                  text(c, "relationship"), text(c, "preferredTime"),
                  text(c, "notes"),        c.given_boolean("isMainContact").value_or(std::nullopt)};
  }
  return in;
}

TypologyInput decode_typology(const json& body) {
  Fields f(body);
  TypologyInput in{f.text("code"), f.text("name"), f.text("description"), f.text("colorHex"), std::nullopt};
  // A whole number of days; 5.0 counts as 5, anything else is left for the check to refuse.
  if (const json* days = f.raw("deadlineDays")) {
    // The library counts unsigned numbers as integers too, and one above INT64_MAX, such as
    // 9223372036854775808, would turn negative in the conversion. It is left unset instead.
    if (days->is_number_integer() &&
        !(days->is_number_unsigned() && days->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      in.deadlineDays = days->get<std::int64_t>();
    } else if (days->is_number_float()) {
      const double d = days->get<double>();
      // 5.5 fails because trunc gives 5. The 1e9 limit keeps the cast within the integer's range,
      // since converting a double that does not fit is undefined.
      if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e9) in.deadlineDays = static_cast<std::int64_t>(d);
    }
  }
  return in;
}

namespace {

// Copies unescaped stretches in one go and stops only at a quote, a backslash or a control
// character. Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is.
void put_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Where char is signed, the bytes of an accented letter are negative; without the cast they
    // would count as below 0x20 and be escaped one by one.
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
  // The stretch after the last escape. start is at most s.size(), which append accepts and treats
  // as nothing left to copy.
  out.append(s, start, std::string_view::npos);
  out += '"';
}

// Writes the members of one JSON object; keys are written as given (plain ASCII names).
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  // The brace is written when the writer goes out of scope, so a nested writer must end before its
  // parent writes the next member.
  ~ObjectWriter() { out_ += '}'; }
  // A copy would write a second closing brace on its destruction.
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes the comma, if one is due, and the name, then returns the output for the value. The
  // caller must append exactly one value, or the object is no longer valid JSON.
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
  // Sent as a quoted string, not a JSON number, so the reader need not take the amount through
  // floating point.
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
  // Opens the nested object right after the key; it closes on return, before the caller goes on
  // with w.
  ObjectWriter o(w.key(k));
  o.integer("id", t->id);
  o.text("code", t->code);
  o.text("name", t->name);
  o.text("colorHex", t->colorHex);
}

}  // namespace

// Appends to whatever out already holds and adds no separator, so the caller puts the commas
// between orders. The last brace comes only on return, when w is destroyed.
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
    // Lives only in this branch, so the address is closed before w writes "contact".
    ObjectWriter aw(w.key("customerAddress"));
    aw.text("addressLine1", a->addressLine1);
    aw.text("number", a->number);
    aw.text("addressLine2", a->addressLine2);
    aw.text("neighborhood", a->neighborhood);
    aw.text("city", a->city);
    aw.text("state", a->state);
    aw.text("zipCode", a->zipCode);
    // Empty coordinates become null, while the address's other empty texts stay "".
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
    // At the office's offset: its first ten characters are the day the office paused on.
    w.text("deadlinePausedAt", iso_time_at(*o.deadlinePausedAt, v.utcOffsetMinutes));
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

// Names it does not know are skipped, and values are taken as raw text for later checks. A
// repeated status adds to the list; for the other filters the last one wins, so dateTo=a followed
// by dateTo=b leaves b.
ServiceOrderQuery decode_list_query(const httplib::Request& req) {
  ServiceOrderQuery q;
  for (auto& [key, value] : query_pairs(req)) {
    if (key == "status")
      q.statuses.push_back(std::move(value));  // repeated for a list of statuses
    else if (key == "typologyId")
      q.typologyId = std::move(value);
    else if (key == "referenceMonth")
      q.referenceMonth = std::move(value);
    else if (key == "finishedIn")
      q.finishedIn = std::move(value);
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
