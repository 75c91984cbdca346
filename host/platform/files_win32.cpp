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
      const EntryType type = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryType::Link
                             : (a & FILE_ATTRIBUTE_DIRECTORY)   ? EntryType::Directory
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

File File::open_read(const fs::path& path, std::error_code& ec) {
  const int fd = ::_wopen(sys(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  ec = fd < 0 ? last_errno() : std::error_code();
  return File(fd);
}

File File::create_exclusive(const fs::path& path, std::error_code& ec) {
  const int fd =
      ::_wopen(sys(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  ec = fd < 0 ? (errno == EEXIST ? std::make_error_code(std::errc::file_exists) : last_errno()) : std::error_code();
  return File(fd);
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
