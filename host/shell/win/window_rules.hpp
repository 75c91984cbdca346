// The Windows window's decisions that need no Windows call: which addresses the main view may
// show, which go to the system's browser, how a scheme request's path is read, where the engine's
// profile and its loader live, and what the missing-engine dialog says. Header-only and portable,
// so the unit tests check them on Linux and under Wine alike.
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "common/identity.hpp"

namespace tarvo::shell::win {

// Exit code of tarvo.exe when the web engine (the WebView2 runtime) is not installed.
inline constexpr int kExitNoRuntime = 102;
// Exit code when the window or its engine cannot be started (as on Linux).
inline constexpr int kExitNoWindow = 101;

inline constexpr const char* kLoaderFile = "WebView2Loader.dll";
inline constexpr const char* kRuntimeDialogTitle = "Tarvo";
inline constexpr const char* kRuntimeMissingText =
    "O Tarvo precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.";
inline constexpr const char* kRuntimeInstallButton = "Instalar";
inline constexpr const char* kRuntimeCloseButton = "Fechar";
// Microsoft's download page of the Evergreen runtime, opened in the browser by "Instalar".
inline constexpr const char* kRuntimeDownloadUrl = "https://developer.microsoft.com/microsoft-edge/webview2/";
inline constexpr const char* kLoaderMissingText =
    "O arquivo WebView2Loader.dll não foi encontrado na pasta do Tarvo. Reinstale o Tarvo para corrigir.";

// Set by the Windows tests only. Any value: the missing-runtime dialog's text and buttons go to
// standard output, "Fechar" is the answer, and no message box is shown (its text goes to standard
// error). "window" also goes past the runtime check to the window and the engine's environment
// call, which then reports its answer: with no runtime, the same dialog and exit code.
inline constexpr const char* kTestSwitch = "TARVO_WEBVIEW2_TEST";

// The message the page's drop catcher posts along with the dropped File objects.
inline constexpr std::string_view kDropMessage = "tarvo-drop";

inline std::string lower_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                     std::all_of(scheme.begin(), scheme.end(),
                                 [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

// An address of the application's own origin, app://localhost, and nothing that merely starts
// like it (app://localhost.example/, app://localhost@host/).
inline bool is_app_url(std::string_view url) {
  const std::string_view origin = identity::kOrigin;
  if (url.size() < origin.size() || lower_scheme(url) != identity::kScheme) return false;
  std::string head(url.substr(0, origin.size()));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (head != origin) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// The main view shows the application's pages only (and the engine's empty page): no other page
// may ever run beside the bridge.
inline bool navigation_allowed(std::string_view url) { return is_app_url(url) || url == "about:blank"; }

// The schemes handed to the system's handlers, the same list as the open_url command's: a page
// must not start arbitrary programs (file:, ms-settings:, search-ms: and the like stay closed).
inline bool opens_in_browser(std::string_view url) {
  const std::string scheme = lower_scheme(url);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// The path (with its query) of an app://localhost address as the scheme's rules take it; nullopt
// for any other address. "app://localhost" alone is the root.
inline std::optional<std::string> scheme_path(std::string_view url) {
  if (!is_app_url(url)) return std::nullopt;
  std::string rest(url.substr(std::string_view(identity::kOrigin).size()));
  if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
  if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
  return rest;
}

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// An absolute Windows path: a drive's root ("C:\…") or a network share ("\\server\share\…").
inline bool is_absolute_windows_path(std::string_view p) {
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && is_separator(p[2])) return true;
  return p.size() >= 3 && is_separator(p[0]) && is_separator(p[1]) && !is_separator(p[2]);
}

// The engine's profile (local storage above all) in the per-user data folder named after the
// identifier, so the session survives restarts and updates: %LOCALAPPDATA%\com.tarvo.desktop\WebView2.
// nullopt when the per-user folder is not an absolute path: the engine would then put the profile
// beside the working folder.
inline std::optional<std::string> user_data_folder(std::string_view local_app_data) {
  if (!is_absolute_windows_path(local_app_data)) return std::nullopt;
  std::string folder(local_app_data);
  while (folder.size() > 3 && is_separator(folder.back())) folder.pop_back();
  if (!is_separator(folder.back())) folder += '\\';
  return folder + identity::kIdentifier + "\\WebView2";
}

// The loader library beside the executable, named by its full path so that no copy in the
// working folder or on the search path is ever loaded; nullopt when `exe_path` is not absolute.
inline std::optional<std::string> loader_path(std::string_view exe_path) {
  if (!is_absolute_windows_path(exe_path)) return std::nullopt;
  const auto slash = exe_path.find_last_of("\\/");
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(exe_path.substr(0, slash + 1)) + kLoaderFile;
}

// The missing-runtime dialog as the tests read it (the "print" switch).
inline std::string runtime_dialog_transcript(bool install_chosen) {
  return std::string("title: ") + kRuntimeDialogTitle + "\ntext: " + kRuntimeMissingText +
         "\nbuttons: " + kRuntimeInstallButton + " | " + kRuntimeCloseButton +
         "\nchoice: " + (install_chosen ? kRuntimeInstallButton : kRuntimeCloseButton) + "\n";
}

}  // namespace tarvo::shell::win
