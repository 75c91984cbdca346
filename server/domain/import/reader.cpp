// Reading a text line by line into orders: labels find their fields, values are checked as
// they arrive, and each order is judged whole when the next one starts.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "domain/calendar.hpp"
#include "domain/import/import_parser.hpp"
#include "domain/import/labels.hpp"
#include "domain/import/text.hpp"
#include "domain/import/values.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {

using namespace importing;

// In bytes, so an accented letter counts as two. A colon further along a line is taken as part of
// a sentence.
constexpr std::size_t kMaxLabelBytes = 80;
// Each message becomes a notice on the user's screen: a few say enough about one order.
constexpr std::size_t kMaxProblems = 5;

// A line of three or more of "-", "=", "_", "*", "#" or "~" (blanks between them allowed).
bool is_separator_line(std::string_view t) {
  std::size_t marks = 0;
  for (char c : t) {
    if (c == '-' || c == '=' || c == '_' || c == '*' || c == '#' || c == '~')
      ++marks;
    else if (!is_blank(c))
      return false;
  }
  return marks >= 3;
}

// Where a "Label: value" line splits: its first ":" after a label of some letters.
std::optional<std::size_t> label_end(std::string_view line) {
  // Only the first colon counts, so "Horário: 14:30" splits after "Horário" and keeps its time
  // whole. A byte from 0x80 up is part of a non-ASCII character and passes for a letter.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > kMaxLabelBytes) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (is_letter(line[i]) || static_cast<unsigned char>(line[i]) >= 0x80) return colon;
  return std::nullopt;  // "14:30" is a value, not a label
}

// What one field holds so far. conflict remembers that a contradiction was already reported, so a
// third differing value adds no second message.
struct Slot {
  std::string value;
  bool set = false, conflict = false;
};

// One order as it is being read.
struct Draft {
  // Indexed by Field. Phones and remarks live outside the slots because they may repeat: they
  // accumulate where a slot would report a conflict.
  std::array<Slot, kFieldCount> slots;
  std::vector<std::string> phones;
  std::unordered_set<std::string> phoneSet;
  std::string observation, description;
  // The label as the text wrote it, kept because a deadline in days is only judged in complete,
  // long after its line.
  std::string deadlineLabel;
  std::vector<std::string> problems;
  std::size_t moreProblems = 0;  // beyond kMaxProblems, only counted
  bool hasContent = false;
};

