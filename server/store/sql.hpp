#pragma once
// A thin SQL layer that both database drivers implement. Repositories are written once
// against it; SQL uses $1, $2… placeholders (rewritten to ?1, ?2… for SQLite).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo::store {

struct Null {};
using SqlValue = std::variant<Null, std::int64_t, double, std::string>;
using Params = std::vector<SqlValue>;

class Row {
 public:
  explicit Row(std::vector<SqlValue> cells) : cells_(std::move(cells)) {}
  bool is_null(std::size_t i) const { return std::holds_alternative<Null>(cells_.at(i)); }
  std::int64_t integer(std::size_t i) const;
  std::string text(std::size_t i) const;  // NULL reads as ""
  const SqlValue& cell(std::size_t i) const { return cells_.at(i); }
  std::size_t size() const { return cells_.size(); }

 private:
  std::vector<SqlValue> cells_;
};
using Rows = std::vector<Row>;

// A row of a result being read, valid only inside the callback that receives it. Reading
// through it spares a large result the copy into Rows.
class RowView {
 public:
  virtual ~RowView() = default;
  virtual bool is_null(std::size_t i) const = 0;
  virtual std::int64_t integer(std::size_t i) const = 0;
  virtual std::string_view text(std::size_t i) const = 0;  // NULL reads as ""
};

// Raised for a violated UNIQUE constraint, so callers can answer "already exists".
struct UniqueViolation : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Raised for a row that names another that is not there (a foreign key), e.g. an order whose
// typology was removed meanwhile.
struct MissingReference : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A transaction the database gave up because of another running at the same time (PostgreSQL's
// serialization failures and deadlocks): nothing of it was kept, and running it again as a
// whole may well succeed.
struct WriteConflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Any other database failure.
struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Dialect { sqlite, postgres };

// One pooled connection, used by one thread at a time.
class SqlSession {
 public:
  virtual ~SqlSession() = default;
  virtual Rows query(std::string_view sql, const Params& params = {}) = 0;
  // Calls `each` for every row of the result, in order.
  virtual void query_each(std::string_view sql, const Params& params, const std::function<void(const RowView&)>& each);
  // Runs a statement and answers the number of rows it changed.
  virtual std::int64_t execute(std::string_view sql, const Params& params = {}) = 0;
  // Runs several statements without parameters (migrations).
  virtual void execute_script(std::string_view sql) = 0;
  // A write transaction takes the write lock up front (SQLite: BEGIN IMMEDIATE), so it
  // never fails half-way with "database is locked".
  virtual void begin(bool write) = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // False once the connection is known to be broken; the pool then drops it.
  virtual bool healthy() const { return true; }
};

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  virtual Dialect dialect() const = 0;
  virtual std::string describe() const = 0;  // for the start-up line, without passwords

  class Lease {
   public:
    Lease(SqlDatabase& db, std::unique_ptr<SqlSession> s) : db_(&db), s_(std::move(s)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (s_) db_->release(std::move(s_));
    }
    SqlSession* operator->() { return s_.get(); }
    SqlSession& operator*() { return *s_; }

   private:
    SqlDatabase* db_;
    std::unique_ptr<SqlSession> s_;
  };
  Lease session() { return Lease(*this, acquire()); }

  // Runs `fn` while the database has no open connection: waits for those in use to come back,
  // closes them all and holds off new ones until `fn` returns or throws (a restore swaps the
  // file meanwhile).
  virtual void without_connections(const std::function<void()>& fn) = 0;

 protected:
  virtual std::unique_ptr<SqlSession> acquire() = 0;
  virtual void release(std::unique_ptr<SqlSession> s) = 0;
};

// Transaction guard: rolls back unless committed.
class Transaction {
 public:
  Transaction(SqlSession& s, bool write) : s_(s) { s_.begin(write); }
  ~Transaction() {
    if (!done_) s_.rollback();
  }
  void commit() {
    s_.commit();
    done_ = true;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  SqlSession& s_;
  bool done_ = false;
};

std::unique_ptr<SqlDatabase> open_sqlite(const std::string& path, std::size_t pool_size);
std::unique_ptr<SqlDatabase> open_postgres(const std::string& url, std::size_t pool_size);

}  // namespace tarvo::store
