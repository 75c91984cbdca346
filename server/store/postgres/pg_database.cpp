// PostgreSQL driver over libpqxx: statements are prepared once per connection.
#include <charconv>
#include <cstdio>
#include <optional>
#include <pqxx/pqxx>
#include <regex>
#include <unordered_map>

#include "store/pool.hpp"

namespace tarvo::store {
namespace {

// Type OIDs of the built-in types we turn into numbers.
constexpr pqxx::oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;

// One connection with at most one open transaction, kept in tx_. Statements sent between begin()
// and commit() or rollback() join it; outside, each call makes a short nontransaction of its own.
// Failures pass through guarded(), which turns libpqxx's exceptions into the store's and decides
// whether the connection is still usable.
class PgSession final : public SqlSession {
 public:
  explicit PgSession(const std::string& url) : conn_(url) {
    // libpqxx allows one transaction object per connection at a time, so this one must be gone
    // before run() or begin() makes the next.
    pqxx::nontransaction t(conn_);
    t.exec("SET client_min_messages TO warning");
  }

  Rows query(std::string_view sql, const Params& params) override {
    return guarded([&] { return convert(run(sql, params)); });
  }

  void query_each(std::string_view sql, const Params& params,
                  const std::function<void(const RowView&)>& each) override {
    // Only the statement is guarded. What the callback throws reaches the caller unchanged, and a
    // std::logic_error of its own does not mark the connection as broken.
    const auto result = guarded([&] { return run(sql, params); });
    for (const auto& r : result) each(ResultRow(r));
  }

  std::int64_t execute(std::string_view sql, const Params& params) override {
    return guarded([&] { return static_cast<std::int64_t>(run(sql, params).affected_rows()); });
  }

  void execute_script(std::string_view sql) override {
    guarded([&] {
      std::string text(sql);
      // Within begin() the script becomes part of that transaction and a rollback undoes it as
      // well.
      if (tx_) {
        tx_->exec(text);
      } else {
        pqxx::nontransaction t(conn_);
        t.exec(text);
      }
      return 0;
    });
  }

  void begin(bool) override {
    // Row locks taken by UPDATE … WHERE … serialise writers; no up-front lock is needed.
    guarded([&] {
      tx_.emplace(conn_);
      return 0;
    });
  }
  void commit() override {
    guarded([&] {
      // If this throws, the reset below is skipped and tx_ stays set; the Transaction guard then
      // calls rollback(), which clears it.
      tx_->commit();
      tx_.reset();
      return 0;
    });
  }
  void rollback() noexcept override {
    try {
      // An abort that fails leaves the connection in an unknown state, so it is marked broken. tx_
      // is cleared either way, or the next begin() would find a transaction still there.
      if (tx_) tx_->abort();
    } catch (...) {
      broken_ = true;
    }
    tx_.reset();
  }
  bool healthy() const override { return !broken_ && conn_.is_open(); }

 private:
  // One row of a result, read in place.
  class ResultRow final : public RowView {
   public:
    explicit ResultRow(const pqxx::row& r) : r_(r) {}
    bool is_null(std::size_t i) const override { return field(i).is_null(); }
    // Follows Row::integer(): NULL reads as 0, a float loses its fraction (2.9 gives 2), and other
    // types must be a whole number from end to end, so "12" gives 12 while "12.5" throws. A
    // boolean arrives as "t" or "f" and gives 1 or 0.
    std::int64_t integer(std::size_t i) const override {
      const auto f = field(i);
      if (f.is_null()) return 0;
      if (f.type() == kBool) return f.c_str()[0] == 't' ? 1 : 0;
      if (f.type() == kFloat4 || f.type() == kFloat8) return static_cast<std::int64_t>(f.as<double>());
      std::int64_t out = 0;
      auto [end, ec] = std::from_chars(f.c_str(), f.c_str() + f.size(), out);
      if (ec != std::errc() || end != f.c_str() + f.size())
        throw DatabaseError("column " + std::to_string(i) + " is not an integer");
      return out;
    }
    // The view points into the result that query_each() holds, so it must be copied to outlive the
    // callback.
    std::string_view text(std::size_t i) const override {
      const auto f = field(i);
      if (f.is_null()) return {};
      return {f.c_str(), f.size()};
    }

   private:
    pqxx::field field(std::size_t i) const {
      // The row's operator[] does not check its index, so it is checked here.
      if (i >= r_.size()) throw DatabaseError("no column " + std::to_string(i));
      return r_[static_cast<pqxx::row::size_type>(i)];
    }
    const pqxx::row& r_;
  };

