#include "domain/import/values.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "domain/import/text.hpp"
#include "domain/validation.hpp"

namespace tarvo::importing {
namespace {

// Years an order's dates may fall in: a mistyped year (0224, 2204) is refused, not stored.
std::optional<Date> order_day(int y, int m, int d) {
  if (y < kFirstYear || y > kLastYear) return std::nullopt;
  return civil_date(y, m, d);
}

std::string two(int n) { return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

// A cursor over folded (ASCII) value text.
class Scan {
 public:
  explicit Scan(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  char peek() const { return done() ? '\0' : s_[i_]; }
  std::string_view rest() const { return s_.substr(std::min(i_, s_.size())); }
  void skip_blanks() {
    while (!done() && is_blank(s_[i_])) ++i_;
  }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  bool eat(std::string_view w) {
    if (rest().substr(0, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // A number of min_digits to max_digits digits; nullopt (nothing consumed) otherwise.
  std::optional<int> number(std::size_t min_digits, std::size_t max_digits) {
    std::size_t n = 0;
    int v = 0;
    while (i_ + n < s_.size() && is_digit(s_[i_ + n]) && n < max_digits) v = v * 10 + (s_[i_ + n++] - '0');
    if (n < min_digits || (i_ + n < s_.size() && is_digit(s_[i_ + n]))) return std::nullopt;
    i_ += n;
    return v;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// dd/mm/yyyy (or with "-" or "."), yyyy-mm-dd (or with "/"); the fields must be a real day.
std::optional<Date> scan_date(Scan& s) {
  if (const auto year = s.number(4, 4)) {
    const char sep = s.peek();
    if (sep != '-' && sep != '/') return std::nullopt;
    s.eat(sep);
    auto m = s.number(1, 2);
    if (!m || !s.eat(sep)) return std::nullopt;
    auto d = s.number(1, 2);
    if (!d) return std::nullopt;
    return order_day(*year, *m, *d);
  } else {
    auto d = s.number(1, 2);
    const char sep = s.peek();
    if (!d || (sep != '/' && sep != '-' && sep != '.')) return std::nullopt;
    s.eat(sep);
    auto m = s.number(1, 2);
    if (!m || !s.eat(sep)) return std::nullopt;
    auto y = s.number(4, 4);
    if (!y) return std::nullopt;
    return order_day(*y, *m, *d);
  }
}

// "14:30", "14h30", "14h", "9:05:00", optionally followed by "h", "hs" or "horas".
std::optional<std::string> scan_time(Scan& s) {
  auto h = s.number(1, 2);
  if (!h) return std::nullopt;
  int m = 0;
  if (s.eat(':')) {
    auto mm = s.number(2, 2);
    if (!mm) return std::nullopt;
    m = *mm;
    if (s.eat(':') && !s.number(2, 2)) return std::nullopt;
    s.skip_blanks();
    if (!s.eat("horas") && !s.eat("hs")) s.eat('h');
  } else if (s.eat('h')) {
    if (auto mm = s.number(2, 2)) m = *mm;
    s.eat("min");
  } else {
    return std::nullopt;
  }
  if (*h > 23 || m > 59) return std::nullopt;
  return two(*h) + ":" + two(m);
}

// An optional remark in parentheses, then the end of the value.
bool at_end(Scan& s) {
  s.skip_blanks();
  if (s.eat('(')) {
    const auto close = s.rest().find(')');
    if (close == std::string_view::npos) return false;
    s = Scan(s.rest().substr(close + 1));
    s.skip_blanks();
  }
  return s.done();
}

constexpr std::array<std::string_view, 12> kMonths = {"janeiro",  "fevereiro", "marco",    "abril",
                                                      "maio",     "junho",     "julho",    "agosto",
                                                      "setembro", "outubro",   "novembro", "dezembro"};

}  // namespace

// A date, optionally followed by a time: "12/03/2024 14:30", "12/03/2024 às 9h",
// "2024-03-12T14:30:00Z".
std::optional<DateAndTime> parse_date_value(std::string_view folded) {
  Scan s(folded);
  s.skip_blanks();
  auto d = scan_date(s);
  if (!d) return std::nullopt;
  DateAndTime out{*d, ""};
  if (s.eat('t')) {
    auto t = scan_time(s);
    if (!t || s.rest().find_first_not_of("0123456789:.+-z") != std::string_view::npos) return std::nullopt;
    out.time = *t;
    return out;
  }
  s.skip_blanks();
  if (s.eat("as ") || s.eat("a partir das ") || s.eat("- ") || s.eat(", ") || s.eat(',')) s.skip_blanks();
  if (is_digit(s.peek())) {
    auto t = scan_time(s);
    if (!t) return std::nullopt;
    out.time = *t;
  }
  if (!at_end(s)) return std::nullopt;
  return out;
}

std::optional<std::string> parse_time_value(std::string_view folded) {
  Scan s(folded);
  s.skip_blanks();
  auto t = scan_time(s);
  if (!t || !at_end(s)) return std::nullopt;
  return t;
}

// Money to "1500.00" by its digits alone: "1.500,00", "1500,00", "1500.00", "R$ 1.500",
// "1,500.00". A single "." before exactly three digits groups thousands, as in Brazil.
std::optional<std::string> parse_money_value(std::string_view folded) {
  std::string_view v = trim_view(folded);
  if (v.substr(0, 2) == "r$") v = trim_view(v.substr(2));
  if (v.empty()) return std::nullopt;
  for (char c : v)
    if (!is_digit(c) && c != '.' && c != ',') return std::nullopt;
  const auto last = v.find_last_of(".,");
  std::string_view whole = v, cents;
  char group = 0;
  if (last != std::string_view::npos) {
    const char sep = v[last];
    const std::size_t after = v.size() - last - 1;
    if (after == 1 || after == 2) {
      whole = v.substr(0, last), cents = v.substr(last + 1);
      group = sep == '.' ? ',' : '.';
    } else if (after == 3 && sep == '.') {
      group = '.';
    } else {
      return std::nullopt;
    }
  }
  // Thousands: a first group of one to three digits, then groups of exactly three.
  std::string digits;
  std::size_t run = 0, groups = 0;
  for (std::size_t i = 0; i <= whole.size(); ++i) {
    if (i == whole.size() || whole[i] == group || whole[i] == '.' || whole[i] == ',') {
      if (i < whole.size() && whole[i] != group) return std::nullopt;  // a decimal mark before the last
      if (run == 0 || (groups > 0 && run != 3) || (groups == 0 && i < whole.size() && run > 3)) return std::nullopt;
      ++groups, run = 0;
      continue;
    }
    digits += whole[i], ++run;
  }
  const auto first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (digits.size() > 12) return std::nullopt;  // beyond what any order is worth
  std::string c(cents);
  while (c.size() < 2) c += '0';
  return digits + "." + c;
}

// A CEP: eight digits, written with or without "-", "." or blanks.
std::optional<std::string> parse_zip_value(std::string_view folded) {
  std::string digits;
  for (char c : folded) {
    if (is_digit(c))
      digits += c;
    else if (c != '-' && c != '.' && c != ' ' && c != '\t')
      return std::nullopt;
  }
  if (digits.size() != 8) return std::nullopt;
  return digits.substr(0, 5) + "-" + digits.substr(5);
}

// "SP", "sp", "S.P." or the state's name, with or without accents.
std::optional<std::string> parse_state_value(std::string_view folded) {
  std::string code;
  for (char c : folded)
    if (c != '.' && !is_blank(c)) code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::string name = collapse(folded);
  for (const auto& state : brazilian_states())
    if (code == state.code || name == state.foldedName) return std::string(state.code);
  return std::nullopt;
}

// "Santos/SP", "Mogi das Cruzes - SP", "Santos SP"; a value that ends in no state is all city.
// Nullopt only when a "/" is followed by something that is no state.
std::optional<std::pair<std::string, std::string>> parse_city_state_value(const std::string& value) {
  auto city_before = [&](std::size_t at) { return collapse(std::string_view(value).substr(0, at)); };
  auto strip_end = [](std::string c) {
    while (!c.empty() && (c.back() == '-' || c.back() == ',' || c.back() == ' ')) c.pop_back();
    return c;
  };
  const auto slash = value.rfind('/');
  if (slash != std::string::npos) {
    auto state = parse_state_value(fold(std::string_view(value).substr(slash + 1), '?'));
    if (!state) return std::nullopt;
    return std::pair{strip_end(city_before(slash)), *state};
  }
  const auto cut = value.find_last_of(" -,");
  if (cut != std::string::npos) {
    const auto tail = trim_view(std::string_view(value).substr(cut + 1));
    if (tail.size() == 2) {
      if (auto state = parse_state_value(fold(tail, '?'))) return std::pair{strip_end(city_before(cut)), *state};
    }
  }
  return std::pair{value, std::string()};
}

// "03/2024", "3-2024", "2024-03", "março/2024", "Mar/24" is not accepted (the year has four
// digits), "Março de 2024", or a whole date (its month).
std::optional<std::string> parse_month_value(std::string_view folded) {
  if (auto d = parse_date_value(folded)) return month_of(d->date);
  std::vector<std::string_view> parts;
  std::string_view rest = folded;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t/-.");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t/-.");
    const auto w = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (w != "de") parts.push_back(w);
  }
  if (parts.size() != 2) return std::nullopt;
  auto all_digits = [](std::string_view w) { return !w.empty() && w.find_first_not_of("0123456789") == w.npos; };
  auto month_number = [&](std::string_view w) -> int {
    if (all_digits(w) && w.size() <= 2) return std::stoi(std::string(w));
    for (std::size_t i = 0; i < kMonths.size(); ++i)
      if (w == kMonths[i] || w == kMonths[i].substr(0, 3)) return static_cast<int>(i) + 1;
    return 0;
  };
  std::string_view year = parts[1], month = parts[0];
  if (all_digits(parts[0]) && parts[0].size() == 4) year = parts[0], month = parts[1];
  if (!all_digits(year) || year.size() != 4) return std::nullopt;
  const int y = std::stoi(std::string(year)), m = month_number(month);
  if (!order_day(y, m, 1)) return std::nullopt;
  return std::to_string(y) + "-" + two(m);
}

// A deadline as a number of calendar days after the receive date: "10", "10 dias",
// "10 dias corridos". Working days are refused: they need the holidays of each city.
DaysResult parse_days_value(std::string_view folded, int& days) {
  Scan s(folded);
  s.skip_blanks();
  auto n = s.number(1, 4);
  if (!n) return DaysResult::not_days;
  s.skip_blanks();
  if (s.eat("dias") || s.eat("dia")) {
    s.skip_blanks();
    if (s.eat("uteis") || s.eat("util")) return DaysResult::working_days;
    s.eat("corridos");
  }
  if (!at_end(s) || *n < 1 || *n > 3650) return DaysResult::not_days;
  days = *n;
  return DaysResult::days;
}

// Decimal degrees with a point or a comma: "-23.5505", "-23,5505".
std::optional<std::string> parse_coordinate_value(std::string_view folded, int limit) {
  std::string v(trim_view(folded));
  if (!v.empty() && v[0] == '+') v.erase(0, 1);
  std::size_t int_digits = 0, frac_digits = 0;
  bool mark = false, frac_nonzero = false;
  int whole = 0;
  for (std::size_t j = (!v.empty() && v[0] == '-') ? 1 : 0; j < v.size(); ++j) {
    char& c = v[j];
    if (is_digit(c)) {
      if (mark) {
        ++frac_digits, frac_nonzero = frac_nonzero || c != '0';
      } else if (++int_digits <= 3) {
        whole = whole * 10 + (c - '0');
      }
    } else if ((c == '.' || c == ',') && !mark) {
      c = '.', mark = true;
    } else {
      return std::nullopt;
    }
  }
  if (int_digits == 0 || int_digits > 3 || (mark && frac_digits == 0) || frac_digits > 12) return std::nullopt;
  if (whole > limit || (whole == limit && frac_nonzero)) return std::nullopt;
  return v;
}

// The code is the value's first word: "A413 - Avaliação de imóvel urbano" names A413.
std::optional<std::string> parse_typology_value(const std::string& value) {
  std::string code;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == ' ' || value.compare(i, 3, "\xE2\x80\x93") == 0 || value.compare(i, 3, "\xE2\x80\x94") == 0) break;
    code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  std::size_t chars = 0;
  for (unsigned char c : code) chars += (c & 0xC0) != 0x80;
  if (chars == 0 || chars > 20) return std::nullopt;
  return code;
}

}  // namespace tarvo::importing
