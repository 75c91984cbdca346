// The updater's HTTPS transport on Windows: WinHTTP, the system's own HTTP stack (its TLS, its
// certificate store and its proxy settings), so no library is built or shipped for it.
#include <windows.h>
// after windows.h
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <winhttp.h>

#include "platform/files.hpp"
#include "updater/http.hpp"

namespace tarvo::updater {
namespace {

using Clock = std::chrono::steady_clock;

// A transfer that delivers nothing for this long is abandoned (the Linux transport gives up on
// less than 1 KiB in 60 s).
constexpr DWORD kStallMs = 60'000;
// The sixth redirect in a row fails, so one fetch sends at most six requests.
constexpr int kMaxRedirects = 5;

// Lets unique_ptr own WinHTTP handles. In the fetch they are declared session, connection,
// request, so they close in the opposite order, also when an exception leaves the loop.
struct HandleCloser {
  void operator()(HINTERNET h) const {
    if (h) ::WinHttpCloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string error_text(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: return "timed out";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name could not be resolved";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "the server's TLS certificate was not accepted";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not valid HTTP";
    default: return "WinHTTP error " + std::to_string(code);
  }
}

// The kind of a WinHTTP failure, as the libcurl transport tells them apart.
FetchFailure error_kind(DWORD code) {
  // Certificate and TLS errors count as Connect, like a server that cannot be reached; only the
  // text from error_text tells them apart.
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: return FetchFailure::Timeout;  // what Wine's WinHTTP reports for a stalled read
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return FetchFailure::Connect;
    default: return FetchFailure::Other;
  }
}

[[noreturn]] void fail(FetchFailure kind, const std::string& url, const std::string& why) {
  throw FetchError(kind, "request to " + url + " failed: " + why);
}

// Call it right after the WinHTTP call that failed: the thread's last error is read first, before
// building the message can overwrite it.
[[noreturn]] void fail_last(const std::string& url) {
  const DWORD code = ::GetLastError();
  fail(error_kind(code), url, error_text(code));
}

// Asks twice: the first call has no buffer and is expected to fail, giving the size in bytes, the
// second fills the string. A header that is absent, or larger than 64 KiB, comes back as an empty
// string.
std::wstring header(HINTERNET request, DWORD query) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > 64 * 1024) return {};
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
    return {};
  // After the successful call, size is the byte count without the terminator, so this drops the
  // spare characters.
  value.resize(size / sizeof(wchar_t));
  return value;
}

// Signs, spaces and empty text give nullopt, and the 19-digit limit keeps stoull from overflowing.
// An absent header therefore reads as "no number".
std::optional<std::uint64_t> digits(const std::wstring& text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
    return std::nullopt;
  return std::stoull(text);
}

bool loopback_host(const std::wstring& host) {
  return host == L"127.0.0.1" || host == L"localhost" || host == L"[::1]" || host == L"::1";
}

// Milliseconds left before `deadline`, at most `cap`; at least 1 while time is left.
DWORD left_ms(Clock::time_point deadline, DWORD cap) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  // The minimum is taken before narrowing to DWORD: without a total limit the deadline is
  // time_point::max(), and the huge remainder must become the cap, not a truncated value.
  return static_cast<DWORD>(std::min<long long>(left, cap));
}

}  // namespace

