// The Win32 side of the file-system layer: every path crosses as UTF-16, converted from and to
// UTF-8 here and nowhere else, and reaches each call absolute with the extended-length prefix
// (windows_long_path), so an order's tree deeper than 260 characters works on any Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "platform/files.hpp"

#include <windows.h>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

namespace tarvo::platform {

namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Win32 errors as the portable conditions the core compares against.
std::error_code from_win32(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::make_error_code(std::errc::permission_denied);
    case ERROR_NOT_SAME_DEVICE: return std::make_error_code(std::errc::cross_device_link);
    case ERROR_DIR_NOT_EMPTY: return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return std::make_error_code(std::errc::invalid_argument);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    default: return {static_cast<int>(e), std::system_category()};
  }
}

std::error_code last_error() { return from_win32(GetLastError()); }

std::wstring current_dir() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  for (int attempt = 0; size > 0 && attempt < 3; ++attempt) {
    std::wstring dir(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, dir.data());
    if (n == 0) break;
    if (n < size) {
      dir.resize(n);
      return dir;
    }
    size = n;  // changed meanwhile: try again with the new size
  }
  return {};
}

// What a file-system call is given for `path`.
std::wstring sys(const fs::path& path) { return long_path(path.native()); }

std::error_code last_errno() {
  const int e = errno;
  return {e ? e : EIO, std::generic_category()};
}

// Symbolic links and junctions are the reparse points that stand for another name; others (a
// cloud provider's placeholder, a deduplicated file) are the file or folder itself. `tag` is the
// reparse tag a listing gives in dwReserved0.
bool is_link(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag & 0x20000000u) /* IsReparseTagNameSurrogate */;
}

// The reparse tag of the entry at `long_form` (already in the long form), read from a listing of
// that one name; a link is assumed when it cannot be read, so that nothing is followed by doubt.
DWORD reparse_tag(const std::wstring& long_form) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(long_form.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0x20000000u;
  FindClose(find);
  return data.dwReserved0;
}

// An open handle on the file or folder itself (links followed), asking for no access to its
// content: enough for its identity, its final path and its attributes.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

