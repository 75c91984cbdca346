#pragma once
// Where stop ordering runs: a few threads of their own, apart from the request threads, so
// that one user ordering long routes over and over takes at most those threads' share of the
// processor and the rest of the API keeps its pace. One ordering per user at a time; a second
// of the same user waits a moment for the first and is then refused (429, Retry-After).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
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
  bool lowerPriority = true;                 // the threads yield to the request threads
};

class OrderingPool {
 public:
  explicit OrderingPool(OrderingPoolOptions options);
  ~OrderingPool();
  OrderingPool(const OrderingPool&) = delete;
  OrderingPool& operator=(const OrderingPool&) = delete;

  // Runs `job` on a pool thread for `user` and waits for it; an exception it throws is thrown
  // here. Refusals: rate_limited when the user's previous ordering does not end within
  // userWait, unavailable when maxQueued orderings wait already.
  void run(UserId user, const std::function<void()>& job);

  // Orderings waiting for a thread.
  std::size_t queued();

  // The pool's threads for a machine of `cores`: half of them, at least one.
  static unsigned threads_for(unsigned cores);

 private:
  struct Task {
    const std::function<void()>* job;
    std::exception_ptr error;
    bool done = false;
  };
  void worker();

  OrderingPoolOptions options_;
  std::mutex mutex_;
  std::condition_variable work_cv_, done_cv_;
  std::deque<Task*> queue_;
  std::set<UserId> busy_;  // users with an ordering queued or running
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarvo
