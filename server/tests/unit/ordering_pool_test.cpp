// The ordering pool: work runs on its threads and its results and failures come back; one
// ordering per user at a time (a second waits for the first, or is refused with a wait to
// observe, a third at once); a full queue refuses at once; a request holding its user's turn
// orders within it without waiting for itself.
#include "app/ordering_pool.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

#include "domain/errors.hpp"

namespace tarvo {
namespace {

// A job that holds its pool thread until released.
struct Held {
  std::promise<void> started, release;
  std::shared_future<void> go = release.get_future().share();
  std::function<void()> job() {
    return [this] {
      started.set_value();
      go.wait();
    };
  }
};

OrderingPoolOptions options(unsigned threads, std::chrono::milliseconds user_wait, std::size_t queued = 64) {
  OrderingPoolOptions o;
  o.threads = threads;
  o.userWait = user_wait;
  o.maxQueued = queued;
  o.lowerPriority = false;
  return o;
}

TEST(OrderingPool, RunsTheJobOffTheCallersThreadAndPassesItsFailureBack) {
  OrderingPool pool(options(2, std::chrono::seconds(60)));
  std::thread::id ran_on;
  pool.run(1, [&] { ran_on = std::this_thread::get_id(); });
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_THROW(pool.run(1, [] { throw std::runtime_error("boom"); }), std::runtime_error);
  // The failure freed the user's turn.
  int value = 0;
  pool.run(1, [&] { value = 7; });
  EXPECT_EQ(value, 7);
}

TEST(OrderingPool, OneOrderingPerUserAtATime) {
  OrderingPool pool(options(2, std::chrono::milliseconds(0)));
  Held held;
  std::thread first([&] { pool.run(1, held.job()); });
  held.started.get_future().wait();
  // The same user again, while the first runs: refused, with a wait to observe.
  try {
    pool.run(1, [] {});
    ADD_FAILURE() << "a second ordering of the same user ran";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.kind, RefusalKind::rate_limited);
    EXPECT_GT(r.retryAfter, 0);
    EXPECT_FALSE(std::string(r.what()).empty());
  }
  // Another user is not held up by it.
  bool other = false;
  pool.run(2, [&] { other = true; });
  EXPECT_TRUE(other);
  held.release.set_value();
  first.join();
  // Once the first ended, the user's next one runs.
  bool next = false;
  pool.run(1, [&] { next = true; });
  EXPECT_TRUE(next);
}

TEST(OrderingPool, ASecondOrderingOfTheUserWaitsForTheFirstWithinItsWait) {
  OrderingPool pool(options(2, std::chrono::minutes(5)));
  Held held;
  std::thread first([&] { pool.run(1, held.job()); });
  held.started.get_future().wait();
  std::atomic<bool> second_done{false};
  std::thread second([&] {
    pool.run(1, [] {});
    second_done = true;
  });
  EXPECT_FALSE(second_done);
  held.release.set_value();
  first.join();
  second.join();
  EXPECT_TRUE(second_done);
}

TEST(OrderingPool, AFullQueueRefusesAtOnce) {
  OrderingPool pool(options(1, std::chrono::minutes(5), 1));
  Held running, queued;
  std::thread a([&] { pool.run(1, running.job()); });
  running.started.get_future().wait();
  std::thread b([&] { pool.run(2, queued.job()); });
  while (pool.queued() < 1) std::this_thread::yield();
  try {
    pool.run(3, [] {});
    ADD_FAILURE() << "ran past a full queue";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.kind, RefusalKind::unavailable);
    EXPECT_GT(r.retryAfter, 0);
  }
  running.release.set_value();
  queued.release.set_value();
  a.join();
  b.join();
}

void expect_refused(OrderingPool& pool, UserId user, RefusalKind kind) {
  try {
    auto turn = pool.take_turn(user);
    ADD_FAILURE() << "user " << user << " got a turn";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.kind, kind);
    EXPECT_GT(r.retryAfter, 0);
  }
}

TEST(OrderingPool, AHeldTurnKeepsTheUsersOtherRequestsOutUntilItEnds) {
  OrderingPool pool(options(1, std::chrono::milliseconds(0)));
  std::optional<OrderingPool::Turn> turn(pool.take_turn(1));
  // The holder orders within its own turn, more than once, without waiting for itself.
  int runs = 0;
  pool.run(1, [&] { ++runs; });
  pool.run(1, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
  // Nobody else of the user orders, even between the holder's orderings, from another thread.
  std::thread other([&] { expect_refused(pool, 1, RefusalKind::rate_limited); });
  other.join();
  turn.reset();
  std::thread after([&] { pool.run(1, [&] { ++runs; }); });
  after.join();
  EXPECT_EQ(runs, 3);
}

TEST(OrderingPool, OneRequestOfAUserWaitsForTheTurnAndAThirdIsRefusedAtOnce) {
  OrderingPool pool(options(1, std::chrono::minutes(5)));
  std::optional<OrderingPool::Turn> turn(pool.take_turn(1));
  std::atomic<bool> second_ran{false};
  std::thread second([&] { pool.run(1, [&] { second_ran = true; }); });
  while (pool.waiting() < 1) std::this_thread::yield();
  // However long the wait is, a third request does not wait behind the second.
  expect_refused(pool, 1, RefusalKind::rate_limited);
  EXPECT_FALSE(second_ran);
  turn.reset();
  second.join();
  EXPECT_TRUE(second_ran);
}

TEST(OrderingPool, TurnsAndWaitersAreBoundedOverAllUsers) {
  auto o = options(1, std::chrono::minutes(5));
  o.maxTurns = 2;
  o.maxWaiting = 1;
  OrderingPool pool(o);
  std::optional<OrderingPool::Turn> a(pool.take_turn(1)), b(pool.take_turn(2));
  // A third user: no turn free, refused at once rather than tying up a request thread.
  expect_refused(pool, 3, RefusalKind::unavailable);
  // One waiter in all: user 1's second request waits, user 2's is refused at once.
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    auto t = pool.take_turn(1);
    waited = true;
  });
  while (pool.waiting() < 1) std::this_thread::yield();
  expect_refused(pool, 2, RefusalKind::rate_limited);
  a.reset();
  waiter.join();
  EXPECT_TRUE(waited);
}

}  // namespace
}  // namespace tarvo
