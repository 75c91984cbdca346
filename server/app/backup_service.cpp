/*
 * Takes, lists, prunes and restores compressed copies of a SQLite database file. The folder itself
 * is the record of which copies exist: time and kind are read back from the file names. Requests
 * and the daily thread share mutex_, which the methods ending in _locked expect to be held
 * already. Copies go through take_locked, which also notes or clears the last failure; untagged
 * ones are followed by pruning. A restore stages and checks the chosen file before the database is
 * touched, then swaps it in inside without_connections. With an empty database path, status
 * reports backups as unavailable and the other operations refuse or do nothing.
 */
#include "app/backup_service.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>

#include "app/private_file.hpp"
#include "domain/backup_retention.hpp"
#include "domain/errors.hpp"
#include "store/backup.hpp"
#include "store/files.hpp"

namespace tarvo {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kDay = 24 * 3600;

Refusal backup_refused(const std::string& message) { return {RefusalKind::invalid, "backup_failed", message}; }

// The time in an automatic or tagged copy's name ("tarvo-YYYY-MM-DD-HHMMSS[-tag].db.gz").
std::optional<std::int64_t> taken_at(const std::string& name, int offset) {
  // 29 is the length of an untagged name: 6 for "tarvo-", 17 for the date and time, 6 for
  // ".db.gz". A tag therefore starts at index 23, with its dash.
  if (name.size() < 29 || name.rfind("tarvo-", 0) != 0 || name.size() > 200) return std::nullopt;
  if (name.compare(name.size() - 6, 6, ".db.gz") != 0) return std::nullopt;
  if (name.size() > 29 && name[23] != '-') return std::nullopt;
  // The tag is cut out before parsing, so tagged and untagged copies of the same second give the
  // same time.
  return backup_time_of(name.substr(0, 23) + ".db.gz", offset);
}

std::string random_hex() {
  std::random_device rd;
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 12; ++i) s.push_back(digits[rd() % 16]);
  return s;
}

}  // namespace

std::string chosen_backup_folder(const std::string& choice_file, const std::string& fallback) {
  // Only the first line counts, which is why set_folder refuses line breaks. A missing file, an
  // empty line or a relative path gives the fallback.
  if (choice_file.empty()) return fallback;
  std::ifstream in(utf8_path(choice_file));
  std::string line;
  if (in && std::getline(in, line) && !line.empty() && utf8_path(line).is_absolute()) return line;
  return fallback;
}

BackupService::BackupService(store::Store& store, BackupOptions options, Clock clock)
    : store_(store), options_(std::move(options)), clock_(std::move(clock)) {
  if (options_.failureFile.empty()) return;
  // A failure noted by an earlier run; anything unreadable or out of shape is dropped rather than
  // shown (a small file of our own, but still read as untrusted).
  std::error_code ec;
  // A missing note also ends here, since file_size then sets ec.
  if (fs::file_size(options_.failureFile, ec) > 16 * 1024 || ec) return;
  std::ifstream in(options_.failureFile, std::ios::binary);
  // With false as the last argument a parse error gives a discarded value instead of an exception,
  // and is_object() then turns it away.
  const auto kept = nlohmann::json::parse(in, nullptr, false);
  if (!kept.is_object() || !kept.contains("at") || !kept["at"].is_number_integer() || !kept.contains("reason") ||
      !kept["reason"].is_string())
    return;
  lastFailureAt_ = kept["at"].get<std::int64_t>();
  lastFailure_ = kept["reason"].get<std::string>().substr(0, 2000);
}

// Memory is updated first, so when the note cannot be written the failure is still reported until
// the server stops.
void BackupService::note_failure_locked(std::int64_t at, const std::string& why) {
  lastFailureAt_ = at;
  lastFailure_ = why;
  if (options_.failureFile.empty()) return;
  // Written whole under a temporary name and renamed, so a crash leaves the old note or the new.
  const auto temp = options_.failureFile + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc | std::ios::binary);
    out << nlohmann::json{{"at", at}, {"reason", why}}.dump();
    if (!out.flush()) return;
  }
  std::error_code ec;
  fs::rename(temp, options_.failureFile, ec);
  if (ec) fs::remove(temp, ec);
}

void BackupService::clear_failure_locked() {
  lastFailureAt_.reset();
  lastFailure_.clear();
  std::error_code ec;
  if (!options_.failureFile.empty()) fs::remove(options_.failureFile, ec);
}

// The thread must be joined before the members it uses go away; destroying a joinable std::thread
// would end the process.
BackupService::~BackupService() { stop(); }

void BackupService::require_sqlite() const {
  if (options_.databasePath.empty())
    throw Refusal(RefusalKind::conflict, "backups_not_here",
                  "Este servidor usa PostgreSQL: os backups são feitos com o pg_dump pelo administrador do servidor.");
}