// Holds the state of one pass over one text. line sorts out what a line is, apply checks a value
// and stores it in the draft through set, and finish turns the draft into an order by way of
// complete. A wrong value never stops the reading: it becomes a problem of its order.
class Reader {
 public:
  std::vector<ParsedOrder> read(std::string_view raw) {
    // The lines are views into this string, so it must live until the loop ends.
    const std::string text = clean_text(raw);
    std::string_view rest = text;
    while (!full_) {
      const auto nl = rest.find('\n');
      line(trim_view(rest.substr(0, nl)));
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    // The last order has no separator or new identifier after it to close it.
    finish();
    return std::move(orders_);
  }

 private:
  void line(std::string_view t) {
    // A blank line ends a waiting label and a remark, but not the order.
    if (t.empty()) {
      pending_.reset(), continuation_.reset();
      return;
    }
    if (is_separator_line(t)) {
      // Several separators in a row are harmless, since a draft without content yields no order.
      finish();
      pending_.reset(), continuation_.reset();
      return;
    }
    // A row without any known label falls through and is read like a plain line.
    if (t.find('\t') != std::string_view::npos && cells(t)) return;
    if (const auto end = label_end(t)) {
      const auto label = trim_view(t.substr(0, *end));
      if (const auto f = find_label(label, true)) {
        // Cleared before apply, not after: apply sets continuation_ when the field is a remark.
        pending_.reset(), continuation_.reset();
        if (!apply(*f, label, t.substr(*end + 1))) pending_ = {*f, std::string(label)};
        return;
      }
      // An unknown label is skipped, unless it is part of a remark being read.
      if (continuation_) append_remark(*continuation_, t);
      pending_.reset();
      return;
    }
    if (pending_) {
      // Taken out before the reset, because apply still needs the label's text. This is how
      // "Horário:" on one line and "14:30" on the next come together: the second has no letters
      // before its colon and so is no label.
      const auto [f, label] = std::move(*pending_);
      pending_.reset();
      apply(f, label, t);
      return;
    }
    if (continuation_) append_remark(*continuation_, t);
  }

  // A row copied from a table: cells split by tabs, each a label followed by its value's cell,
  // or one "Label: value" cell. False when no cell holds a known label.
  bool cells(std::string_view t) {
    std::vector<std::string_view> c;
    for (std::size_t start = 0;;) {
      const auto tab = t.find('\t', start);
      c.push_back(trim_view(t.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start)));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    bool any = false;
    for (std::size_t i = 0; i < c.size(); ++i) {
      // Needs something after the colon. A cell holding just "Cliente:" goes on to the second
      // form, where its colon is cut off and the next cell is the value.
      if (const auto end = label_end(c[i]); end && *end + 1 < c[i].size()) {
        const auto label = trim_view(c[i].substr(0, *end));
        if (const auto f = find_label(label, true)) {
          settle_before_field(any);
          apply(*f, label, c[i].substr(*end + 1));
          continue;
        }
      }
      auto label = c[i];
      if (!label.empty() && label.back() == ':') label = trim_view(label.substr(0, label.size() - 1));
      if (label.empty() || label.size() > kMaxLabelBytes) continue;
      if (const auto f = find_label(label, true)) {
        settle_before_field(any);
        apply(*f, label, i + 1 < c.size() ? c[i + 1] : std::string_view());
        // Steps over the value's cell, so that a value which is also a label ("Contato", then
        // "Cliente") is not read twice. An empty value cell is passed over too; it does not wait
        // for the next line.
        ++i;
      }
    }
    return any;
  }

  void settle_before_field(bool& any) {
    // Only the first field of a row closes what earlier lines left open. Later ones must not, or
    // they would cut off a remark begun in a cell before them.
    if (!any) pending_.reset(), continuation_.reset();
    any = true;
  }

  void append_remark(Field f, std::string_view t) {
    // Callers pass only observation or description, the two fields that ever reach continuation_.
    auto& remark = f == Field::observation ? draft_.observation : draft_.description;
    if (!remark.empty()) remark += '\n';
    remark += collapse(t);
  }

  void problem(std::string message) {
    if (draft_.problems.size() < kMaxProblems)
      draft_.problems.push_back(std::move(message));
    else
      ++draft_.moreProblems;
  }

  // The first value wins. Repeating it is fine, and a different one is reported once. Most checked
  // fields arrive here in their normal form, so it is the meaning that is compared rather than the
  // spelling.
  void set(Field f, std::string_view label, std::string value) {
    auto& s = draft_.slots[static_cast<std::size_t>(f)];
    if (!s.set) {
      s.value = std::move(value), s.set = true;
    } else if (s.value != value && !s.conflict) {
      s.conflict = true;
      problem(quote(label) + " aparece duas vezes com valores diferentes");
    }
  }

  // False when the value is empty (the label may then have its value on the next line).
  bool apply(Field f, std::string_view label, std::string_view raw) {
    std::string value = collapse(raw);
    if (value.empty()) return false;
    if (f == Field::identifier) {
      const auto& id = draft_.slots[static_cast<std::size_t>(Field::identifier)];
      // Done before anything of the new order is stored, so this identifier lands in a fresh
      // draft. The same identifier repeated stays in the current order, and fields read before the
      // first identifier belong to it.
      if (id.set && id.value != value) finish();  // the next order starts at its identifier
    }
    // Set before the value is checked, so an order whose only line is faulty is still reported
    // instead of vanishing.
    draft_.hasContent = true;
    // Most checks read the folded form; messages and free text use value, which keeps its accents
    // and letter case.
    const std::string folded = fold(value, '?');
    switch (f) {
      case Field::observation:
      case Field::description:
        append_remark(f, value);
        continuation_ = f;
        return true;
      case Field::customerPhone:
        // A repeated number is dropped and the order of appearance is kept, since the first one
        // becomes the customer's phone.
        if (draft_.phoneSet.insert(value).second) draft_.phones.push_back(std::move(value));
        return true;
      case Field::receiveDate:
      case Field::inspectionDate:
        if (auto d = parse_date_value(folded)) {
          set(f, label, format_date(d->date));
          // The time goes into the slot that "Horário" uses, so a separate line with another time
          // is reported as a conflict.
          if (f == Field::inspectionDate && !d->time.empty()) set(Field::inspectionTime, label, d->time);
        } else {
          problem("Data inválida em " + quote(label) + ": " + quote(value) + " (use dd/mm/aaaa)");
        }
        return true;
      case Field::deadline: {
        // A number of days cannot be resolved yet, because the date of receipt may come later in
        // the text. It waits in the slot with a leading "+", so 10 days is "+10", and complete
        // tells it from a date by that sign.
        int days = 0;
        if (auto d = parse_date_value(folded)) {
          set(f, label, format_date(d->date));
        } else if (const auto r = parse_days_value(folded, days); r == DaysResult::days) {
          set(f, label, "+" + std::to_string(days));
          draft_.deadlineLabel = label;
        } else if (r == DaysResult::working_days) {
          problem("Prazo em dias úteis não é aceito em " + quote(label) + ": informe a data (dd/mm/aaaa)");
        } else {
          problem("Prazo inválido em " + quote(label) + ": " + quote(value) + " (use dd/mm/aaaa ou um número de dias)");
        }
        return true;
      }
      case Field::inspectionTime:
        if (auto t = parse_time_value(folded))
          set(f, label, *t);
        else
          problem("Horário inválido em " + quote(label) + ": " + quote(value) + " (use HH:mm)");
        return true;
      case Field::referenceMonth:
        if (auto m = parse_month_value(folded))
          set(f, label, *m);
        else
          problem("Mês de referência inválido em " + quote(label) + ": " + quote(value) + " (use mm/aaaa)");
        return true;
      case Field::value:
      case Field::offsetValue:
      case Field::totalValue:
        if (auto m = parse_money_value(folded))
          set(f, label, *m);
        else
          problem("Valor inválido em " + quote(label) + ": " + quote(value) + " (use 1.500,00)");
        return true;
      case Field::zipCode:
        if (auto z = parse_zip_value(folded))
          set(f, label, *z);
        else
          problem("CEP inválido em " + quote(label) + ": " + quote(value) + " (use 00000-000)");
        return true;
      case Field::state:
        if (auto s = parse_state_value(folded))
          set(f, label, *s);
        else
          problem("UF inválida em " + quote(label) + ": " + quote(value) + " (use a sigla, como SP)");
        return true;
      case Field::cityState:
        if (auto cs = parse_city_state_value(value)) {
          // Each half goes into its own slot, so "Cidade/UF" is also compared with separate
          // "Cidade" and "UF" lines. An empty half is left unset.
          if (!cs->first.empty()) set(Field::city, label, cs->first);
          if (!cs->second.empty()) set(Field::state, label, cs->second);
        } else {
          problem("UF inválida em " + quote(label) + ": " + quote(value) + " (use Cidade/UF, como Santos/SP)");
        }
        return true;
      case Field::latitude:
      case Field::longitude:
        if (auto c = parse_coordinate_value(folded, f == Field::latitude ? 90 : 180))
          set(f, label, *c);
        else
          problem("Coordenada inválida em " + quote(label) + ": " + quote(value) + " (use -23.550520)");
        return true;
      case Field::typology:
        if (auto c = parse_typology_value(value))
          set(f, label, *c);
        else
          problem("Tipologia inválida em " + quote(label) + ": " + quote(value) + " (um código de até 20 caracteres)");
        return true;
      default: set(f, label, std::move(value)); return true;
    }
  }

  void finish() {
    if (draft_.hasContent && !full_) {
      const int position = static_cast<int>(orders_.size()) + 1;
      // With 5000 orders stored, the next one gets position 5001 and only the refusal. full_ then
      // ends the loop in read and keeps the closing finish from adding another entry.
      if (orders_.size() < kMaxOrdersPerText) {
        orders_.push_back(complete(std::move(draft_), position));
      } else {
        ParsedOrder refused;
        refused.position = position;
        refused.errors.push_back(import_order_label(refused) + ": O texto passa do limite de " +
                                 std::to_string(kMaxOrdersPerText) +
                                 " OS; esta e as seguintes não foram lidas. Importe-as em outro texto");
        orders_.push_back(std::move(refused));
        full_ = true;
      }
    }
    // Also needed after the move above, which leaves the old draft in no state to be reused.
    draft_ = Draft{};
  }

  // Takes the draft by value because it moves the remarks and problems out of it. A slot that was
  // never set gives "", which is how a missing field is reported to the caller.
  static ParsedOrder complete(Draft d, int position) {
    auto get = [&](Field f) -> std::string& { return d.slots[static_cast<std::size_t>(f)].value; };
    ParsedOrder o;
    o.position = position;
    o.identifierNumber = get(Field::identifier);
    o.number = get(Field::number);
    o.referenceMonth = get(Field::referenceMonth);
    o.typologyCode = get(Field::typology);
    o.customer = get(Field::customer);
    o.customerDocument = get(Field::customerDocument);
    o.customerEmail = get(Field::customerEmail);
    o.property = get(Field::property);
    auto& a = o.customerAddress;
    a.addressLine1 = get(Field::addressLine1);
    a.number = get(Field::addressNumber);
    a.addressLine2 = get(Field::addressLine2);
    a.neighborhood = get(Field::neighborhood);
    a.city = get(Field::city);
    a.state = get(Field::state);
    a.zipCode = get(Field::zipCode);
    o.latitude = get(Field::latitude);
    o.longitude = get(Field::longitude);
    o.contact = {get(Field::contactName), get(Field::contactPhone), get(Field::contactEmail)};
    o.receiveDate = get(Field::receiveDate);
    o.inspectionDate = get(Field::inspectionDate);
    o.inspectionTime = get(Field::inspectionTime);
    if (!o.inspectionDate.empty()) o.inspectionStatus = "agendada";
    o.value = get(Field::value);
    o.offsetValue = get(Field::offsetValue);
    o.totalValue = get(Field::totalValue);
    o.description = std::move(d.description);
    o.observation = std::move(d.observation);

    std::vector<std::string> problems;
    if (o.identifierNumber.empty())
      problems.push_back("Identificador da OS não encontrado (informe a linha \"OS: número\")");
    for (auto& p : d.problems) problems.push_back(std::move(p));

    const auto& deadline = get(Field::deadline);
    if (!deadline.empty() && deadline[0] == '+') {
      // Also the case when the date of receipt was given but invalid, since such a date never
      // reaches its slot.
      if (o.receiveDate.empty()) {
        problems.push_back("Prazo em dias em " + quote(d.deadlineLabel) + " precisa da data de recebimento");
      } else {
        // The date can be read back without a check because format_date wrote it. A Date counts
        // days, so 2025-03-28 with "+10" gives 2025-04-07.
        const Date due = *parse_date(o.receiveDate) + std::stoi(deadline.substr(1));
        // The days may carry a valid date past the last accepted year; the deadline then stays
        // empty and the order is refused.
        if (year_of(due) <= kLastYear)
          o.deadline = format_date(due);
        else
          problems.push_back("Prazo em dias em " + quote(d.deadlineLabel) + " passa do ano 2199");
      }
    } else {
      o.deadline = deadline;
    }

    if (d.moreProblems > 0) problems.push_back("Mais " + std::to_string(d.moreProblems) + " problema(s) nesta OS");

    // Must follow the move of the observation above, which would otherwise overwrite the line
    // added here.
    if (!d.phones.empty()) {
      o.customerPhone = d.phones.front();
      if (d.phones.size() > 1) {
        std::string others = "Outros telefones: ";
        for (std::size_t i = 1; i < d.phones.size(); ++i) others += (i > 1 ? "; " : "") + d.phones[i];
        if (!o.observation.empty()) o.observation += '\n';
        o.observation += others;
      }
    }

    // The label is put on only now because the identifier may stand below the lines that caused
    // the problems.
    const auto label = import_order_label(o);
    for (auto& p : problems) o.errors.push_back(label + ": " + p);
    return o;
  }

  Draft draft_;
  std::vector<ParsedOrder> orders_;
  bool full_ = false;                                     // kMaxOrdersPerText reached
  std::optional<std::pair<Field, std::string>> pending_;  // a label whose value is on the next line
  std::optional<Field> continuation_;                     // the remark that plain lines continue
};

}  // namespace

std::vector<ParsedOrder> parse_import_text(std::string_view text) { return Reader().read(text); }

std::string decode_import_bytes(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // Decides how faulty bytes are treated: after a mark they are damaged UTF-8, without one they
  // show that the file is in the other encoding.
  const bool marked = bytes.substr(0, kBom.size()) == kBom;
  if (marked) bytes.remove_prefix(kBom.size());
  bool valid = true;
  for (std::size_t i = 0; i < bytes.size() && valid;) {
    char32_t c;
    const auto n = decode_utf8(bytes, i, c);
    valid = n != 0;
    i += n;
  }
  // Text that is valid throughout is returned byte for byte, without the mark.
  if (valid) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    // Without a mark n is forced to 0, so each byte is converted alone, even where some bytes
    // happen to form valid UTF-8.
    std::size_t n = marked ? decode_utf8(bytes, i, c) : 0;
    if (n == 0) {
      c = marked ? 0xFFFD : cp1252_char(static_cast<unsigned char>(bytes[i]));
      // One byte is consumed after a broken sequence, so the loop always advances and decoding can
      // resume at the next byte.
      n = 1;
    }
    put_utf8(out, c);
    i += n;
  }
  return out;
}

std::string import_order_label(const ParsedOrder& order) {
  std::string label = "OS " + std::to_string(order.position);
  // The identifier is shortened so that a very long one does not swamp the message.
  if (!order.identifierNumber.empty()) label += " (" + shorten(order.identifierNumber) + ")";
  return label;
}

}  // namespace tarvo
