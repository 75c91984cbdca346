/*
 * Judges an address by its lowercased beginning: https with something after it passes, plain http
 * only before a loopback name.
 */
#include "http.hpp"

#include <algorithm>
#include <cctype>

namespace tarvo::updater {

bool is_allowed_url(const std::string& url) {
  std::string u = url;
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::tolower(c); });
  if (u.rfind("https://", 0) == 0) return u.size() > 8;
  if (u.rfind("http://", 0) != 0) return false;
  const std::string rest = u.substr(7);
  for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
    const std::string h = host;
    // Requires the end, a colon or a slash after the name: localhost:8080 passes, localhostile
    // does not.
    if (rest.rfind(h, 0) == 0 && (rest.size() == h.size() || rest[h.size()] == ':' || rest[h.size()] == '/'))
      return true;
  }
  return false;
}

}  // namespace tarvo::updater
