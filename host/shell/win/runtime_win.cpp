#include "shell/win/runtime_win.hpp"

#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <shellapi.h>

#include "platform/files.hpp"
#include "shell/win/window_rules.hpp"

namespace tarvo::shell::win {
namespace {

std::wstring wide(const std::string& s) { return platform::utf16_from_utf8(s); }

std::string executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return platform::utf8_from_utf16(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void open_download_page() {
  ShellExecuteW(nullptr, L"open", wide(kRuntimeDownloadUrl).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

std::string test_switch() {
  const char* value = std::getenv(kTestSwitch);
  return value ? value : "";
}

std::optional<Loader> load_loader(std::string& error) {
  const auto path = loader_path(executable_path());
  if (!path) {
    error = "the program's own path is not absolute";
    return std::nullopt;
  }
  // Its full path, and only the system folder for what it loads in turn: never a library of the
  // same name in the working folder or on the search path.
  HMODULE module =
      LoadLibraryExW(wide(*path).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    error = "unable to load " + *path + " (Windows error " + std::to_string(GetLastError()) + ")";
    return std::nullopt;
  }
  Loader loader;
  loader.create_environment =
      entry<decltype(loader.create_environment)>(module, "CreateCoreWebView2EnvironmentWithOptions");
  loader.available_version =
      entry<decltype(loader.available_version)>(module, "GetAvailableCoreWebView2BrowserVersionString");
  if (!loader.create_environment || !loader.available_version) {
    error = *path + " is not the WebView2 loader";
    FreeLibrary(module);
    return std::nullopt;
  }
  return loader;
}

std::optional<std::wstring> runtime_version(const Loader& loader, HRESULT& hr) {
  LPWSTR version = nullptr;
  hr = loader.available_version(nullptr, &version);
  // The loader answers S_OK with no version as well when nothing is installed.
  if (FAILED(hr) || !version) {
    if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (version) CoTaskMemFree(version);
    return std::nullopt;
  }
  std::wstring out(version);
  CoTaskMemFree(version);
  return out;
}

bool offer_runtime(HWND owner) {
  if (!test_switch().empty()) {  // the tests read it instead of a person
    std::fputs(runtime_dialog_transcript(false).c_str(), stdout);
    std::fflush(stdout);
    return false;
  }
  const std::wstring title = wide(kRuntimeDialogTitle), text = wide(kRuntimeMissingText),
                     install = wide(kRuntimeInstallButton), close = wide(kRuntimeCloseButton);
  constexpr int kInstall = 100;
  // The task dialog comes with common controls 6 (tarvo.exe's manifest asks for them) and names
  // its buttons itself, in Portuguese; it is looked up at run time so that a system without it
  // still gets the plain message box.
  using TaskDialogFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  if (!comctl) comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto task_dialog = comctl ? entry<TaskDialogFn>(comctl, "TaskDialogIndirect") : nullptr;
  if (task_dialog) {
    const TASKDIALOG_BUTTON buttons[] = {{kInstall, install.c_str()}, {IDCANCEL, close.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kInstall;
    int chosen = 0;
    if (SUCCEEDED(task_dialog(&config, &chosen, nullptr, nullptr))) {
      if (chosen != kInstall) return false;
      open_download_page();
      return true;
    }
  }
  const std::wstring question = text + L"\n\n" + install + L"?";
  if (MessageBoxW(owner, question.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return false;
  open_download_page();
  return true;
}

void tell(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  if (!test_switch().empty()) return;
  MessageBoxW(nullptr, wide(text).c_str(), wide(kRuntimeDialogTitle).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace tarvo::shell::win
