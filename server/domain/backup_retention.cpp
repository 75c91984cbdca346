/*
 * Decides which automatic backups may go, and writes and reads the file names that carry their
 * times. Retention maps each copy's time to a day, week or month number in the given zone and
 * keeps the union of what the three rules select. Naming and reading back must use the same
 * offset, or the recovered time shifts by the difference.
 */
#include "domain/backup_retention.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "domain/calendar.hpp"

namespace tarvo {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::vector<std::string> backups_to_remove(const std::vector<BackupCopy>& copies, int utc_offset_minutes,
                                           RetentionRule rule) {
  std::vector<std::size_t> order(copies.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Newest first; the name breaks ties so that the answer never depends on the listing's order.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (copies[a].takenAt != copies[b].takenAt) return copies[a].takenAt > copies[b].takenAt;
    return copies[a].name > copies[b].name;
  });
  std::set<std::size_t> keep;
  // Walking newest first, the first copy met in a period is that period's newest.
  const auto keep_per = [&](int count, auto period_of) {
    std::set<std::int64_t> seen;
    for (auto i : order) {
      // Counts periods that have copies, not calendar time: after a gap of a month, daily still
      // keeps seven days' copies. A count of zero keeps nothing.
      if (static_cast<int>(seen.size()) >= count) break;
      if (seen.insert(period_of(copies[i].takenAt)).second) keep.insert(i);
    }
  };
  const auto day = [&](std::int64_t t) { return day_of(t, utc_offset_minutes); };
  keep_per(rule.daily, day);
  // 1970-01-01 was a Thursday: day + 3 counts from a Monday.
  keep_per(rule.weekly, [&](std::int64_t t) { return floor_div(day(t) + 3, 7); });
  keep_per(rule.monthly, [&](std::int64_t t) {
    const auto m = month_of(day(t));  // "YYYY-MM"
    // One number per month across years: 2023-12 gives 24288 and 2024-01 gives 24289.
    return std::int64_t{std::stoi(m.substr(0, 4)) * 12 + std::stoi(m.substr(5, 2))};
  });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < copies.size(); ++i)
    if (!keep.count(i)) out.push_back(copies[i].name);
  return out;
}

std::string backup_file_name(std::int64_t at, int utc_offset_minutes, const std::string& tag) {
  const auto local = at + std::int64_t{utc_offset_minutes} * 60;
  // Floor division keeps secs within 0 to 86399 even for a negative local time: at 3600 with
  // offset -180, local is -7200, d is -1 and secs is 79200, which is 22:00:00 on 1969-12-31.
  const auto d = floor_div(local, 86400);
  const auto secs = local - d * 86400;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d%02d%02d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return "tarvo-" + format_date(d) + "-" + clock + (tag.empty() ? "" : "-" + tag) + ".db.gz";
}

std::optional<std::int64_t> backup_time_of(const std::string& name, int utc_offset_minutes) {
  // tarvo-YYYY-MM-DD-HHMMSS.db.gz
  if (name.size() != 29 || name.rfind("tarvo-", 0) != 0 || name.substr(23) != ".db.gz" || name[16] != '-')
    return std::nullopt;
  const auto d = parse_date(name.substr(6, 10));
  if (!d) return std::nullopt;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    const char a = name[17 + 2 * i], b = name[18 + 2 * i];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    parts[i] = (a - '0') * 10 + (b - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  // Undoes the shift made in backup_file_name: local time minus the offset is UTC again.
  return *d * 86400 + parts[0] * 3600 + parts[1] * 60 + parts[2] - std::int64_t{utc_offset_minutes} * 60;
}

}  // namespace tarvo
