#include "folder_scan.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <system_error>

#include "folder_tree.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {

Json to_json(const std::vector<ScannedOsFolder>& folders) {
  Json list = Json::array();
  for (const auto& f : folders) list.push_back(Json{{"identifier", f.identifier}, {"os_path", f.os_path}});
  return list;
}

namespace {

// Calls each(listing, name) for every real subfolder of `folder`, in listing order. Reads the
// listing once and takes each entry's type from it where the file system gives it, so a folder
// of thousands costs a handful of system calls rather than one per entry.
template <typename Each>
void for_each_subdir(const fs::path& folder, std::ostream& log, Each&& each) {
  std::error_code ec;
  auto listing = platform::open_listing(folder, ec);
  if (!listing) {
    log << "[scan_os_folders] failed to read directory " << platform::path_to_utf8(folder) << ": "
        << system_error_text(ec) << '\n';
    return;
  }
  platform::DirEntry entry;
  for (;;) {
    ec.clear();
    const bool more = listing->next(entry, ec);
    if (ec) {
      // A failed step of the listing ends it; what was listed so far is kept. An entry whose
      // type could not be read is skipped.
      log << "[scan_os_folders] failed to read an entry inside " << platform::path_to_utf8(folder) << ": "
          << system_error_text(ec) << '\n';
      if (more) continue;
      return;
    }
    if (!more) return;
    // Links are neither returned nor followed.
    if (entry.type == platform::EntryType::Directory) each(*listing, entry.name);
  }
}

}  // namespace

std::vector<fs::path> list_subdirs(const fs::path& folder, std::ostream& log) {
  std::vector<fs::path> dirs;
  for_each_subdir(folder, log, [&](const platform::DirListing&, const std::string& name) {
    dirs.push_back(folder / platform::path_from_utf8(name));
  });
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

  fs::path user_path = platform::path_from_utf8(base_path) / platform::path_from_utf8(clean_user);
  std::error_code ec;
  bool exists = platform::exists(user_path, ec);
  // When existence cannot be established (no right to look) the listing below reports why.
  if (!exists && !ec) {
    log << "[scan_os_folders] user path does not exist: " << platform::path_to_utf8(user_path)
        << " (base_path=" << quoted(base_path) << ", user_name=" << quoted(user_name)
        << ", clean_user_name=" << quoted(clean_user) << ") — returning empty list\n";
    return found;
  }

  // Any one marker makes a service-order folder, so the order of the tests changes only their count.
  auto probe_order = OS_FOLDER_MARKERS;
  for (const fs::path& year : list_subdirs(user_path, log)) {
    for (const fs::path& month : list_subdirs(year, log)) {
      for_each_subdir(month, log, [&](const platform::DirListing& month_listing, const std::string& name) {
        // Looked up from the month folder itself: only two path components to resolve per test.
        std::string probe = name;
        probe += '/';
        const std::size_t stem = probe.size();
        bool is_os_folder = false;
        for (std::size_t i = 0; i < probe_order.size(); ++i) {
          probe.resize(stem);
          probe += probe_order[i];
          // Like an existence test: a marker may be a file, a folder or a link to one.
          if (month_listing.has(probe)) {
            is_os_folder = true;
            // An office's folders share their layout: the marker just found is tried first next.
            std::rotate(probe_order.begin(), probe_order.begin() + static_cast<std::ptrdiff_t>(i),
                        probe_order.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            break;
          }
        }
        if (!is_os_folder) return;
        found.push_back(
            {utf8_lossy(identifier_from_folder_name(name)), path_text(month / platform::path_from_utf8(name))});
      });
    }
  }

  if (found.empty())
    log << "[scan_os_folders] no OS folders matched under " << platform::path_to_utf8(user_path)
        << " — the folder structure may have changed (expected base_path/user/year/month/OS)\n";
  return found;
}

}  // namespace tarvo
