#pragma once
// Calendar dates as whole days since 1970-01-01, and "today" in the office's time zone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

using Date = std::int64_t;  // days since 1970-01-01

// "YYYY-MM-DD", or an ISO 8601 date-time whose first 10 characters are that date (the UI
// reads every date that way). nullopt for anything else, impossible days (02-30) included.
std::optional<Date> parse_date(std::string_view text);
std::string format_date(Date d);
// The years a date sent by a client may fall in: deadlines computed from them keep four digits.
constexpr int kFirstAcceptedYear = 1900;
constexpr int kLastAcceptedYear = 2199;
bool accepted_year(Date d);
// The message for a date outside them, after the field's label ("Data de recebimento fora …").
inline constexpr const char* kYearRangeProblem = " fora do intervalo permitido (anos de 1900 a 2199)";
// A date as a client sends it, the one rule for every family: parse_date's forms, within the
// accepted years. `problem` tells a malformed text from a year out of range.
struct ClientDate {
  enum class Problem { none, malformed, out_of_range };
  std::optional<Date> date;  // set when problem is none
  Problem problem = Problem::none;
};
ClientDate parse_client_date(std::string_view text);
// The day of year/month/day, or nullopt when there is no such day (02-30, month 13).
std::optional<Date> civil_date(int year, int month, int day);
// "YYYY-MM" with a month from 01 to 12.
bool is_month(std::string_view text);
// "HH:mm", 00:00 to 23:59.
bool is_time_of_day(std::string_view text);
// "YYYY-MM" of a date, and its year.
std::string month_of(Date d);
int year_of(Date d);

// The calendar day of a Unix time in a zone utc_offset_minutes away from UTC.
Date day_of(std::int64_t unix_seconds, int utc_offset_minutes);

// "+HH:MM" / "-HH:MM" → minutes; nullopt when malformed or beyond ±14:00.
std::optional<int> parse_utc_offset(std::string_view text);

}  // namespace tarvo
