// `tarvo-server backup` and `tarvo-server restore`: the same commands on every system.
#include "backup_command.hpp"

#include <filesystem>
#include <iostream>

#include "app/config.hpp"
#include "domain/backup_retention.hpp"
#include "server_app.hpp"
#include "store/backup.hpp"
#include "store/files.hpp"

namespace tarvo {

// Exit code 2 means arguments or configuration that cannot be used, 1 a refusal or failure while
// working, and 0 success. The two --before-update cases with nothing to copy also answer 0, so a
// caller can carry on.
int backup_command(const std::string& command, std::vector<std::string> args) {
  const std::string file_flag = command == "backup" ? "--to" : "--from";
  std::string file;
  bool before_update = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A flag given last, without a value, fails this test and falls through to the arguments that
    // parse_args judges.
    if (args[i] == file_flag && i + 1 < args.size()) {
      file = args[++i];
    } else if (args[i].rfind(file_flag + "=", 0) == 0) {
      // An empty value, as in "--to=", leaves the file empty, which counts as the flag not being
      // given.
      file = args[i].substr(file_flag.size() + 1);
    } else if (command == "backup" && args[i] == "--before-update") {
      before_update = true;
    } else {
      rest.push_back(args[i]);
    }
  }
  const bool into_folder = command == "backup" && file.empty();
  if (file.empty() && !into_folder) {
    std::cerr << "tarvo-server " << command << ": " << file_flag << " FILE is required\n";
    return 2;
  }
  if (before_update && !into_folder) {
    std::cerr << "tarvo-server backup: --before-update writes into the backup folder; leave out --to\n";
    return 2;
  }
  auto parsed = parse_args(rest, process_environment());
  if (!parsed.config) {
    std::cerr << "tarvo-server " << command << ": " << parsed.error << "\n";
    return 2;
  }
  const auto& config = *parsed.config;
  const auto db = store::sqlite_path_of(config.database);
  if (db.empty() && before_update) {
    // An install's copy is of a local SQLite database; PostgreSQL is copied by its administrator.
    std::cout << "[tarvo-server] the database is not SQLite: nothing to back up here (use pg_dump)\n";
    return 0;
  }
  if (db.empty()) {
    std::cerr << "tarvo-server " << command
              << ": only a SQLite database is backed up here; for PostgreSQL use pg_dump and pg_restore\n";
    return 2;
  }
  const auto db_file = store::path_from_utf8(db);
  // Taken before the database is looked at and held until the function returns, so the copy, the
  // staging and the install all run under one lock.
  const auto lock = store::DatabaseLock::take(db_file, true);
  if (!lock) {
    std::cerr << "tarvo-server " << command << ": refused: a tarvo-server is using " << db
              << "; stop it first (or use Configurações → Sistema in the app)\n";
    return 1;
  }
  try {
    namespace fs = std::filesystem;
    if (command == "backup") {
      if (!fs::exists(db_file)) {
        if (before_update) {
          std::cout << "[tarvo-server] no database at " << db << " yet: nothing to back up\n";
          return 0;
        }
        std::cerr << "tarvo-server backup: there is no database at " << db << "\n";
        return 1;
      }
      if (into_folder) {
        const auto folder = store::path_from_utf8(backup_folder(config));
        const auto now = system_clock()();
        const auto name = backup_file_name(now, config.utcOffsetMinutes, before_update ? "antes-da-atualizacao" : "");
        const auto size = store::write_backup(db_file, folder / name);
        std::cout << "[tarvo-server] backup of " << db << " written to " << store::utf8_of(folder / name) << " ("
                  << size << " bytes)\n";
        // The copy written above already counts among those listed here, so pruning comes after
        // it. A --before-update run skips pruning altogether.
        if (!before_update) {
          // The rule of the server's daily copies, over the automatic copies only.
          std::vector<BackupCopy> automatic;
          // The error_code overloads keep a folder that cannot be listed, or an old copy that
          // cannot be deleted, from turning a finished backup into a failure.
          std::error_code ec;
          for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const auto n = store::utf8_of(it->path().filename());
            // backup_time_of accepts just the untagged form of the name, so copies tagged as taken
            // before an update or a restore, and unrelated files, never become candidates for
            // removal.
            if (const auto at = backup_time_of(n, config.utcOffsetMinutes); at && it->is_regular_file(ec))
              automatic.push_back({n, *at});
          }
          for (const auto& old : backups_to_remove(automatic, config.utcOffsetMinutes))
            fs::remove(folder / store::path_from_utf8(old), ec);
        }
        return 0;
      }
      const auto size = store::write_backup(db_file, store::path_from_utf8(file));
      std::cout << "[tarvo-server] backup of " << db << " written to " << file << " (" << size << " bytes)\n";
      return 0;
    }
    // Staged in the database's own folder under a fixed name. If staging throws, the current
    // database has not been touched.
    const auto staged = db_file.parent_path() / ".tarvo-restore-cli.db";
    const auto checked = store::stage_backup(store::path_from_utf8(file), staged);
    // With no database in place there is nothing to keep or carry over, and the staged file is
    // installed directly.
    if (fs::exists(db_file)) {
      const auto now = system_clock()();
      // The tag keeps this copy out of the retention rule, so a later backup does not prune the
      // way back from a restore.
      const auto keep = store::path_from_utf8(backup_folder(config)) /
                        backup_file_name(now, config.utcOffsetMinutes, "antes-de-restaurar");
      try {
        store::write_backup(db_file, keep);
      } catch (...) {
        // A separate error code keeps a failed cleanup from replacing the original exception,
        // which is rethrown to the outer handler. The restore stops here because the old database
        // has no copy yet.
        std::error_code ec;
        fs::remove(staged, ec);
        throw;
      }
      std::cout << "[tarvo-server] the database being replaced was kept as " << store::utf8_of(keep) << "\n";
      // Must run before install_staged, while db_file is still the database being replaced.
      store::carry_over(db_file, staged);
    }
    store::install_staged(staged, db_file);
    std::cout << "[tarvo-server] restored " << file << " into " << db << " (schema version " << checked.schemaVersion
              << ", " << checked.users << " accounts, " << checked.serviceOrders << " service orders)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tarvo-server " << command << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tarvo
