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

// The icon the window and Explorer show: the same picture as the Linux package's (its PNG, as
// tarvo.ico holds it), not the system's blank program icon.
TEST(AppManifest, TarvoExeCarriesThePackagesIcon) {
  HMODULE exe = LoadLibraryExW(beside_this_program(L"tarvo.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(exe) << "cannot open tarvo.exe beside the tests: " << GetLastError();
  HICON icon = static_cast<HICON>(LoadImageW(exe, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  // The group's one image is the PNG itself (resource type RT_ICON, id 1 as windres numbers it).
  std::string png;
  if (HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3))) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    if (data) png.assign(data, SizeofResource(exe, found));
  }
  if (icon) DestroyIcon(icon);
  FreeLibrary(exe);
  EXPECT_TRUE(icon) << "tarvo.exe has no icon 1";
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The IHDR's width and height: the 192-pixel picture of the package.
  const auto side = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(side(16), 192);
  EXPECT_EQ(side(20), 192);
}

}  // namespace
#endif
