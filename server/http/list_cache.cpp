#include "http/list_cache.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <zlib.h>

namespace tarvo::http {

std::size_t ListCache::footprint(std::size_t key_bytes, std::size_t body_bytes, std::size_t gzip_bytes) {
  // Allocations are rounded up and carry a header; a short string lives inside its owner.
  const auto heap = [](std::size_t n) { return n < 16 ? 0 : ((n + 1 + 8 + 15) / 16) * 16; };
  // The list node with the entry, the index's node and bucket, the answer with its control
  // block, the body string with its control block, the gzip form's string and control block, and
  // the last-size note of the key.
  constexpr std::size_t kFixed = 96 + 64 + 16 + 96 + 64 + 64 + 112;
  return kFixed + 2 * heap(key_bytes) + heap(body_bytes) + heap(gzip_bytes);
}

void ListCache::erase(std::list<Entry>::iterator it) {
  bytes_ -= it->bytes;
  index_.erase(it->key);
  entries_.erase(it);
}

std::shared_ptr<const ListCache::Answer> ListCache::find(const std::string& key, std::int64_t version) {
  std::lock_guard lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  auto it = found->second;
  if (it->version != version) {
    erase(it);
    return nullptr;
  }
  entries_.splice(entries_.begin(), entries_, it);
  return it->answer;
}

std::shared_ptr<const std::string> ListCache::Answer::gzip() const {
  std::call_once(gzip_once_, [this] { gzip_ = std::make_shared<const std::string>(gzip_compress(*body_)); });
  return gzip_;
}

std::size_t ListCache::last_size(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = last_sizes_.find(key);
  return it == last_sizes_.end() ? 0 : it->second;
}

std::shared_ptr<const ListCache::Answer> ListCache::put(const std::string& key, std::int64_t version,
                                                        std::string body) {
  auto answer = std::make_shared<const Answer>(std::move(body));
  // A list compresses anywhere from twice to twenty times: its gzip form is counted as made.
  const auto zipped = answer->gzip();
  const std::size_t bytes = footprint(key.size(), answer->body()->capacity(), zipped->capacity());
  std::lock_guard lock(mutex_);
  if (last_sizes_.size() >= 4096) last_sizes_.clear();  // a guess only: forgetting is harmless
  if (key.size() <= 512) last_sizes_[key] = answer->body()->size() + 4096;
  if (auto found = index_.find(key); found != index_.end()) erase(found->second);
  if (bytes > max_bytes_) return answer;  // served once, never kept
  entries_.push_front({key, version, answer, bytes});
  index_.emplace(key, entries_.begin());
  bytes_ += bytes;
  while (bytes_ > max_bytes_) erase(std::prev(entries_.end()));
  return answer;
}

std::string gzip_compress(const std::string& data) {
  z_stream z{};
  // 15 + 16: a gzip wrapper. Level 1: JSON shrinks about tenfold already, at a fraction of the time.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  out.shrink_to_fit();  // kept for long: give back the room reserved for the worst case
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  return out;
}

bool accepts_gzip(const std::string& accept_encoding) {
  std::string v = accept_encoding;
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start = 0;
  while (start <= v.size()) {
    std::size_t end = v.find(',', start);
    if (end == std::string::npos) end = v.size();
    std::string item = v.substr(start, end - start);
    const auto semi = item.find(';');
    std::string name = item.substr(0, semi);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name == "gzip" || name == "*") {
      // "gzip;q=0" refuses it.
      if (semi == std::string::npos) return true;
      std::string params = item.substr(semi + 1);
      params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
      if (params.rfind("q=", 0) != 0) return true;
      try {
        return std::stod(params.substr(2)) > 0;
      } catch (...) {
        return false;
      }
    }
    start = end + 1;
  }
  return false;
}

}  // namespace tarvo::http
