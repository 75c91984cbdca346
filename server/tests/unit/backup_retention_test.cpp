// Which automatic backups are kept: 7 daily, 4 weekly, 12 monthly, in the office's days.
#include "domain/backup_retention.hpp"

#include <gtest/gtest.h>

#include "domain/calendar.hpp"

namespace tarvo {
namespace {

// "YYYY-MM-DD HH" in UTC as Unix seconds.
std::int64_t at(const std::string& text) {
  // The first ten characters are the date, which parse_date turns into days since 1970, and
  // characters 11 and 12 are the hour. The optional is dereferenced unchecked, so each text here
  // must hold a real date.
  return *parse_date(text.substr(0, 10)) * 86400 + std::stoi(text.substr(11, 2)) * 3600;
}

// A copy stays if it is the newest of a kept day, week or month. The weekly case shows that days
// without a copy do not use up the seven: 6 November to 18 December fill them, 30 October stays
// for its month, and 23 October matches no rule.
TEST(BackupRetention, KeepsTheNewestCopyOfEachDayWeekAndMonth) {
  struct Case {
    const char* what;
    // Minutes added to UTC to get office time. With -180, 02 UTC on the 18th is 23 on the 17th,
    // while 04 UTC is 01 on the 18th.
    int offset;
    std::vector<std::string> copies;  // UTC "YYYY-MM-DD HH"
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"two copies of one day: the older goes", 0, {"2026-12-18 09", "2026-12-18 10"}, {"2026-12-18 09"}},
      {"nine days in a row: the two oldest days go",
       0,
       {"2026-12-10 10", "2026-12-11 10", "2026-12-12 10", "2026-12-13 10", "2026-12-14 10", "2026-12-15 10",
        "2026-12-16 10", "2026-12-17 10", "2026-12-18 10"},
       {"2026-12-10 10", "2026-12-11 10"}},
      {"weekly copies: the newest of October stays as its month's, the older goes",
       0,
       {"2026-10-23 10", "2026-10-30 10", "2026-11-06 10", "2026-11-13 10", "2026-11-20 10", "2026-11-27 10",
        "2026-12-04 10", "2026-12-11 10", "2026-12-18 10"},
       {"2026-10-23 10"}},
      {"monthly copies: twelve months stay",
       0,
       {"2025-11-01 10", "2025-12-01 10", "2026-01-01 10", "2026-02-01 10", "2026-03-01 10", "2026-04-01 10",
        "2026-05-01 10", "2026-06-01 10", "2026-07-01 10", "2026-08-01 10", "2026-09-01 10", "2026-10-01 10",
        "2026-11-01 10", "2026-12-01 10"},
       {"2025-11-01 10", "2025-12-01 10"}},
      {"days are the office's: late evening belongs to the day before",
       -180,
       {"2026-12-18 01", "2026-12-18 02", "2026-12-18 04"},
       {"2026-12-18 01"}},
      {"the same copies in UTC are one day",
       0,
       {"2026-12-18 01", "2026-12-18 02", "2026-12-18 04"},
       {"2026-12-18 01", "2026-12-18 02"}},
      {"nothing to keep from", 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BackupCopy> copies;
    // Listed newest first, as a folder may list them in any order.
    for (auto it = c.copies.rbegin(); it != c.copies.rend(); ++it) copies.push_back({*it, at(*it)});
    auto removed = backups_to_remove(copies, c.offset);
    // Vector equality depends on order and the expected names are listed oldest first, so the
    // result is sorted before comparing.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, c.removed);
  }
}

TEST(BackupRetention, NamesCarryTheOfficeTimeAndReadBack) {
  // 02:05:09 UTC, which at -180 minutes is 23:05:09 on the day before, so both date and time in
  // the name differ from UTC.
  const auto t = at("2026-12-18 02") + 5 * 60 + 9;
  EXPECT_EQ(backup_file_name(t, -180), "tarvo-2026-12-17-230509.db.gz");
  EXPECT_EQ(backup_file_name(t, -180, "antes-de-restaurar"), "tarvo-2026-12-17-230509-antes-de-restaurar.db.gz");
  EXPECT_EQ(backup_time_of("tarvo-2026-12-17-230509.db.gz", -180), t);
  // Refused in turn: an added label, month 13, hour 24 with minute 60, a letter among the digits,
  // a foreign name and an empty one.
  for (const auto* name : {"tarvo-2026-12-17-230509-x.db.gz", "tarvo-2026-13-17-230509.db.gz",
                           "tarvo-2026-12-17-246009.db.gz", "tarvo-2026-12-17-23a509.db.gz", "other.db.gz", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(backup_time_of(name, -180));
  }
}

}  // namespace
}  // namespace tarvo
