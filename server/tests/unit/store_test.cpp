// The SQLite driver's settings and the connection pool's order of service.
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "store/pool.hpp"
#include "store/sql.hpp"

namespace tarvo::store {
namespace {

TEST(Sqlite, RunsInWalWithNormalSyncAndForeignKeys) {
  // The process id keeps test processes running at the same time out of each other's folder. The
  // removal that follows clears what an aborted run with the same id left behind.
  const auto dir = std::filesystem::temp_directory_path() / ("tarvo-sqlite-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    // Nothing here creates the folder "sub", so opening has to do it. The inner block closes the
    // session and the database before the folder is deleted.
    auto db = open_sqlite((dir / "sub" / "t.db").string(), 2);
    auto s = db->session();
    EXPECT_EQ(s->query("PRAGMA journal_mode").at(0).text(0), "wal");
    EXPECT_EQ(s->query("PRAGMA synchronous").at(0).integer(0), 1);  // NORMAL
    EXPECT_EQ(s->query("PRAGMA foreign_keys").at(0).integer(0), 1);
    // In milliseconds: a statement that meets a lock waits up to 5 seconds before it fails.
    EXPECT_EQ(s->query("PRAGMA busy_timeout").at(0).integer(0), 5000);
    // $N placeholders are rewritten, but not inside quoted text.
    auto row = s->query("SELECT '$1', $2, $1", {std::string("a"), std::int64_t{7}}).at(0);
    EXPECT_EQ(row.text(0), "$1");
    // $2 stands before $1 in the query, so this shows that values are bound by number and not by
    // place.
    EXPECT_EQ(row.integer(1), 7);
    EXPECT_EQ(row.text(2), "a");
    s->execute_script("CREATE TABLE t (k TEXT UNIQUE)");
    s->execute("INSERT INTO t VALUES ($1)", {std::string("x")});
    // A duplicate key has its own exception type, so callers can tell it from other database
    // errors.
    EXPECT_THROW(s->execute("INSERT INTO t VALUES ($1)", {std::string("x")}), UniqueViolation);
    {
      Transaction tx(*s, true);
      s->execute("INSERT INTO t VALUES ($1)", {std::string("y")});
    }  // not committed: rolled back
    EXPECT_EQ(s->query("SELECT COUNT(*) FROM t").at(0).integer(0), 1);
  }
  std::filesystem::remove_all(dir);
}

class FakeSession : public SqlSession {
 public:
  explicit FakeSession(int id, std::atomic<int>* closed = nullptr) : id(id), closed(closed) {}
  ~FakeSession() override {
    // Counted in the destructor, so "closed" means that the pool really let go of the session
    // object.
    if (closed) ++*closed;
  }
  Rows query(std::string_view, const Params&) override { return {}; }
  std::int64_t execute(std::string_view, const Params&) override { return 0; }
  void execute_script(std::string_view) override {}
  void begin(bool) override {}
  void commit() override {}
  void rollback() noexcept override {}
  bool healthy() const override { return !broken; }
  int id;
  std::atomic<int>* closed;
  bool broken = false;
};

class FakeDatabase : public PooledDatabase {
 public:
  explicit FakeDatabase(std::size_t max) : PooledDatabase(max) {}
  // The sessions must go while this object's counters still exist. Members are destroyed before
  // the base class destructor runs, so leaving it to the base would have sessions count into a
  // dead counter.
  ~FakeDatabase() override { close_all(); }
  Dialect dialect() const override { return Dialect::sqlite; }
  std::string describe() const override { return "fake"; }
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<bool> refuse{false};

 protected:
  std::unique_ptr<SqlSession> connect() override {
    // Refuses before the counter moves, so a failed attempt uses up no id.
    if (refuse) throw DatabaseError("refused");
    return std::make_unique<FakeSession>(++opened, &closed);
  }
};

// Starts a thread that takes a session, notes its place in the order of service and
// holds it until `go` is set.
std::thread waiter(FakeDatabase& db, std::vector<int>& order, std::mutex& m, int name, std::atomic<bool>& go) {
  // The name is copied because the parameter is gone once this function returns. The rest is held
  // by reference, so the caller must join the thread before those objects end.
  return std::thread([&, name] {
    auto s = db.session();
    {
      std::lock_guard lock(m);
      order.push_back(name);
    }
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

TEST(Pool, ServesWaitingThreadsInArrivalOrder) {
  FakeDatabase db(1);
  std::vector<int> order;
  std::mutex m;
  // Already set, so each waiter gives its session back as soon as it has noted its place.
  std::atomic<bool> go{true};
  std::thread a, b, c;
  {
    auto held = db.session();
    a = waiter(db, order, m, 1, go);
    // Gives the thread time to join the queue before the next one starts. Without the pauses the
    // scheduler would decide the order of arrival.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    b = waiter(db, order, m, 2, go);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c = waiter(db, order, m, 3, go);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Read without the mutex, since no waiter can get past session() while the only connection is
    // held here.
    EXPECT_TRUE(order.empty());
  }
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(db.opened, 1);  // one connection, handed on
}

TEST(Pool, ReplacesABrokenConnectionAndSurvivesAFailedConnect) {
  FakeDatabase db(1);
  {
    auto s = db.session();
    static_cast<FakeSession&>(*s).broken = true;
  }
  {
    auto s = db.session();
    EXPECT_EQ(static_cast<FakeSession&>(*s).id, 2);
    // Breaks the second connection too, so that the next request has to connect and meets the
    // refusal.
    static_cast<FakeSession&>(*s).broken = true;
  }
  db.refuse = true;
  EXPECT_THROW(db.session(), DatabaseError);
  db.refuse = false;
  auto s = db.session();  // the failed attempt gave its place back
  // Sessions 1 and 2 were broken and the refused attempt took no number, so the next one is 3.
  EXPECT_EQ(static_cast<FakeSession&>(*s).id, 3);
}

TEST(Pool, WithoutConnectionsWaitsForThoseInUseAndHoldsOffNewOnesUntilDone) {
  FakeDatabase db(2);
  // Stays at -1 until the callback runs, which tells "not yet run" apart from "no connection
  // closed".
  std::atomic<int> closed_when_run{-1};
  std::atomic<bool> done{false}, served_early{false};
  // Held in an optional so that it can be given back in the middle of the test.
  std::optional<SqlDatabase::Lease> held(db.session());
  { auto idle = db.session(); }  // one in use, one idle
  std::thread late;
  std::thread swap([&] {
    db.without_connections([&] {
      closed_when_run = db.closed.load();
      // A thread asking now is served only after this returns.
      late = std::thread([&] {
        auto s = db.session();
        served_early = !done;
      });
      // Leaves the late thread time to ask while the callback is still running. Being served
      // before done is set would mark it as early.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(closed_when_run, -1) << "ran while a connection was in use";
  held.reset();
  // Joined first, because this thread is the one that assigns late.
  swap.join();
  late.join();
  // Every connection was closed before it ran, the one that was in use included.
  EXPECT_EQ(closed_when_run, 2);
  EXPECT_FALSE(served_early);
  auto after = db.session();  // and the pool serves again
  // Both earlier connections are closed, so a third had to be opened.
  EXPECT_GE(db.opened.load(), 3);
}

}  // namespace
}  // namespace tarvo::store
