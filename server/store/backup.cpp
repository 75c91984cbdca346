/*
 * Turns a live database into a checked gzip file and prepares such a file to take a database's
 * place. Going out, write_backup copies the pages into a hidden temporary database, checks it,
 * compresses it into a second temporary file and renames that to its final name. Coming back, the
 * steps are separate and their order matters: stage_backup unpacks and checks, carry_over edits
 * the staged copy while the old database can still be read, and install_staged swaps the files
 * once the old one is closed. Both directions share the same database checks, and failures found
 * there surface as BackupError.
 */
#include "store/backup.hpp"

#include <cstring>
#include <map>
#include <random>
#include <sqlite3.h>
#include <vector>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "store/files.hpp"
#include "store/migrations.hpp"
#include "store/store.hpp"

namespace tarvo::store {
namespace fs = std::filesystem;
namespace {

// One SQLite connection for the backup's own work, closed on every path out.
class Db {
 public:
  Db(const fs::path& path, int flags) {
    // SQLite takes UTF-8 names on every system.
    if (sqlite3_open_v2(utf8_of(path).c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // Read before the close, because the message belongs to the connection. A failed open
      // usually still hands back a handle, and since a constructor that throws never runs its
      // destructor, it has to be closed here.
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw BackupError("Não foi possível abrir o banco de dados " + utf8_of(path) + ": " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A statement that meets another connection's lock retries for up to 10 seconds before it
    // fails as busy.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Db() { sqlite3_close_v2(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* get() const { return db_; }

  // The rows of a query as text (NULL as ""); throws with `what` on failure.
  std::vector<std::vector<std::string>> rows(const std::string& sql, const std::string& what) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw BackupError(what);
    std::vector<std::vector<std::string>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        // SQLite's text pointer lasts until the next step or the finalize, so each value is copied
        // into the row at once.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row.emplace_back(p ? p : "");
      }
      out.push_back(std::move(row));
    }
    // Finalized before rc is judged, so the throw below leaves no open statement behind. A loop
    // that ended on anything but SQLITE_DONE lost rows, and a partial answer is not returned.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw BackupError(what);
    return out;
  }
  void exec(const std::string& sql) const {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The text is allocated by SQLite: it is copied first, then released with sqlite3_free.
      const std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw BackupError("Falha no banco de dados: " + msg);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// Twelve hex digits, 48 random bits, so that two runs aiming at the same destination get different
// temporary names.
std::string random_suffix() {
  std::random_device rd;
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 12; ++i) s.push_back(digits[rd() % 16]);
  return s;
}

// A temporary file that goes away unless kept.
struct TempFile {
  fs::path path;
  bool keep = false;
  explicit TempFile(fs::path p) : path(std::move(p)) {}
  // Runs during unwinding too, so removal errors are swallowed rather than thrown. Owners declare
  // it before the Db that opens the file: the connection then closes first, which Windows needs
  // before it can delete. The tails are appended with +=, as SQLite names its side files, where /
  // would make a subfolder.
  ~TempFile() {
    if (keep) return;
    std::error_code ec;
    fs::remove(path, ec);
    for (const char* tail : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(path) += tail, ec);
  }
};

// integrity_check and foreign_key_check of a database file; the copy counts only with both.
void check_database(const Db& db) {
  const auto integrity = db.rows("PRAGMA integrity_check", "O arquivo não é um banco de dados válido.");
  // A sound file answers exactly one row, "ok"; a damaged one answers rows describing the
  // problems. The foreign-key check below works the other way: each row is a violation, so no rows
  // means it passed.
  if (integrity.size() != 1 || integrity[0].at(0) != "ok")
    throw BackupError("O arquivo está danificado (a verificação de integridade falhou).");
  const auto keys = db.rows("PRAGMA foreign_key_check", "O arquivo não é um banco de dados válido.");
  if (!keys.empty()) throw BackupError("O arquivo está danificado (há registros com referências quebradas).");
}

// The schema version of a database made by this system, checked against the migrations this
// server carries: every version it records must be one of ours, under our name.
int tarvo_schema_version(const Db& db) {
  const std::string foreign = "O arquivo não é um backup do Tarvo.";
  const auto tables =
      db.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'", foreign);
  if (tables.empty()) throw BackupError(foreign);
  const auto applied = db.rows("SELECT version, name FROM schema_migrations ORDER BY version", foreign);
  if (applied.empty()) throw BackupError(foreign);
  std::map<int, std::string> ours;
  for (const auto& m : migrations()) ours[m.version] = m.name;
  int version = 0;
  for (const auto& row : applied) {
    int v = 0;
    try {
      // A NULL version arrives as "" and makes stoi throw, which counts as a foreign file.
      v = std::stoi(row.at(0));
    } catch (...) {
      throw BackupError(foreign);
    }
    // Tested before the lookup, since a newer version is missing from our list as well and would
    // be called foreign. With migrations 1 to 5 here, a file recording 6 asks for an update, while
    // one recording 3 under another name is refused as not ours.
    if (v > latest_schema_version())
      throw BackupError("O backup é de uma versão mais nova do Tarvo (esquema " + std::to_string(v) +
                        "). Atualize o Tarvo antes de restaurá-lo.");
    auto it = ours.find(v);
    if (it == ours.end() || it->second != row.at(1)) throw BackupError(foreign);
    version = std::max(version, v);
  }
  return version;
}

void gzip_file(const fs::path& from, const fs::path& to) {
  FILE* in = open_stdio(from, "rb");
  if (!in) throw BackupError("Não foi possível ler a cópia temporária do banco de dados.");
  std::string error;
  const int fd = create_file_for_writing(to, error);
  if (fd < 0) {
    std::fclose(in);
    throw BackupError("Não foi possível gravar na pasta de backups: " + error);
  }
  // gzclose closes the descriptor it was given, so zlib gets a duplicate and fd stays open for the
  // flush afterwards.
  const int gz_fd = duplicate_descriptor(fd);
  gzFile out = gz_fd >= 0 ? gzdopen(gz_fd, "wb6") : nullptr;
  if (!out && gz_fd >= 0) close_descriptor(gz_fd);
  bool ok = out != nullptr;
  std::vector<char> buf(1 << 16);
  while (ok) {
    const auto n = std::fread(buf.data(), 1, buf.size(), in);
    if (n == 0) break;
    ok = gzwrite(out, buf.data(), static_cast<unsigned>(n)) == static_cast<int>(n);
  }
  // fread answers 0 both at the end and on an error; ferror tells a complete copy from one cut
  // short.
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  // Closing writes the last compressed data and the gzip trailer, so a full disk may show up only
  // here. It must come before the flush, which would otherwise miss those bytes.
  if (out && gzclose(out) != Z_OK) ok = false;
  // On disk before the rename that makes it count.
  if (ok && !flush_descriptor(fd)) ok = false;
  close_descriptor(fd);
  if (!ok) throw BackupError("Não foi possível gravar o backup (disco cheio ou pasta sem permissão?).");
}

}  // namespace

std::optional<DatabaseLock> DatabaseLock::take(const fs::path& db_path, bool exclusive) {
  std::error_code ec;
  if (db_path.has_parent_path() && !fs::exists(db_path.parent_path(), ec)) {
    // As the database would create it: only the owner may enter.
    fs::create_directories(db_path.parent_path(), ec);
    fs::permissions(db_path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // The lock sits on a sibling file, not on the database: install_staged renames another file over
  // the database, while the .lock file keeps its place. A folder that could not be created above
  // shows up here as a failed lock.
  auto handle = lock_file(fs::path(db_path) += ".lock", exclusive);
  if (!handle) return std::nullopt;
  return DatabaseLock(*handle);
}

DatabaseLock::~DatabaseLock() {
  // -1 marks an object whose handle was moved away, so one lock is released once.
  if (handle_ != -1) unlock_file(handle_);
}

// "sqlite:/data/a.db" gives "/data/a.db"; a URL with another scheme gives "", which callers read
// as not SQLite.
std::string sqlite_path_of(const std::string& url) { return url.rfind("sqlite:", 0) == 0 ? url.substr(7) : ""; }

std::uint64_t write_backup(const fs::path& db_path, const fs::path& dest, const BackupHooks& hooks) {
  std::error_code ec;
  const auto folder = dest.parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) {
    // The copies hold what the database holds: only the owner may enter a folder made here.
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  if (!folder.empty() && !fs::is_directory(folder))
    throw BackupError("A pasta de backups " + utf8_of(folder) + " não existe e não pôde ser criada.");
  const auto stem = utf8_of(dest.filename());
  // Both temporaries lie in the destination's own folder, so the final rename stays within one
  // file system. For "a.gz" the names look like ".a.gz.<12 hex digits>.tmp-db".
  TempFile copy(folder / path_from_utf8("." + stem + "." + random_suffix() + ".tmp-db"));
  TempFile packed(folder / path_from_utf8("." + stem + "." + random_suffix() + ".tmp-gz"));
  {
    Db source(db_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    Db target(copy.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
#ifndef _WIN32
    ::chmod(copy.path.c_str(), 0600);  // on Windows the file takes its folder's ACL
#endif
    // One step over all pages: the copy is read in a single read transaction, so it is the
    // database as of one commit however many writers run meanwhile (WAL lets them go on).
    sqlite3_backup* b = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!b) throw BackupError("Não foi possível iniciar o backup: " + std::string(sqlite3_errmsg(target.get())));
    int rc;
    do {
      // -1 asks for all remaining pages in one call. Busy and locked are passing states, retried
      // after 50 ms; any other code but OK ends the loop.
      rc = sqlite3_backup_step(b, -1);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw BackupError("O backup falhou: " + std::string(sqlite3_errstr(rc)));
    // The copy is a plain single file, whatever the source's journal.
    target.exec("PRAGMA journal_mode=DELETE");
    check_database(target);
    // Called for its throws, the version itself being unused: a copy that stage_backup would
    // refuse as foreign never becomes a backup.
    tarvo_schema_version(target);
  }
  // Both connections are closed by now, so the copy is a finished file that can be read as plain
  // bytes.
  if (hooks.afterCopy) hooks.afterCopy();
  gzip_file(copy.path, packed.path);
  replace_file(packed.path, dest, ec);
  if (ec) throw BackupError("Não foi possível gravar o backup: " + ec.message());
  // The rename has used up this name. The uncompressed copy keeps its flag unset and is deleted on
  // return.
  packed.keep = true;
  return fs::file_size(dest);
}

CheckedBackup stage_backup(const fs::path& file, const fs::path& staged, std::uint64_t max_bytes) {
  TempFile out(staged);
  {
    std::string error;
    bool not_a_file = false;
    const int fd = open_file_for_reading(file, not_a_file, error);
    // Comes before the fd test, because a folder also answers -1 and would get the general
    // message.
    if (not_a_file) throw BackupError("O backup escolhido não é um arquivo.");
    if (fd < 0) throw BackupError("Não foi possível abrir o arquivo de backup: " + error);
    // gzread passes a file that is not gzip through as it is: a plain database file is taken too.
    gzFile in = gzdopen(fd, "rb");
    if (!in) {
      close_descriptor(fd);
      throw BackupError("Não foi possível abrir o arquivo de backup.");
    }
    const int wfd = create_file_for_writing(staged, error);
    if (wfd < 0) {
      gzclose(in);
      throw BackupError("Não foi possível preparar a restauração: " + error);
    }
    std::vector<char> buf(1 << 16);
    std::uint64_t total = 0;
    bool ok = true, too_big = false;
    for (;;) {
      const int n = gzread(in, buf.data(), static_cast<unsigned>(buf.size()));
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
      // Counts decompressed bytes and is tested before the write, so a small file that expands
      // enormously never puts more than max_bytes on disk. A total exactly at the limit passes.
      if (total > max_bytes) {
        too_big = true;
        break;
      }
      if (!write_descriptor(wfd, buf.data(), static_cast<std::size_t>(n))) {
        close_descriptor(wfd);
        gzclose(in);
        throw BackupError("Não foi possível preparar a restauração (disco cheio?).");
      }
    }
    // A gzip stream cut short reads as an early end: gzclose_r reports it.
    const int closed = gzclose_r(in);
    const bool synced = flush_descriptor(wfd);
    close_descriptor(wfd);
    // Both files are closed before any of these throws. The size comes first, as that loop stopped
    // early by choice and says nothing about damage.
    if (too_big) throw BackupError("O arquivo de backup é grande demais.");
    if (!ok || closed != Z_OK) throw BackupError("O arquivo de backup está incompleto ou danificado.");
    if (!synced) throw BackupError("Não foi possível preparar a restauração (disco cheio?).");
    if (total < 100) throw BackupError("O arquivo não é um backup do Tarvo.");
  }
  {
    char head[16] = {};
    FILE* f = open_stdio(staged, "rb");
    const bool read = f && std::fread(head, 1, sizeof head, f) == sizeof head;
    if (f) std::fclose(f);
    // The 15 letters plus the literal's closing zero make the 16 bytes that open a SQLite file. As
    // zlib passes plain files through, any kind of file can get this far.
    if (!read || std::memcmp(head, "SQLite format 3", 16) != 0)
      throw BackupError("O arquivo não é um backup do Tarvo.");
  }
  CheckedBackup result;
  {
    // Opened writable so that a copy in WAL mode can be read, then set to a single file.
    Db db(staged, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    try {
      db.exec("PRAGMA journal_mode=DELETE");
    } catch (const BackupError&) {
      throw BackupError("O arquivo de backup está danificado.");
    }
    check_database(db);
    result.schemaVersion = tarvo_schema_version(db);
    // A missing table makes the query fail, so a file without users or service_orders is refused
    // here too.
    const auto count = [&](const char* sql) {
      auto rows = db.rows(sql, "O arquivo não é um backup do Tarvo.");
      return rows.empty() ? 0 : std::stoll(rows[0].at(0));
    };
    result.users = count("SELECT COUNT(*) FROM users");
    result.serviceOrders = count("SELECT COUNT(*) FROM service_orders");
  }
  // Set last, after the connection has closed: until this point any throw deletes the staged file,
  // from here on it belongs to the caller.
  out.keep = true;
  return result;
}

void carry_over(const fs::path& old_db, const fs::path& staged) {
  Db db(staged, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  std::error_code ec;
  const bool had_old = fs::exists(old_db, ec);
  if (had_old) {
    const std::string attach = "ATTACH DATABASE '" + [&] {
      std::string p = utf8_of(old_db), q;
      // Quotes are doubled for the SQL literal: /d/O'Neil.db becomes '/d/O''Neil.db'.
      for (char c : p) q += c == '\'' ? std::string("''") : std::string(1, c);
      return q;
    }() + "' AS old";
    db.exec(attach);
  }
  // The changes land together or not at all: if one throws, closing the connection rolls the rest
  // back.
  db.exec("BEGIN IMMEDIATE");
  if (had_old) {
    // With list_version 7 in the backup and 12 in the old database the result is 13, and the same
    // with the two swapped. An account the old database lacks counts as 0 there, so its own value
    // just rises by one.
    db.exec(
        "UPDATE main.users SET "
        "list_version = MAX(list_version, COALESCE((SELECT o.list_version FROM old.users o WHERE o.id = users.id), 0)) "
        "+ 1, session_generation = MAX(session_generation, COALESCE((SELECT o.session_generation FROM old.users o "
        "WHERE o.id = users.id), 0)) + 1");
    // When the old database has no such row, nothing is selected and the staged copy's secret
    // stays.
    db.exec(
        "INSERT INTO main.server_state (name, value) SELECT name, value FROM old.server_state "
        "WHERE name = 'token_secret' ON CONFLICT (name) DO UPDATE SET value = excluded.value");
  } else {
    db.exec("UPDATE main.users SET list_version = list_version + 1, session_generation = session_generation + 1");
  }
  // COALESCE keeps the time of tokens already revoked; the others get the present time in Unix
  // seconds.
  db.exec("UPDATE main.refresh_tokens SET revoked_at = COALESCE(revoked_at, strftime('%s','now'))");
  db.exec("COMMIT");
  // SQLite refuses to detach inside a transaction, so this follows the COMMIT.
  if (had_old) db.exec("DETACH DATABASE old");
}

void install_staged(const fs::path& staged, const fs::path& db_path) {
  std::error_code ec;
  // A WAL left beside the new file would be replayed into it.
  for (const char* tail : {"-wal", "-shm", "-journal"}) fs::remove(fs::path(db_path) += tail, ec);
  replace_file(staged, db_path, ec);
  if (ec) throw BackupError("Não foi possível colocar o backup no lugar do banco de dados: " + ec.message());
}

}  // namespace tarvo::store
