#pragma once
// Answers of the service-order list kept per user and filter, with their gzip form, while the
// user's list version stays the same. A list of thousands of orders costs tens of milliseconds
// to read and write as JSON; served again it costs a copy.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvo::http {

class ListCache {
 public:
  class Answer {
   public:
    explicit Answer(std::string body) : body_(std::make_shared<const std::string>(std::move(body))) {}
    // The whole JSON answer.
    const std::shared_ptr<const std::string>& body() const { return body_; }
    // The same, gzip-compressed: made once, by put() or the first caller that asks.
    std::shared_ptr<const std::string> gzip() const;

   private:
    std::shared_ptr<const std::string> body_;
    mutable std::once_flag gzip_once_;
    mutable std::shared_ptr<const std::string> gzip_;
  };

  explicit ListCache(std::size_t max_bytes = 96u << 20) : max_bytes_(max_bytes) {}

  // Bytes held by the kept answers, their keys and the bookkeeping of each.
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  // What one kept answer holds in memory: its key, its body and its gzip form (of those sizes),
  // with the allocator's rounding and the bookkeeping around them.
  static std::size_t footprint(std::size_t key_bytes, std::size_t body_bytes, std::size_t gzip_bytes);

  // The answer kept under `key` when it was made at `version`.
  std::shared_ptr<const Answer> find(const std::string& key, std::int64_t version);
  // The size of the last answer kept under `key`, current or not (0 when none): a close guess of
  // the next one's.
  std::size_t last_size(const std::string& key);
  // Keeps `body` under `key`, with its gzip form made at once (so that what is kept is counted
  // as it is, not guessed); answers what was kept.
  std::shared_ptr<const Answer> put(const std::string& key, std::int64_t version, std::string body);

 private:
  struct Entry {
    std::string key;
    std::int64_t version;
    std::shared_ptr<const Answer> answer;
    std::size_t bytes;
  };
  void erase(std::list<Entry>::iterator it);
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::unordered_map<std::string, std::size_t> last_sizes_;
  std::size_t bytes_ = 0;
  std::size_t max_bytes_;
};

// gzip (RFC 1952) of `data`.
std::string gzip_compress(const std::string& data);

// Whether an Accept-Encoding value accepts gzip.
bool accepts_gzip(const std::string& accept_encoding);

}  // namespace tarvo::http
