#pragma once
// Backups of the local (SQLite) database: taken once a day while the server runs, on request
// and before a restore; kept by the retention rule; and restored in place while the server
// runs. A PostgreSQL server answers that its backups are the database's own tools' job.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "domain/clock.hpp"
#include "store/store.hpp"

namespace tarvo {

struct BackupOptions {
  std::string databasePath;  // the SQLite file; empty for PostgreSQL
  std::string folder;        // where copies go
  // Where a folder chosen in the app is kept for the next start; empty: the folder is fixed
  // (given by flag, or not this computer's server).
  std::string choiceFile;
  // Restore replaces every account's data: offered only by a server on loopback (this computer's);
  // a server others reach is restored from the command line by its administrator.
  bool restoreAllowed = false;
  int utcOffsetMinutes = -180;
  // How often the daily copy is looked at; a copy is due when the newest is a day old.
  std::chrono::seconds checkEvery{600};
  // Test only: a pause between taking the copy and compressing it.
  std::chrono::milliseconds pauseAfterCopy{0};
};

struct BackupFile {
  std::string name;
  std::int64_t takenAt = 0;  // Unix seconds
  std::uint64_t size = 0;
  bool automatic = true;  // kept by the retention rule (otherwise until removed by hand)
};

struct BackupStatus {
  bool available = false;  // false: not a SQLite server
  std::string folder;
  bool folderChangeable = false;
  bool restoreAllowed = false;
  std::optional<BackupFile> lastGood;
  std::optional<std::int64_t> lastFailureAt;
  std::string lastFailure;
  std::vector<BackupFile> copies;  // newest first
};

struct RestoreResult {
  int schemaVersion = 0;
  std::int64_t users = 0, serviceOrders = 0;
  std::string safetyCopy;  // the copy of the database that was replaced
};

// The folder a server uses: the one chosen in the app (kept in choice_file) when there is one
// and no flag fixed it, else `fallback`.
std::string chosen_backup_folder(const std::string& choice_file, const std::string& fallback);

class BackupService {
 public:
  BackupService(store::Store& store, BackupOptions options, Clock clock);
  ~BackupService();
  BackupService(const BackupService&) = delete;
  BackupService& operator=(const BackupService&) = delete;

  // Starts the daily copy (a copy is taken at once when none is a day old).
  void start_daily();
  void stop();

  BackupStatus status() const;
  // A copy now; refused (Refusal) when not SQLite or when it fails (the failure is kept).
  BackupFile take_now();
  // A new folder for the copies, checked by writing into it and kept for the next start.
  void set_folder(const std::string& folder);
  // Replaces the database by a copy in the folder (`name`) or a file on this computer (`path`),
  // after checking it and keeping a copy of the current one. A refusal leaves all as it was.
  RestoreResult restore(const std::string& name, const std::string& path);
  // Called once a restored database is in place, before any request reads it.
  void on_restored(std::function<void()> hook) { restored_ = std::move(hook); }

 private:
  void require_sqlite() const;
  std::vector<BackupFile> list_locked() const;
  BackupFile take_locked(const std::string& tag);
  void prune_locked();
  void daily_loop();

  store::Store& store_;
  BackupOptions options_;
  Clock clock_;
  mutable std::mutex mutex_;  // one backup or restore at a time; guards the members below
  std::optional<std::int64_t> lastFailureAt_;
  std::string lastFailure_;
  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::thread daily_;
  std::function<void()> restored_;
};

}  // namespace tarvo
