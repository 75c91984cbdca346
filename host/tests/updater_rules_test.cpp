// The updater's rules that every build has, the Windows one included: version order, the
// manifest and this platform's entry, update addresses, installer commands, the Windows command
// lines that carry them and, on Windows, how an installer is really started.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "folder_test_util.hpp"
#include "platform/files.hpp"
#include "updater/http.hpp"
#include "updater/install.hpp"
#include "updater/manifest.hpp"
#include "updater/system.hpp"
#include "updater/version.hpp"

namespace fs = std::filesystem;
using namespace tarvo::updater;
using tarvo::testing::str;
using tarvo::testing::TempDir;
using tarvo::testing::u8;

namespace {

// Most specific key first: parse_manifest is expected to take the first key that has an entry, so
// swapping these two would let the generic entry win over the .deb one.
const std::vector<std::string> kLinuxKeys = {"linux-x86_64-deb", "linux-x86_64"};
#ifdef _WIN32
// What build_target() must yield on Windows. The tests that ask about "this build" compare with
// these constants, so a new build platform needs its own branch here.
const std::vector<std::string> kBuildKeys = {"windows-x86_64-nsis", "windows-x86_64"};
const InstallerKind kBuildKind = InstallerKind::Nsis;
#else
// Every build that is not for Windows is expected to be the .deb one, so the Linux keys serve for
// both.
const std::vector<std::string> kBuildKeys = kLinuxKeys;
const InstallerKind kBuildKind = InstallerKind::Deb;
#endif

// Binary mode keeps line endings and zero bytes as they are on disk, which the byte-for-byte
// comparisons need. A file that cannot be opened gives an empty string rather than an error, and
// the installer tests read that as "nothing was recorded".
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(UpdateVersion, OrdersBySemanticVersionRules) {
  // `want` is only the sign of the comparison. The rows cover what plain text order gets wrong:
  // beta.2 comes before beta.11 because numeric parts compare as numbers, a pre-release comes
  // before its release, and text after "+" does not count, so build.5 equals build.9.
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"0.1.28", "0.1.29", -1},
      {"0.1.29", "0.1.28", 1},
      {"0.1.28", "0.1.28", 0},
      {"0.1.10", "0.1.9", 1},
      {"0.2.0", "0.1.99", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.29-beta.1", "0.1.29", -1},
      {"0.1.29-beta.1", "0.1.28", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.0.0+build.5", "1.0.0+build.9", 0},
      {"1.0.0-rc.1+b", "1.0.0-rc.1", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    // Stops before the dereference below, which would be undefined if either text had failed to
    // parse.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    int got = compare(*a, *b);
    // Reduces any result to -1, 0 or 1, so compare() may answer with any magnitude: 5 gives 1 - 0
    // = 1, and -3 gives 0 - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), c.want) << c.a << " vs " << c.b;
  }
}

TEST(UpdateVersion, RefusesWhatIsNotASemanticVersion) {
  // All but the last are malformed: missing or extra parts, leading zeros, stray characters, empty
  // identifiers. The last is well formed, but its first number is larger than 64 bits can hold, so
  // it must be refused instead of wrapping round to a small version.
  for (const char* bad : {"", "0.1", "0.1.28.1", "01.1.1", "0.1.x", "v0.1.29", "0.1.29-", "0.1.29-01", "0.1.29-a..b",
                          "0.1.29+", " 0.1.29", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
}

TEST(UpdateManifest, PlatformKeysPutTheInstallerKindFirst) {
  EXPECT_EQ(platform_keys({TargetOs::Linux, "x86_64", InstallerKind::Deb}), kLinuxKeys);
  EXPECT_EQ(platform_keys({TargetOs::Windows, "x86_64", InstallerKind::Nsis}),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys({TargetOs::Windows, "x86_64", InstallerKind::Msi}),
            (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
  // Ties the compiled-in target to the constants above; the tests that use kBuildKeys or
  // kBuildKind mean little if this fails.
  EXPECT_EQ(platform_keys(build_target()), kBuildKeys);
  // This build's entry among every platform's: an NSIS installation never updates from an MSI.
  const Manifest m = parse_manifest(
      R"({"version":"0.1.29","platforms":{"linux-x86_64-deb":{"url":"https://d/l.deb","signature":"a"},
          "windows-x86_64-msi":{"url":"https://d/w.msi","signature":"b"},
          "windows-x86_64-nsis":{"url":"https://d/w.exe","signature":"c"},
          "windows-x86_64":{"url":"https://d/plain.exe","signature":"d"}}})",
      platform_keys(build_target()));
  // On Windows both the NSIS and the generic entry are present, so this also shows that the more
  // specific one wins.
  EXPECT_EQ(m.platform, kBuildKeys.front());
}

TEST(UpdateManifest, PicksThisPlatformsEntry) {
  // `keys` is passed explicitly, so the Windows row runs on Linux builds too. `platform` is the
  // key whose entry was taken, and is empty when the manifest has no `platforms` and carries its
  // url at the top level.
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* body;
    const char* url;
    const char* platform;
  } cases[] = {
      {"single-platform form", kLinuxKeys,
       R"({"version":"0.1.29","notes":"n","pub_date":"2025-03-01T12:00:00Z","url":"https://d/a.deb","signature":"c2ln"})",
       "https://d/a.deb", ""},
      {"with the installer kind", kLinuxKeys,
       R"({"version":"0.1.29","platforms":{"linux-x86_64":{"url":"https://d/plain","signature":"x"},
           "linux-x86_64-deb":{"url":"https://d/kind.deb","signature":"y"}}})",
       "https://d/kind.deb", "linux-x86_64-deb"},
      {"without the installer kind", kLinuxKeys,
       R"({"version":"0.1.29","platforms":{"linux-x86_64":{"url":"https://d/plain.deb","signature":"x"}}})",
       "https://d/plain.deb", "linux-x86_64"},
      {"windows without the kind",
       {"windows-x86_64-nsis", "windows-x86_64"},
       R"({"version":"0.1.29","platforms":{"windows-x86_64":{"url":"https://d/s.exe","signature":"x"},
           "linux-x86_64-deb":{"url":"https://d/l.deb","signature":"y"}}})",
       "https://d/s.exe",
       "windows-x86_64"},
      {"offset date with fraction", kLinuxKeys,
       R"({"version":"0.1.29","pub_date":"2025-02-28T23:59:60.123-03:00","url":"https://d/a.deb","signature":"s"})",
       "https://d/a.deb", ""},
  };
  for (const auto& c : cases) {
    // A refused manifest throws, which ends the test here. The last row therefore also proves that
    // a leap second (23:59:60), a fraction and a negative offset are accepted in pub_date.
    Manifest m = parse_manifest(c.body, c.keys);
    EXPECT_EQ(m.url, c.url) << c.name;
    EXPECT_EQ(m.platform, c.platform) << c.name;
    EXPECT_EQ(m.version_text, "0.1.29") << c.name;
  }
  // The first case is used again because it has both notes and pub_date, so every optional field
  // of the metadata has a value to compare. The 7 is just an id that must come back as `rid`.
  Manifest m = parse_manifest(cases[0].body, kLinuxKeys);
  Json meta = update_metadata(m, "0.1.28", 7);
  EXPECT_EQ(meta["rid"], 7);
  EXPECT_EQ(meta["currentVersion"], "0.1.28");
  EXPECT_EQ(meta["version"], "0.1.29");
  EXPECT_EQ(meta["date"], "2025-03-01T12:00:00Z");
  EXPECT_EQ(meta["body"], "n");
  EXPECT_EQ(meta["rawJson"]["url"], "https://d/a.deb");
}

