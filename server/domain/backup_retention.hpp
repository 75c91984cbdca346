#pragma once
// Which automatic backups to keep: the newest copy of each of the latest 7 days, 4 weeks
// (Monday to Sunday) and 12 months that have copies, days counted in the office's zone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

struct BackupCopy {
  std::string name;
  std::int64_t takenAt = 0;  // Unix seconds
};

struct RetentionRule {
  int daily = 7, weekly = 4, monthly = 12;
};

// The copies that no rule keeps, in the order given.
std::vector<std::string> backups_to_remove(const std::vector<BackupCopy>& copies, int utc_offset_minutes,
                                           RetentionRule rule = {});

// The name of an automatic copy taken at `at`: "tarvo-YYYY-MM-DD-HHMMSS.db.gz" in the office's
// zone, and the time read back from one (nullopt for any other name).
std::string backup_file_name(std::int64_t at, int utc_offset_minutes, const std::string& tag = "");
std::optional<std::int64_t> backup_time_of(const std::string& name, int utc_offset_minutes);

}  // namespace tarvo
