// The ordering pool: work runs on its threads and its results and failures come back; one
// ordering per user at a time (a second waits for the first, or is refused with a wait to
// observe); a full queue refuses at once.
#include "app/ordering_pool.hpp"

#include <future>
#include <gtest/gtest.h>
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

}  // namespace
}  // namespace tarvo