TEST(UpdateManifest, RefusesInvalidManifests) {
  // `why` is a fragment of the expected message, not the whole of it. It shows that a manifest was
  // refused for the intended reason and not for some other defect in the row.
  struct Case {
    const char* name;
    const char* body;
    const char* why;
  } cases[] = {
      {"not JSON", "<html>", "not a JSON object"},
      {"no version", R"({"url":"https://d/a","signature":"s"})", "no `version`"},
      {"bad version", R"({"version":"0.1","url":"https://d/a","signature":"s"})", "not a semantic version"},
      {"missing url", R"({"version":"0.1.29","signature":"s"})", "has no `url`"},
      {"missing signature", R"({"version":"0.1.29","url":"https://d/a"})", "has no `signature`"},
      {"entry without url", R"({"version":"0.1.29","platforms":{"linux-x86_64-deb":{"signature":"s"}}})",
       "has no `url`"},
      {"entry without signature", R"({"version":"0.1.29","platforms":{"linux-x86_64":{"url":"https://d/a"}}})",
       "has no `signature`"},
      {"no entry for the platform",
       R"({"version":"0.1.29","platforms":{"windows-x86_64-nsis":{"url":"https://d/a","signature":"s"}}})",
       "no entry for the platform linux-x86_64-deb"},
      {"bad pub_date", R"({"version":"0.1.29","pub_date":"01/03/2025","url":"https://d/a","signature":"s"})",
       "RFC 3339"},
      {"impossible pub_date", R"({"version":"0.1.29","pub_date":"2025-02-29T10:00:00Z","url":"u","signature":"s"})",
       "RFC 3339"},
      {"pub_date without offset", R"({"version":"0.1.29","pub_date":"2025-03-01T10:00:00","url":"u","signature":"s"})",
       "RFC 3339"},
  };
  for (const auto& c : cases) {
    try {
      parse_manifest(c.body, kLinuxKeys);
      // Reached only when nothing was thrown. It does not stop the loop, so the remaining rows are
      // still checked.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::runtime_error& e) {
      // Only std::runtime_error is caught, so a JSON library exception of another type that
      // escaped parse_manifest would fail the test, even for the row that is not JSON at all.
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(UpdateInstaller, CommandsPerInstallerKind) {
  // The word with a space tells the kinds apart: the .deb command drops the arguments, NSIS gets
  // them as separate words after /ARGS, and MSI gets them joined into one property, where "a b"
  // needs quotes to stay one word.
  const std::vector<std::string> args{"--automation", "a b"};
  EXPECT_EQ(installer_command(InstallerKind::Deb, "/tmp/x/tarvo_0.1.29_amd64.deb", args),
            (std::vector<std::string>{"pkexec", "/usr/bin/apt-get", "install", "-y", "/tmp/x/tarvo_0.1.29_amd64.deb"}));
  EXPECT_EQ(installer_command(InstallerKind::Nsis, "C:\\t\\setup.exe", args),
            (std::vector<std::string>{"C:\\t\\setup.exe", "/UPDATE", "/ARGS", "--automation", "a b"}));
  EXPECT_EQ(installer_command(InstallerKind::Msi, "C:\\t\\tarvo.msi", args),
            (std::vector<std::string>{"msiexec.exe", "/i", "C:\\t\\tarvo.msi", "/promptrestart", "AUTOLAUNCHAPP=True",
                                      "LAUNCHAPPARGS=--automation \"a b\""}));
  const Target windows{TargetOs::Windows, "x86_64", InstallerKind::Nsis};
  // On Windows the address can override the target's own kind. The extension is compared without
  // regard to case and without the query, so .MSI?x=1 still counts as an MSI.
  EXPECT_EQ(installer_kind(windows, "https://d/Tarvo.MSI?x=1"), InstallerKind::Msi);
  EXPECT_EQ(installer_kind(windows, "https://d/setup.exe"), InstallerKind::Nsis);
  // On Linux this expects Deb: an .exe address does not change the kind there.
  EXPECT_EQ(installer_kind(build_target(), "https://d/setup.exe"), kBuildKind);
  EXPECT_EQ(installer_file_name(InstallerKind::Deb, "https://d/p/tarvo_0.1.29_amd64.deb?t=1"),
            "tarvo_0.1.29_amd64.deb");
  // The name comes from the server, so one with encoded slashes gives way to a fixed name and
  // cannot lead out of the download folder. The next check shows the same fallback for an
  // extension that does not fit the kind.
  EXPECT_EQ(installer_file_name(InstallerKind::Deb, "https://d/p/..%2f..%2fx.deb"), "tarvo-update.deb");
  EXPECT_EQ(installer_file_name(InstallerKind::Deb, "https://d/p/setup.exe"), "tarvo-update.deb");
}

TEST(UpdateAddress, HttpsAnywherePlainHttpOnlyOnLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://updates.tarvo.app/updates.json", true},
      {"HTTPS://updates.tarvo.app/updates.json", true},
      {"http://127.0.0.1:8080/updates.json", true},
      {"http://localhost/updates.json", true},
      {"http://[::1]:9/u", true},
      {"http://updates.tarvo.app/updates.json", false},
      {"http://127.0.0.1.evil.example/u", false},
      {"http://localhost@evil.example/u", false},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/u", false},
      {"https://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_url(c.url), c.allowed) << c.url;
}

// What the program, and the installer that restarts it, read back from a command line.
const std::vector<std::string> kAwkwardArgs = {
    "invoke",
    "São José",
    "",
    "a\tb",
    R"(say "hi")",
    R"(C:\Program Files\)",
    R"(a\"b)",
    R"(\\servidor\pasta x)",
    R"({"filePath":"C:\\Avaliação 1\\laudo.txt","content":"ação \"já\""})",
    "/ARGS",
};

TEST(UpdateInstaller, WindowsArgumentsAreQuotedForTheProgramsParser) {
  struct Case {
    std::string arg;
    std::string quoted;
  } cases[] = {
      {"invoke", "invoke"},
      {"--automation", "--automation"},
      {"", R"("")"},
      {"São José", R"("São José")"},
      {"a\tb", "\"a\tb\""},
      {R"(C:\dir\file)", R"(C:\dir\file)"},  // backslashes are literal unless a quote follows
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},  // the closing quote is not escaped
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(\\servidor\pasta x)", R"("\\servidor\pasta x")"},
      {R"({"filePath":"C:\\a b\\c"})", R"("{\"filePath\":\"C:\\a b\\c\"}")"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_quote_argument(c.arg), c.quoted) << c.arg;
  // The length is given because a plain literal would end at the zero byte and test just "a". A
  // Windows command line ends at its first zero, so such an argument would lose its tail and
  // everything after it.
  EXPECT_THROW(windows_quote_argument(std::string("a\0b", 3)), std::invalid_argument);

  std::vector<std::string> argv{R"(C:\Users\São José\AppData\Local\Temp\tarvo-update-1\setup.exe)"};
  argv.insert(argv.end(), kAwkwardArgs.begin(), kAwkwardArgs.end());
  const std::string line = windows_command_line(argv);
  // The 3 covers the two quotes and the space after the program's path, which is quoted here.
  EXPECT_EQ(line.substr(0, argv[0].size() + 3), "\"" + argv[0] + "\" ");
  // The program's path follows other parsing rules than the arguments: a quote inside it cannot be
  // escaped, so it must be refused.
  EXPECT_THROW(windows_command_line({R"(C:\a"b.exe)", "x"}), std::invalid_argument);
  EXPECT_THROW(windows_command_line({}), std::invalid_argument);
#ifdef _WIN32
  // The system's own parser gives every word back.
  int count = 0;
  // The array and its strings are one allocation: the words are copied into `back` first, then a
  // single LocalFree releases them all.
  LPWSTR* words = CommandLineToArgvW(tarvo::platform::utf16_from_utf8(line).c_str(), &count);
  ASSERT_TRUE(words);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.push_back(tarvo::platform::utf8_from_utf16(words[i]));
  LocalFree(words);
  EXPECT_EQ(back, argv) << line;
#endif
}

TEST(UpdateInstaller, MsiexecCommandLineWritesPropertiesInItsOwnSyntax) {
  const std::string msiexec = R"(C:\windows\system32\msiexec.exe)";
  const std::string package = R"(C:\Users\São José\AppData\Local\Temp\tarvo-update-1\tarvo.msi)";
  // `tail` is the property after two layers of quoting. The arguments are first joined as a normal
  // command line, --automation "a b"; then, as that holds spaces, the value is wrapped in quotes
  // and each inner quote doubled, giving "--automation ""a b""". A value without spaces or quotes
  // stays bare, and an empty one becomes "".
  struct Case {
    const char* name;
    std::vector<std::string> app_args;
    std::string tail;
  } cases[] = {
      {"no arguments", {}, R"(LAUNCHAPPARGS="")"},
      {"plain", {"--automation"}, R"(LAUNCHAPPARGS=--automation)"},
      {"spaces", {"--automation", "a b"}, R"(LAUNCHAPPARGS="--automation ""a b""")"},
      {"quotes", {R"(say "hi")"}, R"(LAUNCHAPPARGS="""say \""hi\""""")"},
  };
  for (const auto& c : cases) {
    auto argv = installer_command(InstallerKind::Msi, package, c.app_args);
    // installer_command names msiexec without a folder; a full path is put in its place so the
    // expected line is the same on every machine.
    argv[0] = msiexec;
    EXPECT_EQ(msiexec_command_line(argv),
              "\"" + msiexec + "\" /i \"" + package + "\" /promptrestart AUTOLAUNCHAPP=True " + c.tail)
        << c.name;
  }
  // Quote doubling is for property values only. A quote in any other word, such as the package
  // path or a switch, is refused.
  EXPECT_THROW(msiexec_command_line({msiexec, "/i", R"(C:\a"b.msi)"}), std::invalid_argument);
  EXPECT_THROW(msiexec_command_line({msiexec, R"(/l*v "log")"}), std::invalid_argument);
}

TEST(UpdateInstaller, PrivateTempHoldsTheInstallerBytesUntilRemoved) {
  std::string bytes(70000, '\0');
  // As 7 is odd, i * 7 runs through all 256 byte values before repeating, so zeros and line
  // endings are included and a write in text mode would be noticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const std::string path = sys::write_private_temp("tarvo_0.1.29_x64-setup.exe", bytes);
  const fs::path file = u8(path);
  EXPECT_EQ(read_bytes(file), bytes);
  // rfind with position 0 can match only at the start, so this is a "begins with" test on the
  // folder's name.
  EXPECT_EQ(file.parent_path().filename().string().rfind("tarvo-update-", 0), 0u) << path;
  const std::string again = sys::write_private_temp("tarvo_0.1.29_x64-setup.exe", "x");
  EXPECT_NE(u8(again).parent_path(), file.parent_path()) << "a new folder each time";
  sys::remove_private_temp(path);
  sys::remove_private_temp(again);
  // The folder itself must go, not just the file in it.
  EXPECT_FALSE(fs::exists(file.parent_path()));
  EXPECT_FALSE(fs::exists(u8(again).parent_path()));

  // Names that are empty, mean a folder or contain a separator would place the file somewhere
  // other than directly in the new folder.
  std::vector<std::string> refused = {"", ".", "..", "a/b"};
#ifdef _WIN32
  // Windows has more of these: the backslash also separates, C:x.exe is relative to a drive, CON
  // is a device, and a trailing dot is dropped, so the file would get another name than the one
  // asked for.
  refused.insert(refused.end(), {R"(a\b)", "C:x.exe", "CON", "setup.exe."});
#endif
  for (const auto& name : refused) EXPECT_THROW(sys::write_private_temp(name, "x"), std::runtime_error) << name;
}

#ifdef _WIN32
// A stand-in installer (cmdline-probe.exe, built beside this program) records the command line it
// was started with, in a folder whose name has a space and accents.
class WindowsInstallerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path self = u8(sys::executable_path());
    const fs::path probe = self.parent_path() / "cmdline-probe.exe";
    ASSERT_TRUE(fs::exists(probe)) << str(probe);
    fs::create_directories(tmp_ / u8("São José"));
    installer_ = tmp_ / u8("São José") / u8("setup de atualização.exe");
    fs::copy_file(probe, installer_);
    record_ = tmp_ / u8("São José") / u8("setup de atualização.cmdline");
  }

  // The recorded line, once the stand-in has written it.
  std::string wait_for_record() {
    // The steady clock keeps the limit right if the system time is changed meanwhile. When it runs
    // out, the missing file reads as an empty string, which the caller must check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return read_bytes(record_);
  }

  TempDir tmp_;
  fs::path installer_, record_;
};

TEST_F(WindowsInstallerStart, ExeInstallerGetsUpdateArgsAndTheProgramsArgumentsIntact) {
  const std::string file = str(installer_);
  start_windows_installer(InstallerKind::Nsis, file, kAwkwardArgs);
  const std::string recorded = wait_for_record();
  ASSERT_FALSE(recorded.empty()) << "the installer was not started";
  const auto argv = installer_command(InstallerKind::Nsis, file, kAwkwardArgs);
  // Compares the raw line first, then the words the system's parser makes of it, so a failure
  // shows whether the line changed on its way or was quoted wrongly.
  EXPECT_EQ(recorded, windows_command_line(argv));

  int count = 0;
  LPWSTR* words = CommandLineToArgvW(tarvo::platform::utf16_from_utf8(recorded).c_str(), &count);
  ASSERT_TRUE(words);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.push_back(tarvo::platform::utf8_from_utf16(words[i]));
  LocalFree(words);
  EXPECT_EQ(back, argv);
}

TEST_F(WindowsInstallerStart, RunAndWaitAnswersTheExitCode) {
  // The stand-in ends with the number of arguments it received.
  EXPECT_EQ(sys::run_and_wait({str(installer_), "um", "dois três", ""}), 3);
  EXPECT_EQ(read_bytes(record_), windows_command_line({str(installer_), "um", "dois três", ""}));
}

TEST_F(WindowsInstallerStart, AnInstallerThatCannotStartIsAnError) {
  try {
    // This file is never created, so the start itself must fail, and the error has to reach the
    // caller as an exception.
    start_windows_installer(InstallerKind::Nsis, str(tmp_ / "ausente.exe"), {});
    ADD_FAILURE() << "a missing installer was started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot start"), std::string::npos) << e.what();
  }
  EXPECT_NE(sys::system_program("msiexec.exe").find("msiexec.exe"), std::string::npos);
}
#else
// Elsewhere the call must throw for every kind tried, even a .deb, so that a caller never takes an
// installer that did not run for one that did.
TEST(UpdateInstaller, WindowsInstallersStartOnlyOnWindows) {
  EXPECT_THROW(start_windows_installer(InstallerKind::Nsis, "/tmp/setup.exe", {}), std::runtime_error);
  EXPECT_THROW(start_windows_installer(InstallerKind::Deb, "/tmp/x.deb", {}), std::runtime_error);
}
#endif
