/*
 * Writes a client's partial input into a service order and moves the order through its statuses
 * and deadline pauses. apply_input passes the given texts through setters that either write the
 * order or record a message in one shared Errors, and throws once near its end, so a single
 * refusal carries a message for each faulty field. The status and pause functions change the order
 * in place and throw a conflict when a rule refuses. Days are calendar days at the caller's UTC
 * offset, not spans of 24 hours. A pause leaves the stored deadline alone: effective_deadline adds
 * the paused days whenever it is asked.
 */
#include "domain/service_orders.hpp"

#include <algorithm>
#include <cstdlib>

#include "domain/errors.hpp"
#include "domain/search.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {

constexpr std::size_t kMaxShort = 200;
constexpr std::size_t kMaxLong = 20000;
constexpr std::size_t kMaxPath = 4096;

// Gathers messages in the order the checks run, one per field name: a second message for a listed
// field is dropped. The first one also becomes the refusal's own message, so the order of the
// setter calls in apply_input decides which fault is shown first.
class Errors {
 public:
  void add(const std::string& field, std::string message) {
    for (const auto& [f, _] : list_)
      if (f == field) return;
    list_.emplace_back(field, std::move(message));
  }
  void throw_if_any() const {
    if (!list_.empty()) throw invalid(list_.front().second, list_);
  }

 private:
  FieldErrors list_;
};

// Plain text: trimmed, bounded, and without NUL (which PostgreSQL cannot store).
void set_text(Errors& e, const FieldInput& in, std::string& out, const std::string& field, const char* label,
              std::size_t max = kMaxShort, bool keep_blanks = false) {
  // An absent input leaves out as it was, while a given "" passes both checks and empties it.
  // Whether a field may be empty is therefore for the caller to decide.
  if (!in) return;
  // Trimming comes before the length check, so blanks around the text do not count against max.
  std::string v = keep_blanks ? *in : trim(*in);
  if (v.find('\0') != std::string::npos) return e.add(field, std::string(label) + " contém um caractere inválido");
  // max is in characters, not bytes: "São" counts as 3 although it takes 4 bytes.
  if (utf8_length(v) > max)
    return e.add(field, std::string(label) + " deve ter no máximo " + std::to_string(max) + " caracteres");
  // Reached only when the checks passed; a refused text leaves the old value in out.
  out = std::move(v);
}

// Blank text clears the date. A faulty one adds a message and keeps the stored date, and d.date is
// read only after both problems are ruled out.
void set_date(Errors& e, const FieldInput& in, std::optional<Date>& out, const std::string& field, const char* label) {
  if (!in) return;
  const auto t = trim(*in);
  if (t.empty()) {
    out.reset();
    return;
  }
  const auto d = parse_client_date(t);
  if (d.problem == ClientDate::Problem::malformed)
    return e.add(field, std::string(label) + " inválida: use o formato AAAA-MM-DD");
  if (d.problem == ClientDate::Problem::out_of_range) return e.add(field, std::string(label) + kYearRangeProblem);
  out = d.date;
}

// Blank text has no branch of its own here: parse_money decides what it yields, and out is written
// only when no problem is reported. round_extra goes straight to parse_money, and apply_input
// turns it on for totalValue alone.
void set_money(Errors& e, const FieldInput& in, std::optional<Cents>& out, const std::string& field, const char* label,
               bool round_extra = false) {
  if (!in) return;
  const auto p = parse_money(*in, round_extra);
  switch (p.problem) {
    case MoneyProblem::none: out = p.cents; return;
    case MoneyProblem::malformed:
      return e.add(field, std::string(label) + " inválido: use um número com ponto decimal, como 1500.00");
    case MoneyProblem::negative: return e.add(field, std::string(label) + " não pode ser negativo");
    case MoneyProblem::too_precise: return e.add(field, std::string(label) + " deve ter no máximo duas casas decimais");
    case MoneyProblem::too_large: return e.add(field, std::string(label) + " acima do máximo permitido");
  }
}

// A decimal coordinate within ±limit, kept as the text sent.
void set_coordinate(Errors& e, const FieldInput& in, std::string& out, const std::string& field, const char* label,
                    double limit) {
  if (!in) return;
  const auto t = trim(*in);
  if (t.empty()) {
    out.clear();
    return;
  }
  // The parsed number serves only as a check. Storing the text keeps the digits as sent:
  // "-23.550520" does not lose its final zero.
  if (!parse_coordinate(t, limit))
    return e.add(field, std::string(label) + " inválida: use um número decimal com ponto, como -23.550520");
  out = t;
}

void set_email(Errors& e, const FieldInput& in, std::string& out, const std::string& field, const char* label) {
  if (!in) return;
  const auto t = trim(*in);
  // Empty text skips the check, which is how an e-mail is removed.
  if (!t.empty() && !is_valid_email(t)) return e.add(field, std::string(label) + " inválido");
  out = t;
}

// Merges into a: members absent from the input keep what a holds. The prefix in the field names
// also keeps the address's latitude and the order's own latitude apart in Errors, where equal
// names would share one message.
void apply_address(Errors& e, const AddressInput& in, ServiceOrderAddress& a) {
  const std::string p = "customerAddress.";
  set_text(e, in.addressLine1, a.addressLine1, p + "addressLine1", "Rua/Logradouro");
  set_text(e, in.number, a.number, p + "number", "Número", 30);
  set_text(e, in.addressLine2, a.addressLine2, p + "addressLine2", "Complemento");
  set_text(e, in.neighborhood, a.neighborhood, p + "neighborhood", "Bairro");
  set_text(e, in.city, a.city, p + "city", "Cidade");
  if (in.state) {
    const auto s = trim(*in.state);
    // The match is exact, so "SP" passes and "sp" is refused; no case is changed here.
    if (!s.empty() && !is_state_code(s))
      e.add(p + "state", "Estado inválido: use a sigla da UF, como SP");
    else
      a.state = s;
  }
  if (in.zipCode) {
    const auto z = trim(*in.zipCode);
    // Both 00000-000 and 00000000 pass, and the text is stored in the form it was sent.
    if (!z.empty() && !is_zip_code(z))
      e.add(p + "zipCode", "CEP inválido: use 00000-000");
    else
      a.zipCode = z;
  }
  set_coordinate(e, in.latitude, a.latitude, p + "latitude", "Latitude", 90);
  set_coordinate(e, in.longitude, a.longitude, p + "longitude", "Longitude", 180);
}

void apply_contact(Errors& e, const ContactInput& in, ServiceOrderContact& c) {
  const std::string p = "contact.";
  set_text(e, in.name, c.name, p + "name", "Nome do contato");
  set_text(e, in.phone, c.phone, p + "phone", "Telefone do contato", 30);
  set_text(e, in.whatsapp, c.whatsapp, p + "whatsapp", "WhatsApp do contato", 30);
  set_email(e, in.email, c.email, p + "email", "E-mail do contato");
  set_text(e, in.relationship, c.relationship, p + "relationship", "Relação do contato");
  set_text(e, in.preferredTime, c.preferredTime, p + "preferredTime", "Horário preferido do contato");
  set_text(e, in.notes, c.notes, p + "notes", "Observações do contato", kMaxLong);
  // A given false is written too; only an absent flag keeps the old value.
  if (in.isMainContact) c.isMainContact = *in.isMainContact;
}

// Counts the midnights between two instants at the given offset: 23:00 to 01:00 the next day is 1,
// 01:00 to 23:00 on the same day is 0. When `to` lies on an earlier day the result is 0, so a
// clock set back cannot take days away.
std::int64_t days_between(std::int64_t from, std::int64_t to, int utc_offset_minutes) {
  return std::max<std::int64_t>(0, day_of(to, utc_offset_minutes) - day_of(from, utc_offset_minutes));
}

// Moves a running pause into pausedDays: paused on the 3rd and ended on the 5th adds 2, and a
// pause ended on its own day adds 0. Without a running pause it does nothing, so change_status can
// call it for an order that was never paused.
void end_pause(ServiceOrder& o, std::int64_t now, int utc_offset_minutes) {
  if (!o.deadlinePausedAt) return;
  o.pausedDays += days_between(*o.deadlinePausedAt, now, utc_offset_minutes);
  o.deadlinePausedAt.reset();
}

}  // namespace

// The comparison is exact, accents included: "Concluida" is not a status.
bool is_status(std::string_view s) { return std::find(kStatuses.begin(), kStatuses.end(), s) != kStatuses.end(); }

bool is_closed(std::string_view status) { return status == kCompleted || status == kCancelled; }

// A move to the status an order already has is no move: change_status skips it before asking.
std::optional<std::string> transition_refusal(std::string_view from, std::string_view to) {
  // Cancelada is the one status without a way out. Concluída has no rule here, so a move away from
  // it is not refused.
  if (from == kCancelled) return "Uma OS cancelada não pode ser movida para outro status";
  // From these two statuses an order can move to the other one or to Concluída; even Cancelada is
  // refused.
  if (from == "Vencida" && to != kCompleted && to != "Assinatura Pendente")
    return "Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente";
  if (from == "Assinatura Pendente" && to != kCompleted && to != "Vencida")
    return "Uma OS em assinatura pendente só pode ser movida para Concluída ou Vencida";
  return std::nullopt;
}

// Members are written as they pass, one after another, so by the time e.throw_if_any() throws, the
// good ones are already in the order. That is why the caller needs a copy.
void apply_input(ServiceOrder& o, const ServiceOrderInput& in) {
  Errors e;
  auto& f = o.fields;
  if (in.identifierNumber) {
    const auto id = trim(*in.identifierNumber);
    // Unlike the other texts, the identifier can be replaced but not emptied.
    if (id.empty())
      e.add("identifierNumber", "Identificador da OS não pode ficar vazio");
    else if (id.find(" - ") != std::string::npos)
      // The folder's name is the identifier followed by " - " and the address parts.
      e.add("identifierNumber", "Identificador da OS não pode conter \" - \"");
    else
      set_text(e, in.identifierNumber, f.identifierNumber, "identifierNumber", "Identificador da OS", 100);
  }
  set_text(e, in.number, f.number, "number", "Número da OS", 100);
  if (in.referenceMonth) {
    const auto m = trim(*in.referenceMonth);
    if (!m.empty() && !is_month(m))
      e.add("referenceMonth", "Mês de referência inválido: use o formato AAAA-MM");
    else
      f.referenceMonth = m;
  }
  // typologyIdGiven separates a member that was not sent from one sent to remove the typology,
  // since typologyId is nullopt in both cases. Whether the id names an existing typology is not
  // looked up here.
  if (in.typologyIdGiven) f.typologyId = in.typologyId && *in.typologyId != 0 ? in.typologyId : std::nullopt;
  set_text(e, in.customer, f.customer, "customer", "Cliente");
  set_text(e, in.customerDocument, f.customerDocument, "customerDocument", "Documento do cliente", 30);
  set_text(e, in.customerPhone, f.customerPhone, "customerPhone", "Telefone do cliente", 30);
  set_email(e, in.customerEmail, f.customerEmail, "customerEmail", "E-mail do cliente");
  set_text(e, in.property, f.property, "property", "Imóvel", 1000);

  if (in.addressKind == SubRecord::null) f.customerAddress.reset();
  if (in.addressKind == SubRecord::object) {
    // Starts from the stored address, so an input with only a city keeps the street. An order
    // without an address gets one even when the object sent has no members.
    auto a = f.customerAddress.value_or(ServiceOrderAddress{});
    apply_address(e, in.address, a);
    f.customerAddress = std::move(a);
  }
  if (in.contactKind == SubRecord::null) f.contact.reset();
  if (in.contactKind == SubRecord::object) {
    auto c = f.contact.value_or(ServiceOrderContact{});
    apply_contact(e, in.contact, c);
    f.contact = std::move(c);
  }

  set_date(e, in.receiveDate, f.receiveDate, "receiveDate", "Data de recebimento");
  set_date(e, in.deadline, f.deadline, "deadline", "Data de prazo");
  set_date(e, in.deliveryDate, f.deliveryDate, "deliveryDate", "Data de entrega");
  set_date(e, in.inspectionDate, f.inspectionDate, "inspectionDate", "Data de vistoria");
  set_date(e, in.finishDate, f.finishDate, "finishDate", "Data de conclusão");
  if (in.inspectionTime) {
    const auto t = trim(*in.inspectionTime);
    if (!t.empty() && !is_time_of_day(t))
      e.add("inspectionTime", "Horário de vistoria inválido: use o formato HH:mm");
    else
      f.inspectionTime = t;
  }
  if (in.inspectionStatus) {
    const auto s = trim(*in.inspectionStatus);
    if (!s.empty() && s != "pendente" && s != "agendada" && s != "realizada" && s != "cancelada")
      e.add("inspectionStatus", "Status da vistoria inválido: use pendente, agendada, realizada ou cancelada");
    else
      f.inspectionStatus = s;
  }

  set_money(e, in.value, f.value, "value", "Valor");
  set_money(e, in.offsetValue, f.offsetValue, "offsetValue", "Valor de deslocamento");
  // A total summed by a client in floating point may carry noise beyond the centavos.
  set_money(e, in.totalValue, f.totalValue, "totalValue", "Valor total", true);

  // Blanks are kept in the long texts and the path, so indentation and final line breaks are
  // stored as sent.
  set_text(e, in.observation, f.observation, "observation", "Observações", kMaxLong, true);
  set_text(e, in.description, f.description, "description", "Descrição", kMaxLong, true);
  set_coordinate(e, in.latitude, f.latitude, "latitude", "Latitude", 90);
  set_coordinate(e, in.longitude, f.longitude, "longitude", "Longitude", 180);
  // folderPath lives in the order itself, not in its fields. check_edit_allowed compares only the
  // fields, which is what lets the path change on a closed order.
  set_text(e, in.folderPath, o.folderPath, "folderPath", "Caminho da pasta", kMaxPath, true);
  // Stops before the total is computed, so faulty parts never reach the sum. A totalValue sent
  // along with parts is still checked above and then replaced: with value 1500.00, no offsetValue
  // and any valid total, the result is 1500.00.
  e.throw_if_any();

  // The total is the exact sum of its parts whenever there are parts; an order that only
  // knows its total (from an import) keeps it.
  if (f.value || f.offsetValue) f.totalValue = f.value.value_or(0) + f.offsetValue.value_or(0);
}

