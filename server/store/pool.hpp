#pragma once
// Connection pool shared by the drivers: connections are opened on demand up to a limit.
// Threads that find none free queue up and are served first come, first served, so that
// under load no request waits much longer than the others.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "store/sql.hpp"

namespace tarvo::store {

class PooledDatabase : public SqlDatabase {
 public:
  explicit PooledDatabase(std::size_t max_size) : max_(max_size ? max_size : 1) {}

  void without_connections(const std::function<void()>& fn) override {
    std::unique_lock lock(mutex_);
    closed_.wait(lock, [&] { return !paused_; });
    paused_ = true;
    closed_.wait(lock, [&] { return idle_.size() == open_; });
    idle_.clear();
    open_ = 0;
    lock.unlock();
    struct Resume {
      PooledDatabase& db;
      ~Resume() {
        try {
          db.reopened();
        } catch (...) {
          // The next connection opened on demand reports the failure to its caller.
        }
        std::lock_guard lock(db.mutex_);
        db.paused_ = false;
        // Those that queued meanwhile get the right to open a connection, as many as fit.
        while (!db.waiters_.empty() && db.open_ < db.max_) {
          Waiter* w = db.waiters_.front();
          db.waiters_.pop_front();
          ++db.open_;
          w->served = true;
          w->cv.notify_one();
        }
        db.closed_.notify_all();
      }
    } resume{*this};
    fn();
  }

 protected:
  virtual std::unique_ptr<SqlSession> connect() = 0;
  // After without_connections(): a driver may open its first connection again here.
  virtual void reopened() {}

  std::unique_ptr<SqlSession> acquire() override {
    std::unique_lock lock(mutex_);
    if (!paused_ && waiters_.empty() && !idle_.empty()) {
      auto s = std::move(idle_.back());
      idle_.pop_back();
      return s;
    }
    if (!paused_ && waiters_.empty() && open_ < max_) {
      ++open_;
      lock.unlock();
      return open_counted();
    }
    Waiter w;
    waiters_.push_back(&w);
    w.cv.wait(lock, [&] { return w.served; });
    if (w.session) return std::move(w.session);
    lock.unlock();  // handed the right to open a connection
    return open_counted();
  }

  void release(std::unique_ptr<SqlSession> s) override {
    std::lock_guard lock(mutex_);
    if (!s->healthy()) {
      --open_;
      s.reset();
    }
    if (waiters_.empty() || paused_) {
      if (s) idle_.push_back(std::move(s));
      if (paused_) closed_.notify_all();
      return;
    }
    Waiter* w = waiters_.front();
    waiters_.pop_front();
    if (s) {
      w->session = std::move(s);
    } else {
      ++open_;  // the broken one's place goes to the first in line
    }
    w->served = true;
    w->cv.notify_one();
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
  struct Waiter {
    std::condition_variable cv;
    std::unique_ptr<SqlSession> session;
    bool served = false;
  };

  // Opens a connection whose place is already counted in open_.
  std::unique_ptr<SqlSession> open_counted() {
    try {
      return connect();
    } catch (...) {
      std::lock_guard lock(mutex_);
      --open_;
      if (paused_) closed_.notify_all();
      // Let the next in line try in our place.
      if (!paused_ && !waiters_.empty() && open_ < max_) {
        Waiter* w = waiters_.front();
        waiters_.pop_front();
        ++open_;
        w->served = true;
        w->cv.notify_one();
      }
      throw;
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<SqlSession>> idle_;
  std::deque<Waiter*> waiters_;
  std::size_t open_ = 0;
  std::size_t max_;
  bool paused_ = false;  // without_connections() runs
  std::condition_variable closed_;
};

}  // namespace tarvo::store