std::vector<BackupFile> BackupService::list_locked() const {
  std::vector<BackupFile> out;
  std::error_code ec;
  for (fs::directory_iterator it(utf8_path(options_.folder), ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = store::utf8_of(it->path().filename());
    const auto at = taken_at(name, options_.utcOffsetMinutes);
    if (!at || !it->is_regular_file(ec)) continue;
    BackupFile f;
    f.name = name;
    f.takenAt = *at;
    f.size = it->file_size(ec);
    f.automatic = name.size() == 29;
    out.push_back(std::move(f));
  }
  // Newest first; status and daily_loop rely on this by stopping at their first match. Within one
  // second the names decide: "...-120000.db.gz" comes before "...-120000-tag.db.gz", because '.'
  // sorts after '-'.
  std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) {
    return a.takenAt != b.takenAt ? a.takenAt > b.takenAt : a.name > b.name;
  });
  return out;
}

// Waits while a copy or a restore is running, as both hold mutex_ throughout.
BackupStatus BackupService::status() const {
  std::lock_guard lock(mutex_);
  BackupStatus s;
  s.available = !options_.databasePath.empty();
  s.folder = options_.folder;
  s.folderChangeable = s.available && !options_.choiceFile.empty();
  s.restoreAllowed = s.available && options_.restoreAllowed;
  if (!s.available) return s;
  s.copies = list_locked();
  // A copy is good once it is there: it is renamed into the folder only after its checks.
  for (const auto& c : s.copies)
    if (c.name.find("-antes-de-restaurar") == std::string::npos) {
      // Copies made by a restore hold the database that was replaced, so they do not count as the
      // last good one.
      s.lastGood = c;
      break;
    }
  // A good copy taken since the failure (from the command line, before an update) answers it.
  if (lastFailureAt_ && !(s.lastGood && s.lastGood->takenAt > *lastFailureAt_)) {
    // The failure is only left out of this answer, not erased; clear_failure_locked does that
    // after the next copy taken here.
    s.lastFailureAt = lastFailureAt_;
    s.lastFailure = lastFailure_;
  }
  return s;
}

BackupFile BackupService::take_locked(const std::string& tag) {
  // Read once, before copying: the name, takenAt and a noted failure all carry the time the copy
  // began.
  const auto now = clock_();
  const auto name = backup_file_name(now, options_.utcOffsetMinutes, tag);
  store::BackupHooks hooks;
  if (options_.pauseAfterCopy.count() > 0)
    hooks.afterCopy = [pause = options_.pauseAfterCopy] { std::this_thread::sleep_for(pause); };
  try {
    BackupFile f;
    f.name = name;
    f.takenAt = now;
    f.size = store::write_backup(utf8_path(options_.databasePath), utf8_path(options_.folder) / utf8_path(name), hooks);
    f.automatic = tag.empty();
    clear_failure_locked();
    return f;
  } catch (const std::exception& e) {
    note_failure_locked(now, e.what());
    std::cerr << "[backup] " << e.what() << std::endl;
    throw backup_refused(std::string("O backup falhou: ") + e.what());
  }
}

// Only untagged copies are offered to the retention rule, so a safety copy is not removed here. A
// file that cannot be deleted stays listed and is considered again next time.
void BackupService::prune_locked() {
  std::vector<BackupCopy> automatic;
  for (const auto& f : list_locked())
    if (f.automatic) automatic.push_back({f.name, f.takenAt});
  for (const auto& name : backups_to_remove(automatic, options_.utcOffsetMinutes)) {
    std::error_code ec;
    fs::remove(utf8_path(options_.folder) / utf8_path(name), ec);
  }
}

BackupFile BackupService::take_now() {
  require_sqlite();
  std::lock_guard lock(mutex_);
  // An empty tag makes this an automatic copy, subject to pruning and counted by the daily check.
  // A failure throws before pruning, so no old copy is lost without a new one.
  auto f = take_locked("");
  prune_locked();
  return f;
}

void BackupService::set_folder(const std::string& folder) {
  require_sqlite();
  if (options_.choiceFile.empty())
    throw Refusal(RefusalKind::forbidden, "folder_fixed",
                  "A pasta de backups deste servidor é definida na sua configuração e não pode ser mudada aqui.");
  if (folder.empty() || folder.size() > 1024 || folder.find('\n') != std::string::npos ||
      folder.find('\r') != std::string::npos || !utf8_path(folder).is_absolute())
    throw invalid("Informe o caminho completo de uma pasta.", {{"folder", "Informe o caminho completo de uma pasta."}});
  std::error_code ec;
  // The error is not looked at here: the directory check that follows decides, and it also accepts
  // a folder that already existed.
  fs::create_directories(utf8_path(folder), ec);
  if (!fs::is_directory(utf8_path(folder), ec))
    throw invalid("A pasta não existe e não pôde ser criada.", {{"folder", "A pasta não pôde ser criada."}});
  // Proved writable by writing, as the copies will be.
  const auto probe = utf8_path(folder) / (".tarvo-probe-" + random_hex());
  {
    std::ofstream out(probe);
    out << "ok";
    if (!out.flush())
      throw invalid("Não é possível gravar nessa pasta.", {{"folder", "Não é possível gravar nessa pasta."}});
  }
  fs::remove(probe, ec);
  std::lock_guard lock(mutex_);
  const auto temp = options_.choiceFile + ".tmp";
  {
    fs::create_directories(utf8_path(options_.choiceFile).parent_path(), ec);
    std::ofstream out(utf8_path(temp), std::ios::trunc);
    out << folder << "\n";
    if (!out.flush()) throw internal_error();
  }
  store::replace_file(utf8_path(temp), utf8_path(options_.choiceFile), ec);
  if (ec) throw internal_error();
  // Changed last, so a failed write of the choice file leaves the running server on its old
  // folder. Copies already there are not moved, and list_locked no longer sees them.
  options_.folder = folder;
}