  // Statements are cached by their exact text, so values belong in params: a value written into
  // the SQL would prepare another statement for each new value.
  pqxx::result run(std::string_view sql, const Params& params) {
    std::string key(sql);
    auto it = prepared_.find(key);
    if (it == prepared_.end()) {
      char name[32];
      // The name comes from the size before the insertion, "s0" then "s1". Entries are not
      // removed, so no name comes up twice on a connection.
      std::snprintf(name, sizeof name, "s%zu", prepared_.size());
      // Preparing comes before the map entry: if it throws, nothing is remembered and the next
      // call tries again.
      conn_.prepare(name, key);
      it = prepared_.emplace(std::move(key), std::string(name)).first;
    }
    // Values travel as text, and an empty optional becomes NULL, distinct from an empty string.
    std::vector<std::optional<std::string>> args;
    args.reserve(params.size());
    for (const auto& v : params) {
      if (std::holds_alternative<Null>(v))
        args.emplace_back(std::nullopt);
      else if (auto p = std::get_if<std::int64_t>(&v))
        args.emplace_back(std::to_string(*p));
      else if (auto d = std::get_if<double>(&v))
        args.emplace_back(pqxx::to_string(*d));
      else
        args.emplace_back(std::get<std::string>(v));
    }
    auto dyn = pqxx::prepare::make_dynamic_params(args);
    if (tx_) return tx_->exec_prepared(it->second, dyn);
    pqxx::nontransaction t(conn_);
    return t.exec_prepared(it->second, dyn);
  }

  // Types without a case here, NUMERIC among them, are kept as text; Row::integer() can still read
  // them if the text is a whole number.
  static Rows convert(const pqxx::result& r) {
    Rows rows;
    rows.reserve(r.size());
    for (const auto& row : r) {
      std::vector<SqlValue> cells;
      cells.reserve(row.size());
      for (const auto& f : row) {
        if (f.is_null()) {
          cells.emplace_back(Null{});
          continue;
        }
        switch (f.type()) {
          case kBool: cells.emplace_back(std::int64_t{f.c_str()[0] == 't' ? 1 : 0}); break;
          case kInt2:
          case kInt4:
          case kInt8: cells.emplace_back(f.as<std::int64_t>()); break;
          case kFloat4:
          case kFloat8: cells.emplace_back(f.as<double>()); break;
          default: cells.emplace_back(std::string(f.c_str(), f.size()));
        }
      }
      rows.emplace_back(std::move(cells));
    }
    return rows;
  }

  template <class F>
  auto guarded(F&& f) -> decltype(f()) {
    // The specific handlers must stay above pqxx::failure, their base class, or it would catch
    // them first. A constraint violation or conflict leaves the connection usable; a lost
    // connection or a commit of unknown outcome sets broken_, so healthy() turns false and the
    // pool drops the session on release.
    try {
      return f();
    } catch (const pqxx::unique_violation& e) {
      throw UniqueViolation(e.what());
    } catch (const pqxx::foreign_key_violation& e) {
      throw MissingReference(e.what());
    } catch (const pqxx::serialization_failure& e) {
      throw WriteConflict(e.what());
    } catch (const pqxx::deadlock_detected& e) {
      throw WriteConflict(e.what());
    } catch (const pqxx::broken_connection& e) {
      broken_ = true;
      throw DatabaseError(std::string("PostgreSQL connection lost: ") + e.what());
    } catch (const pqxx::in_doubt_error& e) {
      broken_ = true;
      throw DatabaseError(std::string("PostgreSQL: ") + e.what());
    } catch (const pqxx::failure& e) {
      throw DatabaseError(std::string("PostgreSQL: ") + e.what());
    } catch (const std::logic_error& e) {
      // pqxx reports misuse (e.g. a second transaction) this way; the session is unusable.
      broken_ = true;
      throw DatabaseError(std::string("PostgreSQL: ") + e.what());
    }
  }

  pqxx::connection conn_;
  // Declared after conn_ so that it is destroyed first: an open transaction still needs its
  // connection.
  std::optional<pqxx::work> tx_;
  std::unordered_map<std::string, std::string> prepared_;
  bool broken_ = false;
};

std::string without_password(const std::string& url) {
  // The user name and host stay readable: "app:pw@db" after the scheme becomes "app:***@db".
  static const std::regex pw(R"(^([a-z]+://[^:/@]*):[^@]*@)");
  return std::regex_replace(url, pw, "$1:***@");
}

class PgDatabase final : public PooledDatabase {
 public:
  PgDatabase(std::string url, std::size_t pool) : PooledDatabase(pool), url_(std::move(url)) {
    try {
      // This session takes one of the pool's places and waits idle for the first request.
      adopt(std::make_unique<PgSession>(url_));  // fail at start, not on the first request
    } catch (const std::exception& e) {
      throw DatabaseError("cannot connect to " + without_password(url_) + ": " + e.what());
    }
  }
  ~PgDatabase() override { close_all(); }
  Dialect dialect() const override { return Dialect::postgres; }
  std::string describe() const override { return without_password(url_); }

 protected:
  // The pool calls this without holding its mutex, so a slow connect does not stop other threads
  // from returning sessions. When it throws, the pool gives the counted place back.
  std::unique_ptr<SqlSession> connect() override {
    try {
      return std::make_unique<PgSession>(url_);
    } catch (const std::exception& e) {
      throw DatabaseError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }
  }

 private:
  std::string url_;
};

}  // namespace

// Connects once before returning, so it throws DatabaseError when the server cannot be reached. A
// pool_size of 0 is taken as 1.
std::unique_ptr<SqlDatabase> open_postgres(const std::string& url, std::size_t pool_size) {
  return std::make_unique<PgDatabase>(url, pool_size);
}

}  // namespace tarvo::store
