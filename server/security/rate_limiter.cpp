/*
 * Keeps a start time and a count per key under one mutex; blocked_for only reads them, so callers
 * must report each attempt through hit.
 */
#include "security/rate_limiter.hpp"

namespace tarvo {

std::int64_t RateLimiter::blocked_for(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || now - it->second.start >= window_) return 0;
  // With limit 5, window 60 and start 100, a fifth hit blocks: at 130 this gives 30, at 160 the
  // window is over.
  return it->second.count >= limit_ ? it->second.start + window_ - now : 0;
}

void RateLimiter::hit(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Expired entries are dropped only once the map is large, which spares most hits a full scan.
  if (entries_.size() > 10000) sweep(now);
  auto [it, fresh] = entries_.try_emplace(key, Entry{now, 0});
  if (!fresh && now - it->second.start >= window_) it->second = {now, 0};
  ++it->second.count;
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void RateLimiter::sweep(std::int64_t now) {
  std::erase_if(entries_, [&](const auto& e) { return now - e.second.start >= window_; });
}

}  // namespace tarvo
