/*
 * Checks parsed import orders in two ways: field by field against fixed rules, then by writing the
 * accepted ones out as text and parsing that again. check_text is the way in; it parses the input,
 * hands the orders to check_orders and, if that finds nothing, to check_round_trip. A result is a
 * string, empty for success and otherwise naming the first breach, so callers test empty(). The
 * small predicates at the top know nothing of orders and hold no state. The two checks must keep
 * their order, because writing back relies on facts the first one has proved.
 */
#pragma once
// What must hold for whatever text the import parser reads: the fuzzer stops on the first
// breach, and the unit tests replay the saved inputs through the same checks.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "domain/import/import_parser.hpp"

namespace tarvo::import_checks {

// Empty text is refused, so callers that go on to std::stoi know there is at least one digit.
inline bool digits_only(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Strict UTF-8 with no control character; "\n" only where allowed, never doubled or at an end;
// no blank at either end of a line and never two in a row.
inline bool clean(std::string_view s, bool lines_allowed) {
  // A trailing line break has to be caught here, since the return at the end looks only for a
  // blank.
  if (!s.empty() && (s.front() == '\n' || s.back() == '\n')) return false;
  // Starting as if a line had just ended makes a leading blank fail the same test as a blank after
  // a line break.
  char prev = '\n';
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t n;
    // The lead byte gives the length n and the first bits of cp. A stray continuation byte (0x80
    // to 0xBF) or a byte from 0xF8 up fits none of the patterns and is refused.
    if (b < 0x80) {
      cp = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, n = 4;
    } else {
      return false;
    }
    // i is below s.size() here, so the subtraction cannot wrap; a sequence cut off at the end
    // fails before s[i + k] could read past the text.
    if (n > s.size() - i) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // kMin[n - 1] is the smallest value that needs n bytes. The bytes C0 8A decode to 0x0A with n
    // = 2, which is below 0x80, so a line break cannot hide in an overlong form.
    static constexpr std::array<char32_t, 4> kMin = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n - 1] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp == '\n') {
      // A break straight after a blank fails too, which is how a blank at the end of an inner line
      // is found.
      if (!lines_allowed || prev == '\n' || prev == ' ') return false;
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xA0 || cp == 0xFEFF || cp == 0x1680 ||
               (cp >= 0x2000 && cp <= 0x200D) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
               cp == 0x2060 || cp == 0x3000) {
      return false;
    } else if (cp == ' ' && (prev == ' ' || prev == '\n')) {
      return false;
    }
    const char now = cp == '\n' ? '\n' : cp == ' ' ? ' ' : 'x';
    i += n;
    prev = now;
  }
  // Empty text leaves prev as '\n' and passes.
  return prev != ' ';
}

// Accepts YYYY-MM-DD for a day that exists, from 1900 to max_year. The length and digit tests come
// first, so the std::stoi calls get two or four digits and cannot throw.
inline bool real_day(std::string_view s, int max_year) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!digits_only(s.substr(0, 4)) || !digits_only(s.substr(5, 2)) || !digits_only(s.substr(8, 2))) return false;
  const int y = std::stoi(std::string(s.substr(0, 4))), m = std::stoi(std::string(s.substr(5, 2))),
            d = std::stoi(std::string(s.substr(8, 2)));
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested before kDays[m - 1] is read, so month 00 or 13 stops short of the array.
  // The leap day is added as a bool: 2000-02-29 passes with 28 + 1, while 1900-02-29 fails because
  // 1900 divides by 100 but not by 400.
  return y >= 1900 && y <= max_year && m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1] + (m == 2 && leap);
}

// Takes an unsigned amount with two decimals. In "1234.50" the point is at 4 and the size is 7,
// which gives the required 3. The whole part has 1 to 12 digits and no leading zero: "0.50"
// passes, "00.50" and ".50" do not.
inline bool money(std::string_view s) {
  const auto dot = s.find('.');
  if (dot == std::string_view::npos || s.size() - dot != 3 || !digits_only(s.substr(dot + 1))) return false;
  const auto whole = s.substr(0, dot);
  return digits_only(whole) && whole.size() <= 12 && (whole.size() == 1 || whole[0] != '0');
}

// Works on the magnitude: one minus is dropped, so both ends of the range follow the same limit. A
// plus sign fails the digit test.
inline bool coordinate(std::string_view s, int limit) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const auto dot = s.find('.');
  // Without a point, dot is npos and substr takes all that is left. The cap of three digits keeps
  // std::stoi in range.
  const auto whole = s.substr(0, dot);
  if (!digits_only(whole) || whole.size() > 3) return false;
  if (dot != std::string_view::npos && (!digits_only(s.substr(dot + 1)) || s.size() - dot - 1 > 12)) return false;
  const int w = std::stoi(std::string(whole));
  // Judges the limit without floating point. With limit 90, "90.000" has w equal to 90 and just
  // zeros after the point, so it passes; "90.001" sets beyond and fails.
  const bool beyond =
      dot != std::string_view::npos && s.substr(dot + 1).find_first_not_of('0') != std::string_view::npos;
  return w < limit || (w == limit && !beyond);
}

