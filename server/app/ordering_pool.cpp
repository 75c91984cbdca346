/*
 * Hands ordering jobs from request threads to a small set of workers and keeps the caller blocked
 * until its job is done. A caller first holds its user's turn, then queues a pointer to a Task on
 * its own stack; a worker runs it, stores any exception and marks it done. One mutex guards the
 * queue, the turns and the done flags. work_cv_ wakes workers, while done_cv_ serves both callers
 * awaiting a job and callers awaiting a turn.
 */
#include "app/ordering_pool.hpp"

#include <algorithm>
#include <optional>

#include "domain/errors.hpp"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarvo {

// 8 cores give 4 threads; 1 gives 0, raised to 1, as does a core count of 0.
unsigned OrderingPool::threads_for(unsigned cores) { return std::max(1u, cores / 2); }

OrderingPool::OrderingPool(OrderingPoolOptions options) : options_(options) {
  // Zero threads would leave run waiting for ever, hence the minimum here too.
  for (unsigned i = 0; i < std::max(1u, options_.threads); ++i) threads_.emplace_back([this] { worker(); });
}

OrderingPool::~OrderingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void OrderingPool::worker() {
#ifdef __linux__
  // A nice value of its own for this thread: the request threads go first when both want the
  // processor.
  if (options_.lowerPriority) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
  for (;;) {
    Task* task = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping, so queued jobs still run before the worker
      // ends.
      if (queue_.empty()) return;
      task = queue_.front();
      queue_.pop_front();
    }
    try {
      (*task->job)();
    } catch (...) {
      task->error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      // Nothing may touch task after this lock is released: its caller can wake, return and take
      // the Task's stack frame with it.
      task->done = true;
    }
    done_cv_.notify_all();
  }
}

std::size_t OrderingPool::queued() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::size_t OrderingPool::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

OrderingPool::Turn OrderingPool::take_turn(UserId user) {
  const auto busy = [] {
    return Refusal(RefusalKind::rate_limited, "ordering_busy",
                   "Outra rota sua ainda está sendo organizada. Aguarde um instante e tente novamente.", {}, 1);
  };
  std::unique_lock lock(mutex_);
  if (turns_.count(user)) {
    // One request of the user waits for the turn; others are refused at once, so a user's
    // burst never ties up more than two request threads.
    if (waiting_.count(user) || waiting_.size() >= options_.maxWaiting) throw busy();
    waiting_.insert(user);
    const bool free = done_cv_.wait_for(lock, options_.userWait, [&] { return !turns_.count(user); });
    waiting_.erase(user);
    if (!free) throw busy();
  }
  // Checked after the wait, since other users may have taken turns meanwhile.
  if (turns_.size() >= options_.maxTurns)
    throw Refusal(RefusalKind::unavailable, "ordering_queue_full",
                  "O servidor está ocupado organizando rotas. Tente novamente em instantes.", {}, 2);
  turns_.emplace(user, std::this_thread::get_id());
  return Turn(this, user);
}

OrderingPool::Turn::~Turn() {
  // A moved-from Turn has a null pool_, so the turn is released once.
  if (pool_) pool_->release(user_);
}

void OrderingPool::release(UserId user) {
  {
    std::lock_guard lock(mutex_);
    turns_.erase(user);
  }
  // Another request of this user may be waiting for its turn.
  done_cv_.notify_all();
}

void OrderingPool::run(UserId user, const std::function<void()>& job) {
  std::optional<Turn> own;
  {
    std::unique_lock lock(mutex_);
    const auto held = turns_.find(user);
    // A thread that holds the turn must not ask for it again: it would wait for itself and be
    // refused.
    const bool mine = held != turns_.end() && held->second == std::this_thread::get_id();
    // take_turn locks the same mutex, which is not recursive.
    lock.unlock();
    if (!mine) own.emplace(take_turn(user));
  }
  Task task{&job, nullptr, false};
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= options_.maxQueued)
      throw Refusal(RefusalKind::unavailable, "ordering_queue_full",
                    "O servidor está ocupado organizando rotas. Tente novamente em instantes.", {}, 2);
    queue_.push_back(&task);
  }
  work_cv_.notify_one();
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [&] { return task.done; });
  lock.unlock();
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace tarvo
