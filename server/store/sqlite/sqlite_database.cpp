// SQLite driver: one connection per pooled session, statements prepared once per connection.
#include <charconv>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unordered_map>

#include "store/files.hpp"
#include "store/pool.hpp"

namespace tarvo::store {
namespace {

// "$12" → "?12" outside quoted text, so repositories share one SQL text for both drivers.
std::string to_sqlite_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  // Holds the quote character that opened the current literal, or 0 outside one. A doubled quote
  // closes and reopens it, so `'it''s $1' = $2` becomes `'it''s $1' = ?2`.
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '$') {
      c = '?';
    }
    out.push_back(c);
  }
  return out;
}

class SqliteSession final : public SqlSession {
 public:
  SqliteSession(const std::string& path, bool first) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // A failed open normally still yields a handle, which holds the message and must be closed;
      // it is null only when memory ran out.
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseError("cannot open SQLite database " + path + ": " + msg);
    }
    // Without extended codes a step reports only the general constraint error, and fail() could
    // not tell a duplicate from a missing reference.
    sqlite3_extended_result_codes(db_, 1);
    // Readers and the single writer wait for each other instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    if (first) execute_script("PRAGMA journal_mode=WAL;");
    execute_script("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }

  ~SqliteSession() override {
    // Statements go before the connection: sqlite3_close_v2 keeps a connection alive while any of
    // its statements is unfinalized.
    for (auto& [_, st] : statements_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
  }

  Rows query(std::string_view sql, const Params& params) override {
    Statement st(*this, sql, params);
    Rows rows;
    for (;;) {
      int rc = sqlite3_step(st.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc);
      const int n = sqlite3_column_count(st.get());
      std::vector<SqlValue> cells;
      cells.reserve(n);
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(st.get(), i)) {
          case SQLITE_NULL: cells.emplace_back(Null{}); break;
          case SQLITE_INTEGER: cells.emplace_back(std::int64_t{sqlite3_column_int64(st.get(), i)}); break;
          case SQLITE_FLOAT: cells.emplace_back(sqlite3_column_double(st.get(), i)); break;
          default: {
            // Blobs come here too. The text is fetched before its byte count, since fetching may
            // convert the value, and the explicit length keeps embedded NULs.
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), i));
            cells.emplace_back(std::string(p ? p : "", sqlite3_column_bytes(st.get(), i)));
          }
        }
      }
      rows.emplace_back(std::move(cells));
    }
    return rows;
  }

  void query_each(std::string_view sql, const Params& params,
                  const std::function<void(const RowView&)>& each) override {
    // `each` must not run the same SQL text on this session: both runs would share one cached
    // statement and disturb each other's position and bindings.
    Statement st(*this, sql, params);
    const StatementRow row(st.get());
    for (;;) {
      int rc = sqlite3_step(st.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc);
      // Drops the number texts made for the previous row. Views handed out by text() therefore
      // last only for one call of `each`.
      row.clear();
      each(row);
    }
  }

  std::int64_t execute(std::string_view sql, const Params& params) override {
    Statement st(*this, sql, params);
    int rc;
    // Steps past any rows, such as those of a RETURNING clause, because the statement has finished
    // only at SQLITE_DONE.
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE, so it means nothing after
    // other kinds of statement.
    return sqlite3_changes64(db_);
  }

  // Runs several statements in one go, uncached and without parameters or placeholder translation.
  // Any failure is thrown as a plain DatabaseError, constraint failures included.
  void execute_script(std::string_view sql) override {
    char* err = nullptr;
    std::string text(sql);
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      throw DatabaseError("SQLite: " + msg);
    }
  }

  // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A plain BEGIN
  // that reads and then writes can fail at once if another writer committed in between.
  void begin(bool write) override { execute_script(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  void commit() override { execute_script("COMMIT"); }
  void rollback() noexcept override {
    // SQLite ends the transaction itself on some errors; autocommit is then back on and there is
    // nothing left to roll back.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  // The current row of a stepping statement, read in place.
  class StatementRow final : public RowView {
   public:
    explicit StatementRow(sqlite3_stmt* st) : st_(st), numbers_(sqlite3_column_count(st)) {}
    void clear() const {
      for (auto& n : numbers_) n.clear();
    }
    bool is_null(std::size_t i) const override { return type(i) == SQLITE_NULL; }
    // NULL reads as 0, so callers that care ask is_null() first. Floats lose their fraction: 2.9
    // gives 2 and -2.9 gives -2.
    std::int64_t integer(std::size_t i) const override {
      switch (type(i)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(st_, static_cast<int>(i));
        case SQLITE_FLOAT: return static_cast<std::int64_t>(sqlite3_column_double(st_, static_cast<int>(i)));
        case SQLITE_NULL: return 0;
        default: {
          const auto t = text(i);
          std::int64_t out = 0;
          auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
          // The whole text must be a number: "42" gives 42, while "42x" and empty text throw.
          if (ec != std::errc() || end != t.data() + t.size())
            throw DatabaseError("column " + std::to_string(i) + " is not an integer");
          return out;
        }
      }
    }
    std::string_view text(std::size_t i) const override {
      const int c = static_cast<int>(i);
      switch (type(i)) {
        case SQLITE_NULL: return {};
        // The assignment yields the string stored in numbers_, so the returned view points at that
        // slot and not at a temporary.
        case SQLITE_INTEGER: return numbers_.at(i) = std::to_string(sqlite3_column_int64(st_, c));
        // std::to_string writes six decimals, so 0.5 reads as "0.500000".
        case SQLITE_FLOAT: return numbers_.at(i) = std::to_string(sqlite3_column_double(st_, c));
        default: {
          auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
          return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, c))};
        }
      }
    }

   private:
    int type(std::size_t i) const {
      if (i >= numbers_.size()) throw DatabaseError("no column " + std::to_string(i));
      return sqlite3_column_type(st_, static_cast<int>(i));
    }
    sqlite3_stmt* st_;
    mutable std::vector<std::string> numbers_;
  };

  // A cached prepared statement, bound for one run and reset afterwards.
  class Statement {
   public:
    Statement(SqliteSession& s, std::string_view sql, const Params& params) : s_(s) {
      // The cache is keyed by the SQL as the caller wrote it and keeps every distinct text until
      // the session ends, so varying values belong in params.
      auto key = std::string(sql);
      auto it = s.statements_.find(key);
      if (it == s.statements_.end()) {
        auto text = to_sqlite_placeholders(sql);
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v3(s.db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                                    nullptr);
        if (rc != SQLITE_OK) s.fail(rc);
        it = s.statements_.emplace(std::move(key), raw).first;
      }
      st_ = it->second;
      // SQLite numbers parameters from 1: params[0] fills ?1.
      for (std::size_t i = 0; i < params.size(); ++i) bind(static_cast<int>(i + 1), params[i]);
    }
    ~Statement() {
      // Resetting ends the statement's read and readies it for the next run, but keeps the bound
      // values; those are cleared separately so none carries over.
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
    sqlite3_stmt* get() const { return st_; }

   private:
    void bind(int i, const SqlValue& v) {
      int rc = SQLITE_OK;
      if (std::holds_alternative<Null>(v))
        rc = sqlite3_bind_null(st_, i);
      else if (auto p = std::get_if<std::int64_t>(&v))
        rc = sqlite3_bind_int64(st_, i, *p);
      else if (auto d = std::get_if<double>(&v))
        rc = sqlite3_bind_double(st_, i, *d);
      else {
        const auto& t = std::get<std::string>(v);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on the
        // caller's string staying alive.
        rc = sqlite3_bind_text64(st_, i, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) s_.fail(rc);
    }
    SqliteSession& s_;
    sqlite3_stmt* st_ = nullptr;
  };

  [[noreturn]] void fail(int rc) {
    // The message is copied first, because it belongs to the connection and resetting the
    // statement during unwinding may replace it.
    std::string msg = sqlite3_errmsg(db_);
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) throw UniqueViolation(msg);
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) throw MissingReference(msg);
    throw DatabaseError("SQLite: " + msg);
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class SqliteDatabase final : public PooledDatabase {
 public:
  SqliteDatabase(std::string path, std::size_t pool) : PooledDatabase(pool), path_(std::move(path)) {
    namespace fs = std::filesystem;
    const fs::path p = path_from_utf8(path_);
    if (p.has_parent_path() && !fs::exists(p.parent_path())) {
      fs::create_directories(p.parent_path());
      // Applies only to a directory created here; the mode of one that already exists is left
      // alone.
      fs::permissions(p.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    }
    // Must be asked before the first session opens, since opening creates a missing file.
    const bool created = !fs::exists(p);
    // The first connection switches the file to WAL; keep it pooled.
    adopt(std::make_unique<SqliteSession>(path_, true));
    // Password hashes and tokens live here: only the owner may read the file.
    if (created) ::chmod(path_.c_str(), 0600);
  }
  ~SqliteDatabase() override { close_all(); }

  Dialect dialect() const override { return Dialect::sqlite; }
  std::string describe() const override { return "sqlite:" + path_; }

 protected:
  std::unique_ptr<SqlSession> connect() override { return std::make_unique<SqliteSession>(path_, false); }
  // A file put in place while closed (a restore) is switched to WAL like a new one.
  void reopened() override { adopt(std::make_unique<SqliteSession>(path_, true)); }

 private:
  std::string path_;
};

}  // namespace

// The first connection is opened during construction, so a path that cannot be opened throws
// DatabaseError here and not at the first query.
std::unique_ptr<SqlDatabase> open_sqlite(const std::string& path, std::size_t pool_size) {
  return std::make_unique<SqliteDatabase>(path, pool_size);
}

}  // namespace tarvo::store
