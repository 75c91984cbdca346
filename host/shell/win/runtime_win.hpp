// The WebView2 loader (WebView2Loader.dll beside tarvo.exe) and the check that the engine, the
// WebView2 runtime, is installed, with the dialog that offers it when it is not.
#pragma once

#include <windows.h>
#include <WebView2.h>
#include <optional>
#include <string>

namespace tarvo::shell::win {

struct Loader {
  HRESULT(STDMETHODCALLTYPE* create_environment)
  (PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) = nullptr;
  HRESULT(STDMETHODCALLTYPE* available_version)(PCWSTR browser_folder, LPWSTR* version) = nullptr;
};

// Loads the loader by its full path beside the executable; nullopt, with the reason in `error`,
// when it is missing or not the loader.
std::optional<Loader> load_loader(std::string& error);

// The installed runtime's version; nullopt (with the loader's answer in `hr`) when there is none.
std::optional<std::wstring> runtime_version(const Loader& loader, HRESULT& hr);

// Tells the user the runtime is missing ("Instalar" opens Microsoft's download page). Returns
// whether "Instalar" was chosen. With the tests' "print" switch the dialog is written to standard
// output instead and "Fechar" is the answer.
bool offer_runtime(HWND owner);

// A message box with `text` (UTF-8), or with the tests' switch a line on standard error.
void tell(const std::string& text);

// The value of the tests' switch (window_rules.hpp), empty when unset.
std::string test_switch();

}  // namespace tarvo::shell::win