// "" when every rule holds, else what broke.
inline std::string check_orders(const std::vector<ParsedOrder>& orders) {
  static constexpr std::array<std::string_view, 27> kStates = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                                               "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                                               "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const auto& o = orders[i];
    const std::string at = "order " + std::to_string(i + 1) + ": ";
    // Positions count from 1 in list order without gaps, refused orders included.
    if (o.position != static_cast<int>(i) + 1) return at + "position " + std::to_string(o.position);
    const auto& a = o.customerAddress;
    // These fields must stay on one line; the two remarks are tested after them, with line breaks
    // allowed. Running this first means the later tests work on well-formed UTF-8.
    for (const std::string* t : {&o.identifierNumber,
                                 &o.number,
                                 &o.referenceMonth,
                                 &o.typologyCode,
                                 &o.customer,
                                 &o.customerDocument,
                                 &o.customerPhone,
                                 &o.customerEmail,
                                 &o.property,
                                 &a.addressLine1,
                                 &a.number,
                                 &a.addressLine2,
                                 &a.neighborhood,
                                 &a.city,
                                 &a.state,
                                 &a.zipCode,
                                 &o.contact.name,
                                 &o.contact.phone,
                                 &o.contact.email,
                                 &o.receiveDate,
                                 &o.deadline,
                                 &o.inspectionDate,
                                 &o.inspectionTime,
                                 &o.inspectionStatus,
                                 &o.value,
                                 &o.offsetValue,
                                 &o.totalValue,
                                 &o.latitude,
                                 &o.longitude})
      if (!clean(*t, false)) return at + "unclean text [" + *t + "]";
    if (!clean(o.observation, true) || !clean(o.description, true)) return at + "unclean remark";
    if (!o.receiveDate.empty() && !real_day(o.receiveDate, 2199)) return at + "receiveDate " + o.receiveDate;
    if (!o.inspectionDate.empty() && !real_day(o.inspectionDate, 2199)) return at + "inspectionDate";
    if (!o.deadline.empty() && !real_day(o.deadline, 2199)) return at + "deadline " + o.deadline;
    // A month such as "2024-05" borrows day 01 so that real_day can judge its form and range.
    if (!o.referenceMonth.empty() && !real_day(o.referenceMonth + "-01", 2199)) return at + "referenceMonth";
    // The size test guards the index and the substr calls. With two digits on both sides,
    // comparing strings gives the numeric order: hour "23" passes and "24" fails.
    if (!o.inspectionTime.empty() &&
        (o.inspectionTime.size() != 5 || o.inspectionTime[2] != ':' || !digits_only(o.inspectionTime.substr(0, 2)) ||
         !digits_only(o.inspectionTime.substr(3)) || o.inspectionTime.substr(0, 2) > "23" ||
         o.inspectionTime.substr(3) > "59"))
      return at + "inspectionTime " + o.inspectionTime;
    // The status follows from the date: "agendada" with one, empty without. render relies on this
    // and does not write the status.
    if (o.inspectionStatus != (o.inspectionDate.empty() ? "" : "agendada")) return at + "inspectionStatus";
    for (const std::string* m : {&o.value, &o.offsetValue, &o.totalValue})
      if (!m->empty() && !money(*m)) return at + "money " + *m;
    if (!a.zipCode.empty() && (a.zipCode.size() != 9 || a.zipCode[5] != '-' || !digits_only(a.zipCode.substr(0, 5)) ||
                               !digits_only(a.zipCode.substr(6))))
      return at + "zipCode " + a.zipCode;
    if (!a.state.empty() && std::find(kStates.begin(), kStates.end(), a.state) == kStates.end())
      return at + "state " + a.state;
    if (!o.latitude.empty() && !coordinate(o.latitude, 90)) return at + "latitude " + o.latitude;
    if (!o.longitude.empty() && !coordinate(o.longitude, 180)) return at + "longitude " + o.longitude;
    if (!o.typologyCode.empty()) {
      std::size_t chars = 0;
      for (unsigned char c : o.typologyCode) {
        // Continuation bytes are skipped, so "Ç" adds 1 though it takes two bytes, and the limit
        // of 20 is in characters.
        chars += (c & 0xC0) != 0x80;
        if (c == ' ' || (c >= 'a' && c <= 'z')) return at + "typologyCode " + o.typologyCode;
      }
      if (chars > 20) return at + "typologyCode too long";
    }
    // A refused order may lack an identifier. For accepted ones check_round_trip needs it, as it
    // guarantees a non-empty rendering.
    if (o.ok() && o.identifierNumber.empty()) return at + "accepted without an identifier";
    const auto label = import_order_label(o) + ": ";
    for (const auto& e : o.errors)
      if (e.compare(0, label.size(), label) != 0 || e.size() == label.size()) return at + "message " + e;
    if (o.errors.size() > 8) return at + "too many messages";
  }
  return "";
}

