#include "folder_scan.hpp"

#include <cstdio>
#include <ostream>
#include <system_error>

#include "folder_tree.hpp"

namespace fs = std::filesystem;

namespace tarvo {

Json to_json(const std::vector<ScannedOsFolder>& folders) {
  Json list = Json::array();
  for (const auto& f : folders) list.push_back(Json{{"identifier", f.identifier}, {"os_path", f.os_path}});
  return list;
}

std::vector<fs::path> list_subdirs(const fs::path& folder, std::ostream& log) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    log << "[scan_os_folders] failed to read directory " << folder.string() << ": " << system_error_text(ec)
        << '\n';
    return dirs;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // The entry's type comes from the listing itself where the file system gives it, so most
    // entries cost no extra system call (symlink_status() would always ask again).
    std::error_code entry_ec;
    bool link = it->is_symlink(entry_ec);
    bool dir = !entry_ec && !link && it->is_directory(entry_ec);
    if (entry_ec) {
      log << "[scan_os_folders] failed to read an entry inside " << folder.string() << ": "
          << system_error_text(entry_ec) << '\n';
      continue;
    }
    if (dir) dirs.push_back(it->path());
  }
  // A failed step of the listing ends it; what was listed so far is kept.
  if (ec)
    log << "[scan_os_folders] failed to read an entry inside " << folder.string() << ": " << system_error_text(ec)
        << '\n';
  return dirs;
}

std::string identifier_from_folder_name(std::string_view name) {
  auto cut = name.find(" - ");
  return std::string(cut == std::string_view::npos ? name : name.substr(0, cut));
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::vector<ScannedOsFolder> scan_os_folders(const std::string& base_path, const std::string& user_name,
                                             std::ostream& log) {
  std::vector<ScannedOsFolder> found;
  std::string clean_user = clean_name(user_name);
  // The user folder must be one real folder below the base: never search the base itself, its
  // parent or a path cut short by a NUL character.
  if (clean_user.empty() || clean_user == "." || clean_user == ".." || clean_user.find('\0') != std::string::npos) {
    log << "[scan_os_folders] invalid user name " << quoted(user_name) << " (base_path=" << quoted(base_path)
        << ", clean_user_name=" << quoted(clean_user) << ") — returning empty list\n";
    return found;
  }
  if (base_path.find('\0') != std::string::npos) {
    log << "[scan_os_folders] invalid base path " << quoted(base_path) << " — returning empty list\n";
    return found;
  }

  fs::path user_path = fs::path(base_path) / clean_user;
  std::error_code ec;
  bool exists = fs::exists(user_path, ec);
  // When existence cannot be established (no right to look) the listing below reports why.
  if (!exists && !ec) {
    log << "[scan_os_folders] user path does not exist: " << user_path.string()
        << " (base_path=" << quoted(base_path) << ", user_name=" << quoted(user_name)
        << ", clean_user_name=" << quoted(clean_user) << ") — returning empty list\n";
    return found;
  }

  for (const fs::path& year : list_subdirs(user_path, log)) {
    for (const fs::path& month : list_subdirs(year, log)) {
      for (const fs::path& candidate : list_subdirs(month, log)) {
        bool is_os_folder = false;
        for (std::string_view marker : OS_FOLDER_MARKERS) {
          std::error_code marker_ec;
          if (fs::exists(candidate / marker, marker_ec)) {
            is_os_folder = true;
            break;
          }
        }
        if (!is_os_folder) continue;
        found.push_back({utf8_lossy(identifier_from_folder_name(candidate.filename().string())),
                         path_text(candidate)});
      }
    }
  }

  if (found.empty())
    log << "[scan_os_folders] no OS folders matched under " << user_path.string()
        << " — the folder structure may have changed (expected base_path/user/year/month/OS)\n";
  return found;
}

}  // namespace tarvo
