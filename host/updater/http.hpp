// HTTPS requests of the updater. Blocking: call them off the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
  // When set, the body goes here chunk by chunk, in order, and the answer is empty: a download
  // never holds the whole body in memory. Answering false ends the transfer at once; the fetch
  // then throws FetchError with kind Aborted. Called before on_chunk for the same chunk.
  std::function<bool(std::string_view)> on_body;
};

// What went wrong with a request, for a reason the user can act on. Transports throw FetchError
// where they can tell; any other std::runtime_error counts as Other.
enum class FetchFailure {
  Connect,     // the server could not be reached (name, connection, TLS)
  Timeout,     // the connection, the whole request or the stall limit ran out
  TooLarge,    // the body (announced or received) is larger than max_bytes
  HttpStatus,  // the server answered 400 or above
  Aborted,     // on_body answered false
  Other,
};

struct FetchError : std::runtime_error {
  FetchError(FetchFailure k, const std::string& what) : std::runtime_error(what), kind(k) {}
  FetchFailure kind;
};

// HTTPS anywhere; plain HTTP only to this machine's loopback address, which never leaves it.
bool is_allowed_url(const std::string& url);

// GET `url` and answer the body (empty with on_body); throws std::runtime_error, FetchError where
// the kind is known, on any failure (refused address, connection, timeout, HTTP status 400 or
// above, a body larger than `max_bytes`). `total_timeout_s` bounds the whole request, body included.
using Fetch = std::function<std::string(const std::string& url, const FetchOptions& options)>;

// The libcurl transport (updater/curl/, linked where libcurl may be loaded: the shell library).
// It takes any http/https address; the updater checks addresses with is_allowed_url first.
std::string curl_fetch(const std::string& url, const FetchOptions& options);

// The WinHTTP transport of the Windows build (updater/winhttp/): the system's own TLS and proxies.
std::string winhttp_fetch(const std::string& url, const FetchOptions& options);

}  // namespace tarvo::updater
