// A stand-in for an installer in the tests of how installers are started: writes the command line
// it was given (GetCommandLineW, as UTF-8) to "<its own path without .exe>.cmdline", and ends
// with the number of arguments it received as its exit code.
#include <windows.h>
#include <string>

int wmain(int argc, wchar_t**) {
  const wchar_t* line = GetCommandLineW();
  const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(), n, nullptr, nullptr);

  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  if (self.size() > 4 && self.compare(self.size() - 4, 4, L".exe") == 0) self.resize(self.size() - 4);
  // Written aside and renamed, so that a reader waiting for the file never sees half of it.
  const std::wstring partial = self + L".partial", done = self + L".cmdline";
  HANDLE f = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -1;
  DWORD written = 0;
  const BOOL ok = WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(f);
  if (!ok || written != utf8.size() || !MoveFileExW(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING))
    return -1;
  return argc - 1;
}