// The status before the edit decides. The fields are compared as a whole through their defaulted
// ==, so a member added to ServiceOrderFields is covered at once, and sending the stored values
// again is not an edit.
void check_edit_allowed(const ServiceOrder& before, const ServiceOrder& after) {
  if (is_closed(before.status) && !(before.fields == after.fields))
    throw conflict("order_closed",
                   "OS concluída ou cancelada não pode ser editada; apenas o caminho da pasta pode ser gravado");
}

// Does nothing unless the deadline is missing and both the receive date and the typology are
// there. Received on the 10th with deadlineDays 5 gives the 15th. A deadline already set stays,
// even when called again with another typology.
void apply_default_deadline(ServiceOrderFields& f, const TypologyEntry* typology) {
  if (!f.deadline && f.receiveDate && typology) f.deadline = *f.receiveDate + typology->fields.deadlineDays;
}

// receiveDate has to be filled first, because the month and the default deadline are both derived
// from it. With a null typology the order simply gets no default deadline.
void complete_new_order(ServiceOrder& o, const TypologyEntry* typology, Date today) {
  auto& f = o.fields;
  o.status = std::string(kInitialStatus);
  if (!f.receiveDate) f.receiveDate = today;
  if (f.referenceMonth.empty()) f.referenceMonth = month_of(*f.receiveDate);
  apply_default_deadline(f, typology);
}

std::string manual_identifier(int year, std::int64_t n) {
  auto seq = std::to_string(n);
  // Pads to four digits: 42 becomes "0042", while 12345 stays whole and the identifier grows.
  // Without the size test, 4 - seq.size() would wrap around for five digits or more.
  if (seq.size() < 4) seq.insert(0, 4 - seq.size(), '0');
  std::string out = "M";
  out += std::to_string(year);
  out += '-';
  out += seq;
  return out;
}

