#pragma once
// Counts attempts per key (client address, e-mail…) in a fixed window that opens with
// the key's first attempt. Kept in memory: each server process counts on its own.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvo {

class RateLimiter {
 public:
  RateLimiter(int limit, std::int64_t window_seconds) : limit_(limit), window_(window_seconds) {}
  // Seconds until the key may try again; 0 when it may try now.
  std::int64_t blocked_for(const std::string& key, std::int64_t now);
  void hit(const std::string& key, std::int64_t now);
  void clear(const std::string& key);

 private:
  struct Entry {
    std::int64_t start;
    int count;
  };
  void sweep(std::int64_t now);
  int limit_;
  std::int64_t window_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tarvo
