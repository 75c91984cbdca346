// The Windows window's rules that need no Windows call (shell/win/window_rules.hpp): they run here
// on Linux and in host_tests.exe under Wine alike.
#include "shell/win/window_rules.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace tarvo::shell::win;

namespace {

// The two verdicts are separate expectations, and no row sets both: a URL either stays in the
// view, leaves for the system, or, with both false, is refused by each function.
struct UrlCase {
  const char* url;
  bool navigates;      // the main view may show it
  bool opens_outside;  // handed to the system's handler when a link asks for it
};

}  // namespace

TEST(WindowRules, TheMainViewShowsOnlyTheAppOriginAndOnlyAllowedSchemesLeaveForTheBrowser) {
  const UrlCase cases[] = {
      {"app://localhost/", true, false},
      {"app://localhost", true, false},
      {"app://localhost/#/board?os=12", true, false},
      {"app://localhost?x=1", true, false},
      {"APP://LocalHost/index.html", true, false},
      {"about:blank", true, false},
      // Look-alikes of the app's origin are other origins.
      {"app://localhost.example.com/", false, false},
      {"app://localhost@example.com/", false, false},
      {"app://localhostx/", false, false},
      {"app://127.0.0.1/", false, false},
      {"app:localhost/", false, false},
      {"http://localhost:8787/api", false, true},
      {"HTTPS://example.com/page", false, true},
      {"mailto:perito@example.com", false, true},
      {"tel:+5511999999999", false, true},
      // Schemes that start programs or read the disk never reach the system.
      {"file:///C:/Windows/System32/calc.exe", false, false},
      {"javascript:alert(1)", false, false},
      {"ms-settings:privacy", false, false},
      {"search-ms:query=x", false, false},
      {"\\\\server\\share\\x.exe", false, false},
      {"C:\\Windows\\notepad.exe", false, false},
      {"1http://example.com", false, false},
      {"ht tp://example.com", false, false},
      {"://example.com", false, false},
      {"", false, false},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the URL is
  // printed because the table has no names.
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_allowed(c.url), c.navigates) << c.url;
    EXPECT_EQ(opens_in_browser(c.url), c.opens_outside) << c.url;
  }
}

TEST(WindowRules, SchemeRequestsAreReadAsThePathAndQueryOfTheAppOrigin) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"app://localhost", "/"},
      {"app://localhost/", "/"},
      {"app://localhost/assets/index-3f2a.js", "/assets/index-3f2a.js"},
      {"app://localhost/__host/invoke?x=1#frag", "/__host/invoke?x=1"},
      {"app://localhost?v=2", "/?v=2"},
      {"app://localhost#/board", "/"},
      {"app://localhost.example.com/__host/invoke", std::nullopt},
      {"app://other/__host/invoke", std::nullopt},
      {"https://localhost/__host/invoke", std::nullopt},
  };
  // The comparison is between optionals, so an empty string returned for a foreign origin would
  // fail: it is not equal to nullopt.
  for (const auto& [url, path] : cases) EXPECT_EQ(scheme_path(url), path) << url;
}

TEST(WindowRules, TheEngineProfileLivesInThePerUserFolderNamedAfterTheIdentifier) {
  // The base keeps its own separators and exactly one backslash joins it to the rest, so two
  // trailing backslashes shrink to one and "C:\\" gains none. "C:AppData" depends on the drive's
  // current folder and "\\AppData\\Local" on the current drive, so neither counts as absolute.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"C:\\Users\\José\\AppData\\Local", "C:\\Users\\José\\AppData\\Local\\com.tarvo.desktop\\WebView2"},
      {"C:\\Users\\ana\\AppData\\Local\\\\", "C:\\Users\\ana\\AppData\\Local\\com.tarvo.desktop\\WebView2"},
      {"D:/Perfis/ana", "D:/Perfis/ana\\com.tarvo.desktop\\WebView2"},
      {"C:\\", "C:\\com.tarvo.desktop\\WebView2"},
      {"\\\\servidor\\perfis\\ana", "\\\\servidor\\perfis\\ana\\com.tarvo.desktop\\WebView2"},
      // Anything not absolute would put the profile beside the working folder.
      {"AppData\\Local", std::nullopt},
      {"C:", std::nullopt},
      {"C:AppData", std::nullopt},
      {"\\AppData\\Local", std::nullopt},
      {"\\\\\\x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [base, folder] : cases) EXPECT_EQ(user_data_folder(base), folder) << base;
}

TEST(WindowRules, TheLoaderIsNamedByItsFullPathBesideTheProgram) {
  // Only the last component is replaced, after a separator of either kind, and prefixes such as
  // "\\\\?\\" survive. Finding a separator is not enough: ".\\tarvo.exe" has one and is still
  // refused.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"C:\\Users\\ana\\AppData\\Local\\Programs\\Tarvo\\tarvo.exe",
       "C:\\Users\\ana\\AppData\\Local\\Programs\\Tarvo\\WebView2Loader.dll"},
      {"C:\\Program Files\\Avaliações São José\\tarvo.exe",
       "C:\\Program Files\\Avaliações São José\\WebView2Loader.dll"},
      {"\\\\?\\C:\\very\\long\\tarvo.exe", "\\\\?\\C:\\very\\long\\WebView2Loader.dll"},
      {"\\\\servidor\\apps\\tarvo.exe", "\\\\servidor\\apps\\WebView2Loader.dll"},
      {"Z:/tmp/build/tarvo.exe", "Z:/tmp/build/WebView2Loader.dll"},
      // A bare or relative name would let the search path (the working folder) decide.
      {"tarvo.exe", std::nullopt},
      {".\\tarvo.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [exe, loader] : cases) EXPECT_EQ(loader_path(exe), loader) << exe;
}

TEST(WindowRules, TheMissingRuntimeDialogSaysItsTextAndNamesBothButtons) {
  // The whole transcript is compared, so wording, line order and the final newline are all fixed
  // here; the argument false selects the Fechar choice.
  EXPECT_EQ(runtime_dialog_transcript(false),
            "title: Tarvo\n"
            "text: O Tarvo precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.\n"
            "buttons: Instalar | Fechar\n"
            "choice: Fechar\n");
  // Only the choice line is checked for true, since the call above already pins the full layout.
  EXPECT_NE(runtime_dialog_transcript(true).find("choice: Instalar\n"), std::string::npos);
  // Equal values would leave the exit code unable to tell these two endings apart.
  EXPECT_NE(kExitNoRuntime, kExitNoWindow);
}
