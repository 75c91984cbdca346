// The updater's operating-system calls on Windows: UTF-16 wherever a path or a command line
// crosses, converted by the file-system layer, and every file-system call given the path's long
// form (platform::long_path).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "updater/system.hpp"

#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/files.hpp"
#include "updater/install.hpp"

namespace tarvo::updater::sys {
namespace {

using platform::utf16_from_utf8;
using platform::utf8_from_utf16;

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address through
// the cast pointer, hence the LocalFree. Line ends and the final period are trimmed so the text
// fits inside a longer message: "Access is denied.\r\n" becomes "Access is denied". A code without
// a text gives "error " and its number.
std::string win32_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n && text ? utf8_from_utf16(std::wstring_view(text, n)) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}

// Has to be called before any cleanup, because another system call may replace the last error.
std::string last_error_text(const std::string& what) { return what + ": " + win32_text(GetLastError()); }

// Closes its handle at the end of the scope, also when an exception leaves it. Both null and
// INVALID_HANDLE_VALUE count as no handle, since CreateFileW fails with the latter. It must not be
// copied, or the same handle would be closed twice.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Starts `program` with `line`; the caller owns the handles in `pi`.
PROCESS_INFORMATION create_process(const std::wstring* program, const std::string& line, const std::string& what) {
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring cmd = utf16_from_utf8(line);
  cmd.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // With a null `program` the system takes the first word of the line and searches for it; with a
  // path it starts just that file. No handles are inherited, and the null environment means the
  // child gets this process's own.
  if (!CreateProcessW(program ? program->c_str() : nullptr, cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi))
    throw std::runtime_error(last_error_text("cannot start " + what));
  return pi;
}

// windows_command_line reports arguments it refuses as std::invalid_argument, which is not a
// std::runtime_error; the translation keeps to the error type the header promises.
std::string command_line(const std::vector<std::string>& argv) {
  try {
    return windows_command_line(argv);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(std::string("cannot start the program: ") + e.what());
  }
}

}  // namespace

std::string write_private_temp(const std::string& file_name, std::string_view bytes) {
  // Separators would lead out of the new folder, and a colon can name a drive or an alternate data
  // stream. A non-empty answer from windows_name_refusal also refuses the name.
  if (file_name.empty() || file_name.find_first_of("/\\:") != std::string::npos || file_name == "." ||
      file_name == ".." || !platform::windows_name_refusal(file_name).empty())
    throw std::runtime_error("bad installer file name");
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  // A result above MAX_PATH is the size the buffer would have needed, so `base` holds no usable
  // path then.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error(last_error_text("no temporary folder"));
  std::wstring dir;
  // A new folder each time: creating it fails when the name is taken, so nobody else's folder is used.
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    wchar_t suffix[16];
    // Eight hexadecimal digits, padded with zeros: 255 gives "000000ff". The folder name is
    // appended directly because GetTempPathW ends its path with a backslash.
    swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random()));
    dir = std::wstring(base, n) + L"tarvo-update-" + suffix;
    if (CreateDirectoryW(platform::long_path(dir).c_str(), nullptr)) break;
    // Only a taken name is worth another try, and after 101 tries (0 to 100) that gives up as
    // well; other errors end the loop at once.
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
      throw std::runtime_error(last_error_text("cannot create a temporary folder"));
  }
  const std::wstring path = dir + L'\\' + utf16_from_utf8(file_name);
  const std::string utf8_path = utf8_from_utf16(path);
  // CREATE_NEW fails if the file already exists, and the share mode 0 keeps others from opening it
  // until the handle is closed.
  HANDLE file = CreateFileW(platform::long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::string why = last_error_text("cannot write the installer");
    RemoveDirectoryW(platform::long_path(dir).c_str());
    throw std::runtime_error(why);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in 32 bits, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    // A success that wrote nothing is treated as a failure, otherwise the loop could go round
    // forever.
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      std::string why = last_error_text("cannot write the installer");
      CloseHandle(file);
      remove_private_temp(utf8_path);
      throw std::runtime_error(why);
    }
    done += written;
  }
  if (!CloseHandle(file)) {
    std::string why = last_error_text("cannot write the installer");
    remove_private_temp(utf8_path);
    throw std::runtime_error(why);
  }
  return utf8_path;
}

void remove_private_temp(const std::string& path) {
  const std::wstring wide = utf16_from_utf8(path);
  // The file is deleted before its folder, since RemoveDirectoryW takes only an empty one.
  // Failures of either step are not reported.
  DeleteFileW(platform::long_path(wide).c_str());
  const auto sep = wide.find_last_of(L"\\/");
  if (sep != std::wstring::npos) RemoveDirectoryW(platform::long_path(wide.substr(0, sep)).c_str());
}

int run_and_wait(const std::vector<std::string>& argv) {
  // argv[0] is looked up by the system (the search path among others).
  PROCESS_INFORMATION pi = create_process(nullptr, command_line(argv), argv.at(0));
  // Both handles are owned from here, so they are closed even when the wait or the exit code query
  // throws.
  Handle process{pi.hProcess}, thread{pi.hThread};
  if (WaitForSingleObject(pi.hProcess, INFINITE) != WAIT_OBJECT_0)
    throw std::runtime_error(last_error_text("cannot wait for " + argv[0]));
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) throw std::runtime_error(last_error_text("no exit code of " + argv[0]));
  // Exit codes are unsigned 32-bit values, so large ones turn negative: 0xC0000005 becomes
  // -1073741819. Zero stays zero, which is what callers test for.
  return static_cast<int>(code);
}

void start_detached(const std::string& program, const std::string& command_line) {
  const std::wstring wide = utf16_from_utf8(program);
  PROCESS_INFORMATION pi = create_process(&wide, command_line, program);
  // Closing the handles does not end the new process; it only gives up this process's hold on it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

std::string system_program(const std::string& name) {
  wchar_t dir[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  // The path is put together without looking whether the file is there.
  return utf8_from_utf16(std::wstring(dir, n)) + "\\" + name;
}

std::string executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut, so the buffer doubles from 260 up
    // to 33280 characters; if that is still too short, the answer is empty.
    if (n < buf.size()) return utf8_from_utf16(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string file_stamp(const std::string& path) {
  // Asks for attributes only and shares everything, so the stamp can be taken while the program is
  // running and does not block its replacement.
  Handle file{CreateFileW(platform::long_path(utf16_from_utf8(path)).c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  BY_HANDLE_FILE_INFORMATION info;
  if (file.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.h, &info)) return {};
  // Joins two 32-bit halves into one number: high 1 and low 5 give 4294967301.
  auto both = [](DWORD high, DWORD low) { return std::to_string((static_cast<unsigned long long>(high) << 32) | low); };
  return std::to_string(info.dwVolumeSerialNumber) + ":" + both(info.nFileIndexHigh, info.nFileIndexLow) + ":" +
         both(info.nFileSizeHigh, info.nFileSizeLow) + ":" +
         both(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
}

std::string replace_process(const std::string& path, const std::vector<std::string>& args) {
  // Windows has no exec: the new program starts beside this one, which then ends at once.
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    start_detached(path, command_line(argv));
  } catch (const std::exception& e) {
    return e.what();
  }
  // Reached only when the new program has started; a failed start has returned its reason above
  // and leaves this process running.
  std::exit(0);
}

}  // namespace tarvo::updater::sys
