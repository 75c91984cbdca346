// The updater's HTTPS transport on libcurl. It lives in the shell library, so that the executable
// (and every `tarvo invoke`) starts without loading libcurl and its dependencies.
#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "updater/http.hpp"

namespace tarvo::updater {
namespace {

// State of one request, lent to on_write through CURLOPT_WRITEDATA. It can live on curl_fetch's
// stack because the transfer blocks there. The two stop flags record why on_write ended it, which
// libcurl itself reports only as a write error.
struct Transfer {
  const FetchOptions* options;
  std::string body;
  std::size_t received = 0;
  bool started = false;
  bool too_large = false;
  bool aborted = false;
  CURL* curl;
};

// Called at the first chunk and again after the transfer; `started` makes the second call a no-op
// unless the body was empty.
void announce_start(Transfer& t) {
  if (t.started) return;
  t.started = true;
  if (!t.options->on_start) return;
  curl_off_t length = -1;
  // libcurl gives -1 when the server announced no length, which becomes nullopt; an announced 0
  // stays 0.
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.options->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Tested before anything is stored or passed on. With a limit of 1048576 and 1048000 received, a
  // chunk of 576 still fits and one of 577 ends the transfer.
  if (t.received + n > t.options->max_bytes) {
    t.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  announce_start(t);
  t.received += n;
  if (t.options->on_body) {
    if (!t.options->on_body(std::string_view(data, n))) {
      t.aborted = true;
      return 0;
    }
  } else {
    t.body.append(data, n);
  }
  if (t.options->on_chunk) t.options->on_chunk(n);
  return n;
}

}  // namespace

std::string curl_fetch(const std::string& url, const FetchOptions& options) {
  // Workers may arrive here together, and the global setup has to be complete before any of them
  // creates a handle.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("cannot start an HTTP request");
  Transfer t{&options, {}, 0, false, false, false, curl.get()};
  // Starts empty so that the failure text below can tell whether libcurl wrote a detailed message.
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect may only lead to HTTPS: a loopback test address may not bounce to the network.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Makes a status of 400 or above a failure, so an error page is not taken for the requested
  // body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Requests run on worker threads, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  if (options.total_timeout_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, options.total_timeout_s);
  // A download that delivers less than 1 KiB in 60 s is abandoned; total_timeout_s bounds the
  // whole transfer however steadily it trickles.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Refuses an announced length that is too large before the body is read; on_write covers answers
  // that announce none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  // The flags are tested before `rc`, since a stop by on_write would otherwise be reported as
  // Other.
  if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw FetchError(FetchFailure::TooLarge,
                     "the answer from " + url + " is larger than " + std::to_string(options.max_bytes) + " bytes");
  if (t.aborted) throw FetchError(FetchFailure::Aborted, "the download from " + url + " was stopped");
  if (rc != CURLE_OK) {
    FetchFailure kind = FetchFailure::Other;
    switch (rc) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      // A body that breaks off early counts as a connection failure, like the codes above.
      case CURLE_PARTIAL_FILE: kind = FetchFailure::Connect; break;
      case CURLE_OPERATION_TIMEDOUT: kind = FetchFailure::Timeout; break;
      case CURLE_HTTP_RETURNED_ERROR: kind = FetchFailure::HttpStatus; break;
      default: break;
    }
    throw FetchError(kind, "request to " + url + " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
  }
  // An empty body never reaches on_write, so on_start is called here for it.
  announce_start(t);
  return std::move(t.body);
}

}  // namespace tarvo::updater