// The line breaks keep neighbouring fields apart: an order with number "12" and customer "34" is
// not found by "1234".
std::string search_text(const ServiceOrder& o) {
  const auto& f = o.fields;
  std::string t = f.identifierNumber + "\n" + f.number + "\n" + f.customer + "\n" + f.property;
  if (const auto& a = f.customerAddress) {
    t += "\n" + a->addressLine1 + "\n" + a->number + "\n" + a->addressLine2 + "\n" + a->neighborhood + "\n" + a->city +
         "\n" + a->state + "\n" + a->zipCode;
    // A CEP is found with or without its hyphen.
    std::string digits;
    for (char c : a->zipCode)
      if (c >= '0' && c <= '9') digits.push_back(c);
    // "00000-000" adds a line "00000000"; a CEP stored as plain digits, or an empty one, adds
    // nothing.
    if (digits != a->zipCode) t += "\n" + digits;
  }
  return fold_for_search(t);
}

// The checks all come before the first write, so an order whose move is refused is left as it was.
bool change_status(ServiceOrder& o, std::string_view to, std::int64_t now, int utc_offset_minutes) {
  if (!is_status(to))
    throw invalid(
        "Status inválido: use Recebida, Em Andamento, Pausada, Vencida, Assinatura Pendente, Concluída ou Cancelada",
        {{"status", "Status inválido"}});
  if (to == o.status) return false;
  if (auto refusal = transition_refusal(o.status, to)) throw conflict("transition_refused", *refusal);
  // A closed order's deadline can no longer be resumed, so its pause ends here.
  if (is_closed(to)) end_pause(o, now, utc_offset_minutes);
  // A finishDate the user has entered is kept, and cancelling sets none.
  if (to == kCompleted && !o.fields.finishDate) o.fields.finishDate = day_of(now, utc_offset_minutes);
  o.status = std::string(to);
  return true;
}

// The pause is separate from the status "Pausada": pausing does not change the status, and moving
// to "Pausada" starts no pause. A second pause is refused because a new start would lose the days
// counted since the first.
void pause_deadline(ServiceOrder& o, std::int64_t now) {
  if (is_closed(o.status))
    throw conflict("order_closed", "O prazo de uma OS concluída ou cancelada não pode ser pausado");
  if (o.deadlinePausedAt) throw conflict("already_paused", "O prazo desta OS já está pausado");
  o.deadlinePausedAt = now;
}

// end_pause is silent when nothing is paused, so that case has to be refused before it is called.
void resume_deadline(ServiceOrder& o, std::int64_t now, int utc_offset_minutes) {
  if (is_closed(o.status))
    throw conflict("order_closed", "O prazo de uma OS concluída ou cancelada não pode ser retomado");
  if (!o.deadlinePausedAt) throw conflict("not_paused", "O prazo desta OS não está pausado");
  end_pause(o, now, utc_offset_minutes);
}

// With a deadline on the 10th, 2 pausedDays and a pause running since yesterday, the result is the
// 13th. The running days are counted anew at each call and not stored, so resume_deadline does not
// count them twice.
std::optional<Date> effective_deadline(const ServiceOrder& o, std::int64_t now, int utc_offset_minutes) {
  if (!o.fields.deadline) return std::nullopt;
  const auto running = o.deadlinePausedAt ? days_between(*o.deadlinePausedAt, now, utc_offset_minutes) : 0;
  return *o.fields.deadline + o.pausedDays + running;
}

std::optional<std::string_view> deadline_status(const ServiceOrder& o, std::int64_t now, int utc_offset_minutes) {
  const auto effective = effective_deadline(o, now, utc_offset_minutes);
  if (!effective) return std::nullopt;
  // Tested after the missing deadline, so a closed order without one still gives nullopt, and an
  // overdue closed order gives "ok".
  if (is_closed(o.status)) return "ok";
  // 0 means due today. The limits are tested upwards: -1 is "expired", 0 and 1 "danger", 2 and 3
  // "warning", 4 "ok". During a pause the effective deadline and today advance together, so the
  // number stands still.
  const auto left = *effective - day_of(now, utc_offset_minutes);
  if (left < 0) return "expired";
  if (left <= kDangerDays) return "danger";
  if (left <= kWarningDays) return "warning";
  return "ok";
}

}  // namespace tarvo
