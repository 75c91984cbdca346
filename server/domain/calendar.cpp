/*
 * Converts between day numbers, date texts and Unix times, leaning on std::chrono for the calendar
 * itself. Parsers check the length and separators before reading digits, and report bad input as
 * an empty result, false or a problem code rather than an exception. Zone offsets enter only when
 * a Unix time becomes a day; a Date itself carries no zone.
 */
#include "domain/calendar.hpp"

#include <chrono>
#include <cstdio>

namespace tarvo {
namespace {

namespace chr = std::chrono;

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // Empty text is refused, so a caller never converts a missing field to 0.
  return !s.empty();
}

// Expects text that digits() has accepted; its callers pass at most four characters, so the int
// cannot overflow.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

chr::year_month_day civil(Date d) { return chr::year_month_day{chr::sys_days{chr::days{d}}}; }

// Floor division, so that times before 1970 fall on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<Date> parse_date(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  auto d = text.substr(0, 10);
  if (d[4] != '-' || d[7] != '-' || !digits(d.substr(0, 4)) || !digits(d.substr(5, 2)) || !digits(d.substr(8, 2)))
    return std::nullopt;
  if (text.size() > 10) {
    // Only a time part may follow: T or a space, then digits and time-zone characters.
    if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
    auto rest = text.substr(11);
    // At least a two-digit hour must follow the separator. The rest is checked by character alone,
    // so "2024-05-01T99" still yields its date.
    if (rest.size() < 2 || !digits(rest.substr(0, 2))) return std::nullopt;
    for (char c : rest)
      if (!((c >= '0' && c <= '9') || c == ':' || c == '.' || c == 'Z' || c == '+' || c == '-')) return std::nullopt;
  }
  const chr::year_month_day ymd{chr::year{number(d.substr(0, 4))},
                                chr::month{static_cast<unsigned>(number(d.substr(5, 2)))},
                                chr::day{static_cast<unsigned>(number(d.substr(8, 2)))}};
  // Digits alone let through month 13 or 02-30; ok() applies month lengths and leap years.
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days{ymd}.time_since_epoch().count();
}

ClientDate parse_client_date(std::string_view text) {
  const auto d = parse_date(text);
  if (!d) return {std::nullopt, ClientDate::Problem::malformed};
  // Judged after parsing, so an impossible day such as 2500-02-30 is reported as malformed, not
  // out of range.
  if (!accepted_year(*d)) return {std::nullopt, ClientDate::Problem::out_of_range};
  return {d, ClientDate::Problem::none};
}

bool accepted_year(Date d) {
  const int y = year_of(d);
  return y >= kFirstAcceptedYear && y <= kLastAcceptedYear;
}

std::optional<Date> civil_date(int year, int month, int day) {
  // Checked before the casts: chrono may hold month and day in a single byte, so a large or
  // negative number could otherwise turn into a valid one.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days{ymd}.time_since_epoch().count();
}

std::string format_date(Date d) {
  const auto ymd = civil(d);
  const int y = static_cast<int>(ymd.year());
  const unsigned m = static_cast<unsigned>(ymd.month()), day = static_cast<unsigned>(ymd.day());
  // The path below writes exactly four year digits, so other years take the slower way, and their
  // text may be longer than 10 characters.
  if (y < 0 || y > 9999) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, day);
    return buf;
  }
  // Lists write two or three dates per order: kept off printf.
  std::string out(10, '-');
  // Each position takes one digit; for 2024 the four are 2024 / 1000 = 2, 20 % 10 = 0, 202 % 10 =
  // 2 and 2024 % 10 = 4. Positions 4 and 7 keep the dash from the fill.
  out[0] = static_cast<char>('0' + y / 1000);
  out[1] = static_cast<char>('0' + y / 100 % 10);
  out[2] = static_cast<char>('0' + y / 10 % 10);
  out[3] = static_cast<char>('0' + y % 10);
  out[5] = static_cast<char>('0' + m / 10);
  out[6] = static_cast<char>('0' + m % 10);
  out[8] = static_cast<char>('0' + day / 10);
  out[9] = static_cast<char>('0' + day % 10);
  return out;
}

bool is_month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-' || !digits(text.substr(0, 4)) || !digits(text.substr(5, 2))) return false;
  const int m = number(text.substr(5, 2));
  return m >= 1 && m <= 12;
}

bool is_time_of_day(std::string_view text) {
  if (text.size() != 5 || text[2] != ':' || !digits(text.substr(0, 2)) || !digits(text.substr(3, 2))) return false;
  return number(text.substr(0, 2)) < 24 && number(text.substr(3, 2)) < 60;
}

std::string month_of(Date d) { return format_date(d).substr(0, 7); }

int year_of(Date d) { return static_cast<int>(civil(d).year()); }

Date day_of(std::int64_t unix_seconds, int utc_offset_minutes) {
  // The shift comes before the division: 90000 is 01:00 on day 1 in UTC, but at -180 it becomes
  // 79200, still day 0. Widening to 64 bits keeps the product from overflowing int.
  return floor_div(unix_seconds + std::int64_t{utc_offset_minutes} * 60, 86400);
}

std::optional<int> parse_utc_offset(std::string_view text) {
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || !digits(text.substr(1, 2)) ||
      !digits(text.substr(4, 2)))
    return std::nullopt;
  const int h = number(text.substr(1, 2)), m = number(text.substr(4, 2));
  // The limit is on the total: "+14:00" gives 840 and passes, "+14:01" gives 841 and does not.
  if (m >= 60 || h * 60 + m > 14 * 60) return std::nullopt;
  // The sign covers hours and minutes together, so "-03:30" is -210, not -150.
  return (text[0] == '-' ? -1 : 1) * (h * 60 + m);
}

}  // namespace tarvo