// Fetches by GET, one loop pass per address: each redirect starts over with new handles, and the
// first 2xx answer is read to its end and returned. Every failure it detects is thrown as
// FetchError. The callbacks run on the calling thread, which is blocked until the end.
std::string winhttp_fetch(const std::string& first_url, const FetchOptions& options) {
  const auto start = Clock::now();
  // Set once, outside the loop, so redirects share a single time limit instead of each getting a
  // new one.
  const auto deadline =
      options.total_timeout_s > 0 ? start + std::chrono::seconds(options.total_timeout_s) : Clock::time_point::max();
  const auto out_of_time = [&](const std::string& url) {
    fail(FetchFailure::Timeout, url, "timed out after " + std::to_string(options.total_timeout_s) + " s");
  };
  // Clamped before the multiplication, so the result lies between 1000 and 600000 ms. It never
  // becomes 0, which WinHTTP takes as no timeout.
  const DWORD connect_ms = static_cast<DWORD>(std::clamp<long>(options.connect_timeout_s, 1, 600) * 1000);
  std::string url = first_url;

  for (int redirects = 0;; ++redirects) {
    const std::wstring wide_url = platform::utf16_from_utf8(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer makes WinHttpCrackUrl point into wide_url instead of
    // copying. The pieces are not null-terminated, so they are used with their lengths and
    // wide_url must outlive them.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) fail(FetchFailure::Other, url, "not a valid address");
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP)
      fail(FetchFailure::Other, url, "only http and https addresses are fetched");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query string comes separately as extra info: "/latest" and "?os=win" are joined to
    // "/latest?os=win".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // Loopback never goes through a proxy; anything else takes the system's settings.
    const std::wstring agent = options.user_agent.empty() ? L"Tarvo" : platform::utf16_from_utf8(options.user_agent);
    // Opened anew for each address, since the proxy choice depends on the host and a redirect may
    // leave loopback.
    Handle session(::WinHttpOpen(
        agent.c_str(), loopback_host(host) ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session && !loopback_host(host))  // before Windows 8.1: the configured proxy only
      session.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) fail_last(url);
    DWORD left = left_ms(deadline, kStallMs);
    if (left == 0) out_of_time(url);
    // The order is resolve, connect, send, receive. With a 10 s connect limit and 4 s left in
    // total, all four become 4000 ms.
    if (!::WinHttpSetTimeouts(session.get(), static_cast<int>(std::min(connect_ms, left)),
                              static_cast<int>(std::min(connect_ms, left)), static_cast<int>(left),
                              static_cast<int>(left)))
      fail_last(url);
    Handle connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) fail_last(url);
    Handle request(::WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) fail_last(url);
    // Redirects are followed here, and only to HTTPS: a loopback test address may not bounce
    // to the network in plain text.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(request.get(), nullptr)) {
      // A timeout past the deadline is reported as the total limit; an earlier one is a stall or
      // connect timeout and keeps WinHTTP's own reason.
      if (::GetLastError() == ERROR_WINHTTP_TIMEOUT && Clock::now() >= deadline) out_of_time(url);
      fail_last(url);
    }
    // An unreadable status becomes 0 and is refused below as Other.
    const auto status = digits(header(request.get(), WINHTTP_QUERY_STATUS_CODE)).value_or(0);
    if (status >= 300 && status < 400) {
      const std::string location = platform::utf8_from_utf16(header(request.get(), WINHTTP_QUERY_LOCATION));
      if (redirects >= kMaxRedirects) fail(FetchFailure::Other, url, "too many redirects");
      // A missing Location is an empty string and a relative one has no scheme, so both end here
      // too.
      if (location.rfind("https://", 0) != 0)
        fail(FetchFailure::Other, url, "redirected to an address that is not HTTPS");
      // From here on, errors that name url show the redirect's target; those that name first_url
      // keep the address the caller asked for.
      url = location;
      continue;
    }
    if (status < 200 || status >= 300)
      fail(status >= 400 ? FetchFailure::HttpStatus : FetchFailure::Other, url,
           "HTTP status " + std::to_string(status));

    const auto too_large = [&] {
      throw FetchError(FetchFailure::TooLarge, "the answer from " + first_url + " is larger than " +
                                                   std::to_string(options.max_bytes) + " bytes");
    };
    const auto length = digits(header(request.get(), WINHTTP_QUERY_CONTENT_LENGTH));
    // Refuses on the announced length before on_start runs or any body is read. Without that
    // header the check in the loop is the one that holds.
    if (length && *length > options.max_bytes) too_large();
    // Runs once, for the final answer only; length is nullopt when the server announced none.
    if (options.on_start) options.on_start(length);

    // With on_body the chunks are handed on as they come and only their count is kept.
    std::string body;
    std::uint64_t received = 0;
    std::string chunk;
    for (;;) {
      // Each wait for data is bounded by the stall limit and by what is left of the total.
      DWORD wait = left_ms(deadline, kStallMs);
      if (wait == 0) out_of_time(url);
      ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
      DWORD available = 0;
      if (!::WinHttpQueryDataAvailable(request.get(), &available)) {
        // Any failure past the deadline counts as the total limit, whatever code WinHTTP gives.
        if (Clock::now() >= deadline) out_of_time(url);
        fail_last(url);
      }
      if (available == 0) break;  // the whole body is here
      // Refused as soon as the limit is passed: never more than max_bytes is taken.
      if (received + available > options.max_bytes) too_large();
      // At most 1 MiB per read, so the buffer stays small however much is waiting; the rest is
      // picked up by later passes.
      chunk.resize(std::min<DWORD>(available, 1 << 20));
      DWORD read = 0;
      if (!::WinHttpReadData(request.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read)) fail_last(url);
      if (read == 0) break;
      received += read;
      if (options.on_body) {
        // The view points into chunk, which the next pass overwrites: a callback that needs the
        // bytes later must copy them. Returning false ends the fetch as Aborted, without on_chunk
        // for that piece.
        if (!options.on_body(std::string_view(chunk.data(), read)))
          throw FetchError(FetchFailure::Aborted, "the download from " + first_url + " was stopped");
      } else {
        body.append(chunk.data(), read);
      }
      if (options.on_chunk) options.on_chunk(read);
    }
    // A connection cut early can look like a normal end: 600 bytes received of 1000 announced
    // fails here instead of passing as complete. Without an announced length this cannot be
    // checked.
    if (length && received != *length) fail(FetchFailure::Connect, url, "the answer ended before its announced length");
    // Empty when on_body took the chunks.
    return body;
  }
}

}  // namespace tarvo::updater
