/*
 * Turns a year and month into one running month count and back into text, and decides whether a
 * client's note may be stored. Text is checked strictly: a part counts only when its whole length
 * has been read. validate_note gathers its complaints first and throws once, so a note it returns
 * has passed both checks.
 */
#include "domain/dashboard.hpp"

#include <array>
#include <charconv>

#include "domain/calendar.hpp"
#include "domain/errors.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {

// At most four characters, so the int cannot overflow. A leftover character refuses the text
// ("3x"); a minus sign parses, and the caller's range check turns it away.
std::optional<int> whole_number(std::string_view s) {
  int n = 0;
  if (s.empty() || s.size() > 4) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

bool two_digits(std::string_view s) {
  return s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9';
}

std::string pad(std::int64_t n, std::size_t width) {
  auto s = std::to_string(n);
  return std::string(s.size() < width ? width - s.size() : 0, '0') + s;
}

}  // namespace

MonthIndex month_index(int year, int month) { return std::int64_t{year} * 12 + (month - 1); }

std::optional<MonthIndex> parse_year_month(std::string_view year, std::string_view month) {
  const auto y = whole_number(year);
  const auto m = month.size() <= 2 ? whole_number(month) : std::nullopt;
  if (!y || !m || *y < 1 || *y > 9999 || *m < 1 || *m > 12) return std::nullopt;
  return month_index(*y, *m);
}

// March 2025 is 2025 * 12 + 2 = 24302; 24302 / 12 gives 2025 and 24302 % 12 + 1 gives 3. m must
// not be negative, or the remainder would be too.
std::string month_text(MonthIndex m) { return pad(m / 12, 4) + "-" + pad(m % 12 + 1, 2); }

std::string month_label(MonthIndex m) {
  static constexpr std::array<const char*, 12> names = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                                        "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
  return std::string(names[static_cast<std::size_t>(m % 12)]) + "/" + pad(m / 12, 4);
}

std::string first_day(MonthIndex m) { return month_text(m) + "-01"; }

bool is_alert_time(std::string_view text) {
  if (text.size() < 16 || text[10] != 'T' || !parse_date(text.substr(0, 10)) || !is_time_of_day(text.substr(11, 5)))
    return false;
  auto rest = text.substr(16);
  if (!rest.empty() && rest[0] == ':') {
    if (rest.size() < 3 || !two_digits(rest.substr(1, 2)) || rest[1] > '5') return false;
    rest.remove_prefix(3);
    if (!rest.empty() && rest[0] == '.') {
      // n starts after the point and stops at ten, so nine digits fit; a tenth stays in rest and
      // fails the zone test.
      std::size_t n = 1;
      while (n < rest.size() && n <= 9 && rest[n] >= '0' && rest[n] <= '9') ++n;
      if (n == 1) return false;
      rest.remove_prefix(n);
    }
  }
  if (rest.empty() || rest == "Z") return true;
  return rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && is_time_of_day(rest.substr(1, 5)) &&
         rest.substr(1, 2) <= "14";
}

DashboardNote validate_note(const NoteInput& in) {
  FieldErrors errors;
  DashboardNote n;
  n.content = in.content.value_or("");
  if (trim(n.content).empty())
    errors.emplace_back("content", "Escreva o texto da anotação");
  else if (utf8_length(n.content) > kMaxNoteLength)
    errors.emplace_back("content", "A anotação deve ter no máximo " + std::to_string(kMaxNoteLength) + " caracteres");
  if (in.alertAt && !in.alertAt->empty()) {
    if (is_alert_time(*in.alertAt))
      n.alertAt = *in.alertAt;
    else
      errors.emplace_back("alertAt", "Data do lembrete inválida: use o formato AAAA-MM-DDTHH:MM");
  }
  if (!errors.empty()) {
    // Copied first, because errors is moved away in the same call.
    auto message = errors.front().second;
    throw invalid(message, std::move(errors));
  }
  return n;
}

}  // namespace tarvo
