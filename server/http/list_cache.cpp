#include "http/list_cache.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tarvo::http {

std::shared_ptr<const ListCache::Answer> ListCache::find(const std::string& key, std::int64_t version) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key != key) continue;
    if (it->version != version) {
      bytes_ -= it->bytes;
      entries_.erase(it);
      return nullptr;
    }
    entries_.splice(entries_.begin(), entries_, it);
    return it->answer;
  }
  return nullptr;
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

std::shared_ptr<const ListCache::Answer> ListCache::put(const std::string& key, std::int64_t version, std::string body) {
  auto answer = std::make_shared<const Answer>(std::move(body));
  // The gzip form, made later, adds about a tenth.
  const std::size_t bytes = answer->body()->size() * 11 / 10 + key.size();
  std::lock_guard lock(mutex_);
  if (last_sizes_.size() >= 4096) last_sizes_.clear();  // a guess only: forgetting is harmless
  last_sizes_[key] = answer->body()->size() + 4096;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key) {
      bytes_ -= it->bytes;
      entries_.erase(it);
      break;
    }
  }
  if (bytes > max_bytes_) return answer;  // served once, never kept
  entries_.push_front({key, version, answer, bytes});
  bytes_ += bytes;
  while (bytes_ > max_bytes_) {
    bytes_ -= entries_.back().bytes;
    entries_.pop_back();
  }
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
