#pragma once
// Where stop ordering runs: a few threads of their own, apart from the request threads, so
// that one user ordering long routes over and over takes at most those threads' share of the
// processor and the rest of the API keeps its pace. One ordering per user at a time; a second
// of the same user waits a moment for the first and is then refused (429, Retry-After), a third
// is refused at once. A request takes its user's turn before it reads anything, so requests
// waiting for a turn hold a request thread but no database connection, and at most maxWaiting
// of them wait at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "domain/records.hpp"

namespace tarvo {

struct OrderingPoolOptions {
  unsigned threads = 1;                      // at least 1
  std::size_t maxQueued = 64;                // orderings waiting for a thread; beyond: 503
  std::chrono::milliseconds userWait{2000};  // how long a user's second ordering waits
  std::size_t maxWaiting = 16;               // requests of all users waiting for a turn; beyond: 429
  std::size_t maxTurns = 16;                 // turns held at once, all users; beyond: 503
  bool lowerPriority = true;                 // the threads yield to the request threads
};

class OrderingPool {
 public:
  explicit OrderingPool(OrderingPoolOptions options);
  ~OrderingPool();
  OrderingPool(const OrderingPool&) = delete;
  OrderingPool& operator=(const OrderingPool&) = delete;

  // The user's turn, held until destroyed: no other request of the user orders meanwhile.
  // Refusals: rate_limited when the turn does not come within userWait, when another request of
  // the user waits already, or when maxWaiting requests wait already; unavailable when
  // maxTurns turns are held.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : pool_(other.pool_), user_(other.user_) { other.pool_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    friend class OrderingPool;
    Turn(OrderingPool* pool, UserId user) : pool_(pool), user_(user) {}
    OrderingPool* pool_;
    UserId user_;
  };
  Turn take_turn(UserId user);

  // Runs `job` on a pool thread for `user` and waits for it; an exception it throws is thrown
  // here. Within a turn the calling thread holds, it runs at once; else it takes the turn
  // first. Refusals: those of take_turn, and unavailable when maxQueued orderings wait already.
  void run(UserId user, const std::function<void()>& job);

  // Orderings waiting for a thread.
  std::size_t queued();
  // Requests waiting for their user's turn.
  std::size_t waiting();

  // The pool's threads for a machine of `cores`: half of them, at least one.
  static unsigned threads_for(unsigned cores);

 private:
  struct Task {
    const std::function<void()>* job;
    std::exception_ptr error;
    bool done = false;
  };
  void worker();
  void release(UserId user);

  OrderingPoolOptions options_;
  std::mutex mutex_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<Task*> queue_;
  std::map<UserId, std::thread::id> turns_;  // users whose turn is taken, by the holding thread
  std::set<UserId> waiting_;                 // users with a request waiting for a turn
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarvo
