#pragma once
// Backups of a SQLite database: a consistent copy taken with SQLite's online backup while the
// server keeps writing, checked and gzip-compressed; and the way back, a copy checked before it
// replaces the database. Messages of BackupError are the user's own (Portuguese).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvo::store {

struct BackupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BackupHooks {
  // Called after the copy is taken and before it is compressed (tests pause here to kill the
  // process half-way).
  std::function<void()> afterCopy;
};

// Copies the database at db_path into `dest` (gzip). The copy is made beside `dest` under a
// temporary name and renamed only once it is complete, checked and on disk, so an interrupted
// backup leaves every earlier file as it was. Answers the size of `dest`.
std::uint64_t write_backup(const std::filesystem::path& db_path, const std::filesystem::path& dest,
                           const BackupHooks& hooks = {});

// What a backup file holds, once checked.
struct CheckedBackup {
  int schemaVersion = 0;
  std::int64_t users = 0;
  std::int64_t serviceOrders = 0;
};

// Decompresses `file` (gzip, or a plain SQLite file) into `staged` and checks it: a SQLite
// database passing integrity and foreign-key checks, holding this system's schema at a version
// this server knows. Removes `staged` and throws BackupError when any of it fails.
CheckedBackup stage_backup(const std::filesystem::path& file, const std::filesystem::path& staged,
                           std::uint64_t max_bytes = std::uint64_t{64} << 30);

// Carries over, from the database being replaced into the staged copy, what must never go
// back in time for clients that talked to the server before: each account's list version and
// session generation end above both (kept answers are stale, every session signs in again),
// refresh tokens are spent, and the token-signing secret in use stays.
void carry_over(const std::filesystem::path& old_db, const std::filesystem::path& staged);

// Puts a staged copy in the place of the closed database at db_path: its WAL and shared-memory
// files go first (they belong to the database being replaced), then one rename.
void install_staged(const std::filesystem::path& staged, const std::filesystem::path& db_path);

// An advisory lock on a database file (DB.lock beside it): every server holds it shared while it
// runs; the command-line backup and restore take it alone, so neither runs beside a server.
class DatabaseLock {
 public:
  // nullopt when another holds it in a way that excludes this one.
  static std::optional<DatabaseLock> take(const std::filesystem::path& db_path, bool exclusive);
  DatabaseLock(DatabaseLock&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
  DatabaseLock& operator=(DatabaseLock&& o) noexcept {
    std::swap(handle_, o.handle_);
    return *this;
  }
  ~DatabaseLock();

 private:
  explicit DatabaseLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

// The path of a sqlite: URL, or empty for any other database.
std::string sqlite_path_of(const std::string& url);

}  // namespace tarvo::store
