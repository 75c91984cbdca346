// The parts of the file-system layer that are the same on every system.
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cwctype>

namespace tarvo::platform {

namespace {

constexpr wchar_t kSep = L'\\';

bool starts_with(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool is_unc(std::wstring_view path) { return path.size() > 1 && path[0] == kSep && path[1] == kSep; }

// The extended-length prefix taken off again, for a current folder given in that form.
std::wstring without_prefix(std::wstring_view path) {
  if (starts_with(path, L"\\\\?\\UNC\\")) return L"\\\\" + std::wstring(path.substr(8));
  if (starts_with(path, L"\\\\?\\")) return std::wstring(path.substr(4));
  return std::wstring(path);
}

// The drive ("C:") or share ("\\server\share") a path starts with; empty when it has none.
std::wstring root_of(std::wstring_view path) {
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':') return std::wstring(path.substr(0, 2));
  if (is_unc(path)) {
    const auto server_end = path.find(kSep, 2);
    if (server_end == std::wstring_view::npos || server_end == 2) return {};
    const auto share_end = path.find(kSep, server_end + 1);
    if (server_end + 1 == path.size() || share_end == server_end + 1) return {};  // no share
    return std::wstring(path.substr(0, share_end));
  }
  return {};
}

}  // namespace

std::wstring windows_long_path(std::wstring_view path, std::wstring_view current_dir) {
  if (path.empty()) return {};
  // Already in a form the system takes as it is: extended-length, device or NT object paths.
  if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\") || starts_with(path, L"\\??\\"))
    return std::wstring(path);
  std::wstring p(path);
  std::replace(p.begin(), p.end(), L'/', kSep);
  if (starts_with(p, L"\\\\?\\") || starts_with(p, L"\\\\.\\")) return p;  // the same, written with '/'

  // Made absolute first, as the system does for a relative path.
  const std::wstring cwd = without_prefix(current_dir);
  std::wstring root = root_of(p);
  std::wstring absolute;
  if (is_unc(p)) {
    if (root.empty()) return std::wstring(path);  // "\\server" without its share: nothing to open
    absolute = p;
  } else if (!root.empty() && p.size() > 2 && p[2] == kSep) {
    absolute = p;  // "C:\…"
  } else if (!root.empty()) {
    // "D:x": from the current folder when that is on D:, else from the drive's root (the system's
    // own answer when it keeps no current folder for that drive).
    const bool same_drive = cwd.size() >= 2 && std::towupper(cwd[0]) == std::towupper(p[0]) && cwd[1] == L':';
    absolute = (same_drive ? cwd : root) + kSep + p.substr(2);
  } else if (p[0] == kSep) {
    // "\x": on the current folder's drive or share.
    const std::wstring cwd_root = root_of(cwd);
    if (cwd_root.empty()) return std::wstring(path);
    absolute = cwd_root + p;
  } else {
    if (root_of(cwd).empty() || (!is_unc(cwd) && (cwd.size() < 3 || cwd[2] != kSep))) return std::wstring(path);
    absolute = cwd + kSep + p;
  }
  root = root_of(absolute);

  // The prefix turns the system's own clean-up off, so it is done here as the system does it:
  // empty and "." names dropped, ".." takes the name before it (never the drive or share), a name
  // that ends in one dot loses it, and the last name loses its trailing dots and spaces.
  std::vector<std::wstring> names;
  const std::wstring_view rest = std::wstring_view(absolute).substr(root.size());
  const bool ends_in_separator = !rest.empty() && rest.back() == kSep;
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
    if (name.size() >= 2 && name.back() == L'.' && name[name.size() - 2] != L'.') name.pop_back();
    names.push_back(std::move(name));
  }
  if (!ends_in_separator && !names.empty()) {
    std::wstring& last = names.back();
    while (!last.empty() && (last.back() == L'.' || last.back() == L' ')) last.pop_back();
    if (last.empty()) names.pop_back();
  }

  std::wstring out = is_unc(root) ? L"\\\\?\\UNC\\" + root.substr(2) : L"\\\\?\\" + root;
  if (names.empty()) return out + kSep;
  for (const auto& name : names) out += kSep + name;
  return out;
}

std::string windows_name_refusal(std::string_view name) {
  if (name.empty()) return "it is empty";
  const char last = name.back();
  if (last == '.' || last == ' ') return "Windows does not accept a name that ends with a dot or a space";
  for (unsigned char c : name) {
    if (c < 0x20) return "Windows does not accept control characters in a name";
    if (std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return std::string("Windows does not accept the character '") + static_cast<char>(c) + "' in a name";
  }
  // Device names are refused with any extension and in any case: "con", "Nul.txt", "COM1.doc".
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  bool device = std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
  if (!device && stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0))
    device = stem[3] >= '0' && stem[3] <= '9';
  // The superscript digits count as well ("COM¹").
  if (!device && stem.size() == 5 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0))
    device = stem.substr(3) == "\xC2\xB9" || stem.substr(3) == "\xC2\xB2" || stem.substr(3) == "\xC2\xB3";
  if (device) return "\"" + std::string(name) + "\" is a device name on Windows";
  return {};
}

std::string name_refusal(std::string_view name) {
#ifdef _WIN32
  return windows_name_refusal(name);
#else
  (void)name;
  return {};
#endif
}

}  // namespace tarvo::platform