HANDLE open_for_attributes(const std::wstring& long_form, DWORD access) {
  return CreateFileW(long_form.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

class Win32Listing final : public DirListing {
 public:
  Win32Listing(std::wstring folder, HANDLE find, const WIN32_FIND_DATAW& first)
      : folder_(std::move(folder)), find_(find), data_(first), pending_(true) {}
  ~Win32Listing() override { FindClose(find_); }

  bool next(DirEntry& entry, std::error_code& ec) override {
    for (;;) {
      if (!pending_) {
        if (!FindNextFileW(find_, &data_)) {
          const DWORD e = GetLastError();
          if (e != ERROR_NO_MORE_FILES) ec = from_win32(e);
          return false;
        }
      }
      pending_ = false;
      const wchar_t* name = data_.cFileName;
      if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
      const DWORD a = data_.dwFileAttributes;
      // Links and junctions are reparse points: reported, never followed.
      const EntryType type = is_link(a, data_.dwReserved0)    ? EntryType::Link
                             : (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryType::Directory
                                                              : EntryType::File;
      entry = {narrow(name), type};
      return true;
    }
  }

  bool has(const std::string& relative) const override {
    // Made long from the folder as given, so that '/' and ".." in `relative` are resolved too.
    const std::wstring path = long_path(folder_ + L'\\' + widen(relative));
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  std::wstring folder_;
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  bool pending_;
};

}  // namespace

fs::path path_from_utf8(std::string_view utf8) {
  fs::path p(widen(utf8));
  p.make_preferred();
  return p;
}

std::string path_to_utf8(const fs::path& path) {
  std::wstring w = path.native();
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return narrow(w);
}

std::unique_ptr<DirListing> open_listing(const fs::path& folder, std::error_code& ec) {
  // The long form never ends in a separator except at a drive's or share's root.
  const std::wstring dir = sys(folder);
  const std::wstring pattern = dir + ((dir.empty() || dir.back() == L'\\') ? L"*" : L"\\*");
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    ec = last_error();
    return nullptr;
  }
  ec.clear();
  return std::make_unique<Win32Listing>(folder.native(), find, data);
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system itself refuses an existing target, and
  // without MOVEFILE_COPY_ALLOWED a move between volumes fails so that the caller copies.
  if (MoveFileExW(sys(from).c_str(), sys(to).c_str(), 0)) return {};
  return last_error();
}

std::error_code rename_replace(const fs::path& from, const fs::path& to) {
  // A read-only file at `to` makes this fail (access denied), which is what we want.
  if (MoveFileExW(sys(from).c_str(), sys(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return last_error();
}

std::error_code remove_file(const fs::path& path) {
  const std::wstring p = sys(path);
  if (DeleteFileW(p.c_str())) return {};
  DWORD e = GetLastError();
  if (e == ERROR_ACCESS_DENIED) {
    const DWORD attrs = GetFileAttributesW(p.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(p.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      if (DeleteFileW(p.c_str())) return {};
      e = GetLastError();
      SetFileAttributesW(p.c_str(), attrs);  // left as it was when it stays
    }
  }
  return from_win32(e);
}

std::error_code make_dirs(const fs::path& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  const std::wstring target = sys(folder);
  // Only what lies below the root ("\\?\C:\", "\\?\UNC\server\share") is ever made here.
  std::size_t root = std::wstring::npos;
  if (target.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    const std::size_t server_end = target.find(L'\\', 8);
    if (server_end != std::wstring::npos) root = target.find(L'\\', server_end + 1);
    if (root == std::wstring::npos) return {};  // the share itself
  } else if (target.rfind(L"\\\\?\\", 0) == 0 && target.size() >= 7 && target[5] == L':') {
    root = 6;
  } else {
    // Not made absolute (no current folder): the system's own rules.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return ec;
  }
  if (root + 1 >= target.size()) return {};  // the root itself
  for (std::size_t end = target.find(L'\\', root + 1);; end = target.find(L'\\', end + 1)) {
    const std::wstring step = target.substr(0, end);
    const DWORD attrs = GetFileAttributesW(step.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(step.c_str(), nullptr)) {
        const DWORD e = GetLastError();
        // Made by someone else meanwhile: fine when it is a folder.
        const DWORD now = GetFileAttributesW(step.c_str());
        if (e != ERROR_ALREADY_EXISTS || now == INVALID_FILE_ATTRIBUTES) return from_win32(e);
        if (!(now & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
      }
    } else if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      return std::make_error_code(std::errc::not_a_directory);
    }
    if (end == std::wstring::npos) return {};
  }
}

std::error_code remove_empty_dir(const fs::path& folder) {
  if (RemoveDirectoryW(sys(folder).c_str())) return {};
  return last_error();
}

File::~File() {
  if (fd_ >= 0) ::_close(fd_);
}

// Files are opened with CreateFileW, which takes the long form on every Windows, and then handed
// to the C runtime as a descriptor for reading and writing. A handle made without security
// attributes is not inherited by programs we start.
namespace {
int descriptor_of(HANDLE h, int flags, std::error_code& ec) {
  if (h == INVALID_HANDLE_VALUE) {
    ec = last_error();
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (fd < 0) {
    ec = last_errno();
    CloseHandle(h);
    return -1;
  }
  ec.clear();
  return fd;
}
}  // namespace

File File::open_read(const fs::path& path, std::error_code& ec) {
  HANDLE h = CreateFileW(sys(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return File(descriptor_of(h, _O_RDONLY | _O_BINARY, ec));
}

File File::create_exclusive(const fs::path& path, std::error_code& ec) {
  // CREATE_NEW: the system refuses anything already at the path, a dangling link included.
  HANDLE h = CreateFileW(sys(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  return File(descriptor_of(h, _O_WRONLY | _O_BINARY, ec));
}

std::uint64_t File::size(std::error_code& ec) const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), &size)) {
    ec = last_error();
    return 0;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

long File::read(char* buffer, std::size_t size, std::error_code& ec) {
  const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  const int n = ::_read(fd_, buffer, chunk);
  if (n < 0) {
    ec = last_errno();
    return -1;
  }
  return n;
}

std::error_code File::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    const int n = ::_write(fd_, data, chunk);
    if (n < 0) return last_errno();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::sync() {
  if (::_commit(fd_) != 0) return last_errno();
  return {};
}

std::error_code File::close() {
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::_close(fd) != 0) return last_errno();
  return {};
}

namespace {

fs::file_status status_of(const fs::path& path, bool follow, std::error_code& ec) {
  const std::wstring p = sys(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  DWORD attributes = 0;
  if (GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) {
    attributes = data.dwFileAttributes;
    if (is_link(attributes, reparse_tag(p))) {
      if (!follow) {
        ec.clear();
        return fs::file_status(fs::file_type::symlink);
      }
      // Followed by opening what it names: a dangling link answers not found.
      Handle h(open_for_attributes(p, FILE_READ_ATTRIBUTES));
      BY_HANDLE_FILE_INFORMATION info{};
      if (!h.ok() || !GetFileInformationByHandle(h.h, &info))
        attributes = INVALID_FILE_ATTRIBUTES;
      else
        attributes = info.dwFileAttributes;
    }
  } else {
    attributes = INVALID_FILE_ATTRIBUTES;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    // A name no Windows file system can hold ('"', '<' …) names nothing that exists.
    if (e == ERROR_INVALID_NAME || e == ERROR_BAD_PATHNAME) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
      return fs::file_status(fs::file_type::not_found);
    }
    ec = from_win32(e);
    if (ec == std::errc::no_such_file_or_directory) return fs::file_status(fs::file_type::not_found);
    return fs::file_status(fs::file_type::none);
  }
  ec.clear();
  // As the C runtime reports it: a read-only file has no write permission.
  const fs::perms perms = (attributes & FILE_ATTRIBUTE_READONLY)
                              ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read |
                                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec
                              : fs::perms::all;
  return fs::file_status((attributes & FILE_ATTRIBUTE_DIRECTORY) ? fs::file_type::directory : fs::file_type::regular,
                         perms);
}

// The long form's prefix taken off again, for paths handed back to the core ("C:\…", "\\server\…").
fs::path without_prefix(std::wstring p) {
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return fs::path(L"\\\\" + p.substr(8));
  if (p.rfind(L"\\\\?\\", 0) == 0) return fs::path(p.substr(4));
  return fs::path(std::move(p));
}

}  // namespace

fs::file_status status(const fs::path& path, std::error_code& ec) { return status_of(path, true, ec); }
fs::file_status symlink_status(const fs::path& path, std::error_code& ec) { return status_of(path, false, ec); }

bool exists(const fs::path& path, std::error_code& ec) {
  const fs::file_status st = platform::status(path, ec);
  if (st.type() == fs::file_type::not_found) ec.clear();
  return !ec && st.type() != fs::file_type::not_found;
}

std::error_code remove_tree(const fs::path& path) {
  const std::wstring top = sys(path);
  const DWORD top_attributes = GetFileAttributesW(top.c_str());
  if (top_attributes == INVALID_FILE_ATTRIBUTES) {
    const std::error_code ec = last_error();
    return ec == std::errc::no_such_file_or_directory ? std::error_code() : ec;
  }
  // Anything but a plain folder is removed itself: a file, a link or junction (RemoveDirectoryW
  // takes a folder link away without entering it), and any other reparse point, which is never
  // entered either.
  const auto remove_entry = [](const std::wstring& p, DWORD attributes) -> std::error_code {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return remove_file(fs::path(p));
    if (RemoveDirectoryW(p.c_str())) return {};
    return last_error();
  };
  if (!(top_attributes & FILE_ATTRIBUTE_DIRECTORY) || (top_attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return remove_entry(top, top_attributes);

  // Depth first without recursion, so that no depth of tree can exhaust the stack: each folder's
  // entries are read whole first, then removed or entered one by one.
  struct Folder {
    std::wstring path;
    std::vector<std::pair<std::wstring, DWORD>> entries;
    std::size_t next = 0;
  };
  std::vector<Folder> stack;
  const auto enter = [&](const std::wstring& folder) -> std::error_code {
    Folder f{folder, {}, 0};
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return last_error();
    do {
      const wchar_t* n = data.cFileName;
      if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) continue;
      f.entries.emplace_back(folder + L'\\' + n, data.dwFileAttributes);
    } while (FindNextFileW(find, &data));
    const DWORD e = GetLastError();
    FindClose(find);
    if (e != ERROR_NO_MORE_FILES) return from_win32(e);
    stack.push_back(std::move(f));
    return {};
  };
  if (std::error_code ec = enter(top)) return ec;
  while (!stack.empty()) {
    Folder& f = stack.back();
    if (f.next == f.entries.size()) {
      const std::wstring done = std::move(f.path);
      stack.pop_back();
      if (std::error_code ec = remove_entry(done, FILE_ATTRIBUTE_DIRECTORY)) return ec;
      continue;
    }
    const auto [child, attributes] = f.entries[f.next++];
    std::error_code ec = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                             ? enter(child)
                             : remove_entry(child, attributes);
    if (ec && ec != std::errc::no_such_file_or_directory) return ec;  // gone meanwhile: fine
  }
  return {};
}

std::error_code copy_metadata(const fs::path& from, const fs::path& to, bool with_write_time) {
  const std::wstring source = sys(from), target = sys(to);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data)) return last_error();
  std::error_code ec;
  if (with_write_time) {
    Handle h(open_for_attributes(target, FILE_WRITE_ATTRIBUTES));
    if (!h.ok() || !SetFileTime(h.h, nullptr, nullptr, &data.ftLastWriteTime)) ec = last_error();
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    const DWORD now = GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(target.c_str(), now | FILE_ATTRIBUTE_READONLY))
      if (!ec) ec = last_error();
  }
  return ec;
}

std::error_code copy_link(const fs::path&, const fs::path&) { return std::make_error_code(std::errc::not_supported); }

bool is_writable_file(const fs::path& path) {
  Handle h(CreateFileW(sys(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h.ok();
}

fs::path canonical(const fs::path& path, std::error_code& ec) {
  Handle h(open_for_attributes(sys(path), 0));
  if (!h.ok()) {
    ec = last_error();
    return {};
  }
  // The longest path the system knows, so that one call always fits (Wine answers a short buffer
  // with a failure rather than the size it needs).
  std::wstring out(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h.h, out.data(), static_cast<DWORD>(out.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 && GetLastError() == ERROR_MORE_DATA) {
    // Wine answers so for any path past 260 characters: the long form, made the way the system
    // reads a path, stands in (links on the way stay unresolved; callers compare identities too).
    ec.clear();
    return without_prefix(sys(path));
  }
  if (n == 0 || n >= out.size()) {
    ec = last_error();
    if (!ec) ec = std::make_error_code(std::errc::filename_too_long);
    return {};
  }
  out.resize(n);
  ec.clear();
  return without_prefix(std::move(out));
}

fs::path weakly_canonical(const fs::path& path, std::error_code& ec) {
  // ".." is applied to the name as written, as Windows itself does for a path it is given.
  const fs::path whole = without_prefix(sys(path));
  fs::path head = whole, tail;
  for (;;) {
    fs::path resolved = platform::canonical(head, ec);
    if (!ec) return tail.empty() ? resolved : resolved / tail;
    if (ec != std::errc::no_such_file_or_directory || !head.has_relative_path()) return {};
    tail = tail.empty() ? head.filename() : head.filename() / tail;
    head = head.parent_path();
  }
}

bool equivalent(const fs::path& a, const fs::path& b, std::error_code& ec) {
  Handle ha(open_for_attributes(sys(a), 0)), hb(open_for_attributes(sys(b), 0));
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!ha.ok() || !hb.ok() || !GetFileInformationByHandle(ha.h, &ia) || !GetFileInformationByHandle(hb.h, &ib)) {
    ec = last_error();
    return false;
  }
  ec.clear();
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

std::wstring utf16_from_utf8(std::string_view utf8) { return widen(utf8); }
std::string utf8_from_utf16(std::wstring_view utf16) { return narrow(utf16); }
std::wstring long_path(std::wstring_view path) { return windows_long_path(path, current_dir()); }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(narrow(wide[i]));
  LocalFree(wide);
  return out;
}

}  // namespace tarvo::platform