// A non-empty name wins and path is then ignored.
RestoreResult BackupService::restore(const std::string& name, const std::string& path) {
  require_sqlite();
  if (!options_.restoreAllowed)
    throw Refusal(RefusalKind::forbidden, "restore_not_here",
                  "Este servidor atende outros computadores: a restauração é feita no próprio servidor, com "
                  "tarvo-server restore.");
  std::lock_guard lock(mutex_);
  fs::path source;
  if (!name.empty()) {
    // The name must equal a listed file name exactly before it is joined to the folder, so one
    // containing a path finds no match.
    const auto copies = list_locked();
    const bool listed = std::any_of(copies.begin(), copies.end(), [&](const BackupFile& f) { return f.name == name; });
    if (!listed) throw not_found("Backup não encontrado na pasta de backups.");
    source = utf8_path(options_.folder) / utf8_path(name);
  } else {
    if (path.empty() || path.size() > 4096 || !utf8_path(path).is_absolute())
      throw invalid("Escolha um arquivo de backup.", {{"path", "Informe o caminho completo do arquivo."}});
    source = utf8_path(path);
  }
  const fs::path db = utf8_path(options_.databasePath);
  // Placed beside the database, so that putting it in place need not cross file systems.
  const auto staged = db.parent_path() / (".tarvo-restore-" + random_hex() + ".db");
  RestoreResult result;
  try {
    const auto checked = store::stage_backup(source, staged);
    result.schemaVersion = checked.schemaVersion;
    result.users = checked.users;
    result.serviceOrders = checked.serviceOrders;
  } catch (const store::BackupError& e) {
    throw backup_refused(std::string("Backup recusado: ") + e.what() + " Nada foi alterado.");
  }
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } cleanup{staged};
  try {
    // mutex_ is already held, hence take_locked: take_now would lock it a second time. If the
    // safety copy fails, its exception skips the steps after it and the database is not replaced.
    store_.database().without_connections([&] {
      // The database being replaced is kept as a copy of its own, taken with no writer left.
      result.safetyCopy = take_locked("antes-de-restaurar").name;
      // Works on the staged file while the old database is still in its place, so it has to run
      // before install_staged.
      store::carry_over(db, staged);
      store::install_staged(staged, db);
      // Sessions and records kept in memory belong to the replaced database.
      if (restored_) restored_();
    });
  } catch (const store::BackupError& e) {
    throw backup_refused(std::string("A restauração falhou: ") + e.what());
  }
  return result;
}

// Does nothing while the thread is already running. The cleanup comes before the thread starts, so
// it cannot delete a half the daily loop is writing.
void BackupService::start_daily() {
  if (options_.databasePath.empty() || daily_.joinable()) return;
  // Halves of copies cut short by a crash: the lock on the database says none is being written.
  std::error_code ec;
  for (fs::directory_iterator it(utf8_path(options_.folder), ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = store::utf8_of(it->path().filename());
    // The copy, its journal and the compressed half: ".tarvo-NAME.RANDOM.tmp-db[-journal]", ".tmp-gz".
    if (name.rfind(".tarvo-", 0) == 0 &&
        (name.find(".tmp-db") != std::string::npos || name.find(".tmp-gz") != std::string::npos))
      fs::remove(it->path(), ec);
  }
  daily_ = std::thread([this] { daily_loop(); });
}

// The flag is set under stopMutex_ so the loop cannot miss it between testing it and going to
// sleep. The join waits for a copy in progress to finish. A second call finds nothing to join.
void BackupService::stop() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  if (daily_.joinable()) daily_.join();
}

void BackupService::daily_loop() {
  for (;;) {
    try {
      std::lock_guard lock(mutex_);
      std::optional<std::int64_t> newest;
      for (const auto& f : list_locked())
        if (f.automatic) {
          newest = f.takenAt;
          break;
        }
      // A copy 86399 seconds old is not yet due; with the default interval of 600 seconds the next
      // look takes it. After a failure the newest copy is unchanged, so each look tries again.
      if (!newest || clock_() - *newest >= kDay) {
        take_locked("");
        prune_locked();
      }
    } catch (const std::exception&) {
      // Kept as the last failure; the next look tries again.
    }
    // mutex_ was released at the end of the try block, so requests are not held up during the
    // wait.
    std::unique_lock lock(stopMutex_);
    if (stopCv_.wait_for(lock, options_.checkEvery, [&] { return stopping_; })) return;
  }
}

}  // namespace tarvo
