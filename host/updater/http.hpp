// HTTPS requests of the updater. Blocking: call them off the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvo::updater {

struct FetchOptions {
  long connect_timeout_s = 10;
  long total_timeout_s = 0;  // 0: none (downloads end on a stalled transfer instead)
  std::size_t max_bytes = 1 << 20;
  std::string user_agent;
  // Called once when the answer's body starts (or ends empty), with the announced size when known.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  // Called for each chunk received, with its length.
  std::function<void(std::size_t)> on_chunk;
};

// HTTPS anywhere; plain HTTP only to this machine's loopback address, which never leaves it.
bool is_allowed_url(const std::string& url);

// GET `url` and answer the body; throws std::runtime_error on any failure (refused address,
// connection, timeout, HTTP status 400 or above, a body larger than `max_bytes`).
using Fetch = std::function<std::string(const std::string& url, const FetchOptions& options)>;

// The libcurl transport (updater/curl/, linked where libcurl may be loaded: the shell library).
// It takes any http/https address; the updater checks addresses with is_allowed_url first.
std::string curl_fetch(const std::string& url, const FetchOptions& options);

// The WinHTTP transport of the Windows build (updater/winhttp/): the system's own TLS and proxies.
std::string winhttp_fetch(const std::string& url, const FetchOptions& options);

}  // namespace tarvo::updater
