// The parts of store/files.hpp that are the same on every system.
#include "store/files.hpp"

#include <algorithm>
#include <vector>

namespace tarvo::store {
namespace {

constexpr wchar_t kSep = L'\\';

bool starts_with(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const auto u = path.u8string();
  return std::string(u.begin(), u.end());
}

std::wstring windows_extended_path(std::wstring_view path) {
  std::wstring p(path);
  std::replace(p.begin(), p.end(), L'/', kSep);
  // Device, extended and NT object forms go to the system as they are.
  if (starts_with(p, L"\\\\?\\") || starts_with(p, L"\\\\.\\") || starts_with(p, L"\\??\\")) return std::wstring(path);
  std::wstring root, prefix;
  if (p.size() >= 3 && is_drive_letter(p[0]) && p[1] == L':' && p[2] == kSep) {
    root = p.substr(0, 2);
    prefix = L"\\\\?\\" + root;
  } else if (p.size() > 2 && p[0] == kSep && p[1] == kSep) {
    // "\\server\share": both names present, or there is nothing to open.
    const auto server_end = p.find(kSep, 2);
    if (server_end == std::wstring::npos || server_end == 2) return std::wstring(path);
    auto share_end = p.find(kSep, server_end + 1);
    if (share_end == server_end + 1 || server_end + 1 == p.size()) return std::wstring(path);
    if (share_end == std::wstring::npos) share_end = p.size();
    root = p.substr(0, share_end);
    prefix = L"\\\\?\\UNC\\" + root.substr(2);
  } else {
    return std::wstring(path);  // relative, "C:x" or "\x": the system resolves those itself
  }
  // The prefix turns the system's clean-up of names off, so it is done here as the system does
  // it: empty and "." names dropped, ".." takes the name before it (never the root), and a name
  // loses its trailing dots and spaces.
  std::vector<std::wstring> names;
  const std::wstring_view rest = std::wstring_view(p).substr(root.size());
  std::size_t start = 0;
  while (start <= rest.size()) {
    const auto end = std::min(rest.find(kSep, start), rest.size());
    std::wstring name(rest.substr(start, end - start));
    start = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::wstring out = prefix;
  for (const auto& n : names) out += kSep + n;
  if (names.empty()) out += kSep;
  return out;
}

}  // namespace tarvo::store
