// tarvo.exe carries its application manifest (host/app/tarvo.manifest through tarvo.rc): read from
// the built executable beside this test program, where the system reads it when it starts one.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring beside_this_program(const wchar_t* name) {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

TEST(AppManifest, TarvoExeAsksForLongPathsPerMonitorDpiCommonControls6AndUtf8) {
  HMODULE exe = LoadLibraryExW(beside_this_program(L"tarvo.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(exe) << "cannot open tarvo.exe beside the tests: " << GetLastError();
  // Resource 1 of type RT_MANIFEST: the manifest of a program (CREATEPROCESS_MANIFEST_RESOURCE_ID).
  HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  std::string xml;
  if (found) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    if (data) xml.assign(data, SizeofResource(exe, found));
  }
  FreeLibrary(exe);
  ASSERT_FALSE(xml.empty()) << "tarvo.exe has no application manifest";
  for (const char* expected : {
           "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
           "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
       })
    EXPECT_NE(xml.find(expected), std::string::npos) << expected;
}

}  // namespace
#endif
