#pragma once
// The dashboard's months and quick notes: month arithmetic for its figures and series, and
// what a client may write into a note. Pure functions of their arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/records.hpp"

namespace tarvo {

// A calendar month as a count of months since January of year 0 (year * 12 + month - 1),
// so that stepping back and forth across a year is plain arithmetic.
using MonthIndex = std::int64_t;

MonthIndex month_index(int year, int month);  // month 1..12
// Year and month as they arrive in a query ("2025", "3" or "03"); nullopt when either is
// not a number, the month is outside 1..12 or the year outside 1..9999.
std::optional<MonthIndex> parse_year_month(std::string_view year, std::string_view month);
// "2025-03".
std::string month_text(MonthIndex m);
// "Mar/2025", the way the UI labels a month.
std::string month_label(MonthIndex m);
// The first day of the month, "2025-03-01": dates of the month are those from the first day
// of it (included) to the first day of the next (excluded), compared as text.
std::string first_day(MonthIndex m);

// The monthly series end with the chosen month and cover this many months.
constexpr int kSeriesMonths = 6;

struct DashboardNote {
  std::int64_t id = 0;
  std::string content;
  std::optional<std::string> alertAt;  // as the client wrote it
  std::int64_t createdAt = 0;
};

struct NoteInput {
  std::optional<std::string> content;
  std::optional<std::string> alertAt;  // nullopt or "": no reminder
};

constexpr std::size_t kMaxNoteLength = 2000;  // characters

// A reminder moment: "YYYY-MM-DDTHH:MM", optionally with seconds (and their fraction) and a
// zone ("Z" or "±HH:MM"). Without a zone it is the user's local time, which the UI reads so.
bool is_alert_time(std::string_view text);
// The content is kept as typed (not trimmed) but must hold more than blanks. Throws an `invalid`
// 400 naming each faulty member.
DashboardNote validate_note(const NoteInput& in);

}  // namespace tarvo
