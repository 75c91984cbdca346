/*
 * Turns version text into a Version and orders two of them. Parsing peels the text from the right,
 * build part first, then pre-release, and leaves the three-number core for last; one bad piece
 * refuses the whole text. The order relies on what parsing has checked: pre-release identifiers
 * are non-empty and numeric ones carry no leading zeros.
 */
#include "version.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace tarvo::updater {
namespace {

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool identifier_chars(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

std::optional<std::uint64_t> number(const std::string& s) {
  // Nineteen digits stay below 2^64, so stoull cannot overflow or throw here.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
  return std::stoull(s);
}

// Keeps empty parts: "1..2" gives "1", "", "2", and empty text gives one empty part, so the
// callers' checks refuse stray separators.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(const std::string& text) {
  if (text.empty() || text.size() > 256) return std::nullopt;
  std::string core = text;
  Version v;
  // The build part goes first because it may hold hyphens: in "1.0.0+a-b" the dash starts no
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string::npos) {
    v.build = core.substr(plus + 1);
    core.resize(plus);
    for (const auto& id : split(v.build, '.'))
      if (!identifier_chars(id)) return std::nullopt;
  }
  if (auto dash = core.find('-'); dash != std::string::npos) {
    v.pre = split(core.substr(dash + 1), '.');
    core.resize(dash);
    for (const auto& id : v.pre) {
      if (!identifier_chars(id)) return std::nullopt;
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    }
  }
  auto nums = split(core, '.');
  if (nums.size() != 3) return std::nullopt;
  auto a = number(nums[0]), b = number(nums[1]), c = number(nums[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

int compare(const Version& a, const Version& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release has no identifiers, so true against false gives 1 and 1.0.0 sorts after 1.0.0-rc.1.
  if (a.pre.empty() || b.pre.empty()) return cmp(a.pre.empty(), b.pre.empty());
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Same length without leading zeros: the longer number is the larger one.
      if (int c = cmp(x.size(), y.size())) return c;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  return cmp(a.pre.size(), b.pre.size());
}

}  // namespace tarvo::updater
