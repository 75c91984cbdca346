#pragma once
// Connection pool shared by the drivers: connections are opened on demand up to a limit;
// a thread that finds none free waits for one to come back.
#include <condition_variable>
#include <mutex>

#include "store/sql.hpp"

namespace tarvo::store {

class PooledDatabase : public SqlDatabase {
 public:
  explicit PooledDatabase(std::size_t max_size) : max_(max_size ? max_size : 1) {}

 protected:
  virtual std::unique_ptr<SqlSession> connect() = 0;

  std::unique_ptr<SqlSession> acquire() override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
    if (!idle_.empty()) {
      auto s = std::move(idle_.back());
      idle_.pop_back();
      return s;
    }
    ++open_;
    lock.unlock();
    try {
      return connect();
    } catch (...) {
      lock.lock();
      --open_;
      cv_.notify_one();
      throw;
    }
  }

  void release(std::unique_ptr<SqlSession> s) override {
    {
      std::lock_guard lock(mutex_);
      if (s->healthy())
        idle_.push_back(std::move(s));
      else
        --open_;
    }
    cv_.notify_one();
  }

  // Hands the pool a connection opened outside acquire() (the driver's first one).
  void adopt(std::unique_ptr<SqlSession> s) {
    std::lock_guard lock(mutex_);
    ++open_;
    idle_.push_back(std::move(s));
  }

  // Drivers close their idle connections before their own members go away.
  void close_all() {
    std::lock_guard lock(mutex_);
    idle_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<SqlSession>> idle_;
  std::size_t open_ = 0;
  std::size_t max_;
};

}  // namespace tarvo::store
