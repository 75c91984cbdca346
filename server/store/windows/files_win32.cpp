// store/files.hpp on Windows: CreateFileW on the extended-length form of each path, handed to
// the C runtime as a descriptor where zlib needs one; flushes with FlushFileBuffers (_commit);
// one-step replacement with MoveFileExW; locks with LockFileEx.
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>

#include "store/files.hpp"

namespace tarvo::store {
namespace fs = std::filesystem;
namespace {

std::wstring sys(const fs::path& path) { return windows_extended_path(path.native()); }

std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w(text ? text : L"", n);
  if (text) ::LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  std::string out = utf8_of(fs::path(w));
  return out.empty() ? "error " + std::to_string(code) : out;
}

// Handles of this process are never inherited by the programs it starts.
SECURITY_ATTRIBUTES* not_inherited() {
  static SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  return &sa;
}

int to_descriptor(HANDLE h, int flags, std::string& error) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    error = "too many open files";
  }
  return fd;
}

}  // namespace

int create_file_for_writing(const fs::path& path, std::string& error) {
  // Shared for reading only: nothing else writes a file this one is writing.
  HANDLE h = ::CreateFileW(sys(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, not_inherited(), CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = system_message(::GetLastError());
    return -1;
  }
  return to_descriptor(h, _O_WRONLY, error);
}

int open_file_for_reading(const fs::path& path, bool& not_a_file, std::string& error) {
  not_a_file = false;
  const std::wstring name = sys(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    not_a_file = true;
    return -1;
  }
  HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           not_inherited(), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = system_message(::GetLastError());
    return -1;
  }
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    not_a_file = true;
    return -1;
  }
  return to_descriptor(h, _O_RDONLY, error);
}

int duplicate_descriptor(int fd) {
  // _dup makes an inheritable handle; this one is not.
  HANDLE source = reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), copy = nullptr;
  if (source == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return -1;
  std::string ignored;
  return to_descriptor(copy, 0, ignored);
}

bool write_descriptor(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const int n = ::_write(fd, data, chunk);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool flush_descriptor(int fd) { return ::_commit(fd) == 0; }
void close_descriptor(int fd) { ::_close(fd); }

FILE* open_stdio(const fs::path& path, const char* mode) {
  const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(sys(path).c_str(), (wmode + L"N").c_str());  // N: not inherited
}

void replace_file(const fs::path& from, const fs::path& to, std::error_code& ec) {
  ec.clear();
  if (!::MoveFileExW(sys(from).c_str(), sys(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

std::optional<std::intptr_t> lock_file(const fs::path& path, bool exclusive) {
  // Every sharing allowed: the lock is the byte range below, not the way the file is opened.
  HANDLE h = ::CreateFileW(sys(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, not_inherited(), OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!::LockFileEx(h, flags, 0, 1, 0, &at)) {
    ::CloseHandle(h);
    return std::nullopt;
  }
  return reinterpret_cast<std::intptr_t>(h);
}

void unlock_file(std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace tarvo::store
