#include "app/ordering_pool.hpp"

#include <algorithm>

#include "domain/errors.hpp"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarvo {

unsigned OrderingPool::threads_for(unsigned cores) { return std::max(1u, cores / 2); }

OrderingPool::OrderingPool(OrderingPoolOptions options) : options_(options) {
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
      task->done = true;
    }
    done_cv_.notify_all();
  }
}

std::size_t OrderingPool::queued() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void OrderingPool::run(UserId user, const std::function<void()>& job) {
  Task task{&job, nullptr, false};
  {
    std::unique_lock lock(mutex_);
    if (!done_cv_.wait_for(lock, options_.userWait, [&] { return !busy_.count(user); }))
      throw Refusal(RefusalKind::rate_limited, "ordering_busy",
                    "Outra rota sua ainda está sendo organizada. Aguarde um instante e tente novamente.", {}, 1);
    if (queue_.size() >= options_.maxQueued)
      throw Refusal(RefusalKind::unavailable, "ordering_queue_full",
                    "O servidor está ocupado organizando rotas. Tente novamente em instantes.", {}, 2);
    busy_.insert(user);
    queue_.push_back(&task);
  }
  work_cv_.notify_one();
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [&] { return task.done; });
  busy_.erase(user);
  lock.unlock();
  // Another request of this user may be waiting for its turn.
  done_cv_.notify_all();
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace tarvo