// An accepted order written back in the format's plainest form, one field a line.
inline std::string render(const ParsedOrder& o) {
  std::string t;
  // An empty value writes no line, so the parser must read a missing label back as empty.
  auto line = [&](std::string_view label, const std::string& v) {
    if (!v.empty()) t.append(label).append(": ").append(v).append("\n");
  };
  // A remark of several lines repeats its label: "a\nb" becomes two labelled lines, which the
  // parser has to join with a break for the round trip to hold.
  auto lines = [&](std::string_view label, const std::string& v) {
    for (std::size_t start = 0; start < v.size();) {
      const auto nl = v.find('\n', start);
      line(label, v.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      start = nl == std::string::npos ? v.size() : nl + 1;
    }
  };
  const auto& a = o.customerAddress;
  line("OS", o.identifierNumber);
  line("Referência", o.number);
  line("Mês de referência", o.referenceMonth);
  line("Tipologia", o.typologyCode);
  line("Cliente", o.customer);
  line("CPF/CNPJ", o.customerDocument);
  line("Telefone", o.customerPhone);
  line("E-mail", o.customerEmail);
  line("Imóvel", o.property);
  line("Endereço", a.addressLine1);
  line("Número", a.number);
  line("Complemento", a.addressLine2);
  line("Bairro", a.neighborhood);
  line("Cidade", a.city);
  line("UF", a.state);
  line("CEP", a.zipCode);
  line("Latitude", o.latitude);
  line("Longitude", o.longitude);
  line("Contato", o.contact.name);
  line("Telefone do contato", o.contact.phone);
  line("E-mail do contato", o.contact.email);
  line("Data de recebimento", o.receiveDate);
  line("Prazo", o.deadline);
  line("Vistoria", o.inspectionDate);
  line("Horário", o.inspectionTime);
  line("Honorários", o.value);
  line("Deslocamento", o.offsetValue);
  line("Valor total", o.totalValue);
  lines("Observações", o.observation);
  lines("Descrição", o.description);
  return t;
}

// Leaves out position and errors: positions shift when refused orders are dropped before writing.
// inspectionStatus is compared although render omits it, so the parser has to derive it again from
// the date.
inline bool same(const ParsedOrder& x, const ParsedOrder& y) {
  const auto& a = x.customerAddress;
  const auto& b = y.customerAddress;
  return x.identifierNumber == y.identifierNumber && x.number == y.number && x.referenceMonth == y.referenceMonth &&
         x.typologyCode == y.typologyCode && x.customer == y.customer && x.customerDocument == y.customerDocument &&
         x.customerPhone == y.customerPhone && x.customerEmail == y.customerEmail && x.property == y.property &&
         a.addressLine1 == b.addressLine1 && a.number == b.number && a.addressLine2 == b.addressLine2 &&
         a.neighborhood == b.neighborhood && a.city == b.city && a.state == b.state && a.zipCode == b.zipCode &&
         x.contact.name == y.contact.name && x.contact.phone == y.contact.phone && x.contact.email == y.contact.email &&
         x.receiveDate == y.receiveDate && x.deadline == y.deadline && x.inspectionDate == y.inspectionDate &&
         x.inspectionTime == y.inspectionTime && x.inspectionStatus == y.inspectionStatus && x.value == y.value &&
         x.offsetValue == y.offsetValue && x.totalValue == y.totalValue && x.latitude == y.latitude &&
         x.longitude == y.longitude && x.observation == y.observation && x.description == y.description;
}

// The accepted orders, written back and read again, are read the same.
inline std::string check_round_trip(const std::vector<ParsedOrder>& orders) {
  std::string text;
  // Points into orders, so that the order at index i of the second reading can be matched with its
  // source.
  std::vector<const ParsedOrder*> accepted;
  for (const auto& o : orders)
    if (o.ok()) {
      // text is empty just before the first accepted order, so the separator falls between orders
      // and not ahead of them.
      if (!text.empty()) text += "-----\n";
      text += render(o);
      accepted.push_back(&o);
    }
  // If nothing was accepted the text is empty, and the parser must then return no orders.
  const auto again = parse_import_text(text);
  // Equal counts are what make accepted[i] valid in the loop below.
  if (again.size() != accepted.size())
    return "round trip: " + std::to_string(accepted.size()) + " orders became " + std::to_string(again.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    if (!again[i].ok()) return "round trip: order " + std::to_string(i + 1) + " refused: " + again[i].errors.front();
    if (!same(*accepted[i], again[i])) return "round trip: order " + std::to_string(i + 1) + " read differently";
  }
  return "";
}

// Both checks for one input.
inline std::string check_text(std::string_view text) {
  const auto orders = parse_import_text(text);
  auto problem = check_orders(orders);
  if (problem.empty()) problem = check_round_trip(orders);
  return problem;
}

}  // namespace tarvo::import_checks
