// minisign verification against files signed by Debian's minisign in the test itself, and the
// updater's check and download over a transport (the rules beneath are in updater_rules_test.cpp).
#include "updater/updater.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sodium.h>
#include <sstream>

#include "posix_only.hpp"  // getpid
#include "updater/http.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/system.hpp"
#include "updater/version.hpp"

namespace fs = std::filesystem;
using namespace tarvo::updater;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string base64(const std::string& s) {
  std::string out(sodium_base64_ENCODED_LEN(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

// Keys and signatures made by minisign itself, so the format is the tool's, not ours.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    dir_ = fs::temp_directory_path() / ("tarvo-minisign-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Under Wine there is no minisign: host/tests/minisign_fixtures.sh made the same files.
    if (const char* made = std::getenv("TARVO_MINISIGN_FIXTURES")) {
      for (const auto& e : fs::directory_iterator(made))
        fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
      return;
    }
    for (const char* k : {"main", "other"}) {
      std::string cmd = "minisign -G -W -f -p " + (dir_ / (std::string(k) + ".pub")).string() + " -s " +
                        (dir_ / (std::string(k) + ".sec")).string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << "minisign is needed (scripts/install-deps.sh)";
    }
    // Larger than one read of verify_file, so the hash runs over several pieces.
    write(dir_ / "pkg.deb", std::string("!<arch>\ndebian-binary   ") + std::string(150000, 'x'));
    write(dir_ / "legacy.deb", "legacy package bytes");
    sign("main", "pkg.deb", "pkg.minisig", "");
    sign("other", "pkg.deb", "other.minisig", "");
    sign("main", "legacy.deb", "legacy.minisig", "-l");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static void sign(const std::string& key, const std::string& file, const std::string& sig, const std::string& flags) {
    std::string cmd = "minisign -S " + flags + " -s " + (dir_ / (key + ".sec")).string() + " -x " +
                      (dir_ / sig).string() + " -t 'timestamp:1 file:" + file + "' -m " + (dir_ / file).string() +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static PublicKey key(const std::string& name) { return parse_public_key(base64(read(dir_ / (name + ".pub")))); }
  static std::string sig(const std::string& name) { return base64(read(dir_ / name)); }

  static fs::path dir_;
};
fs::path Minisign::dir_;

TEST_F(Minisign, VerifiesOnlyUntouchedFilesFromTheConfiguredKey) {
  const std::string pkg = read(dir_ / "pkg.deb");
  std::string flipped = pkg;
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string legacy = read(dir_ / "legacy.deb");
  std::string legacy_flipped = legacy;
  legacy_flipped[0] ^= 0x20;
  std::string tampered = read(dir_ / "pkg.minisig");
  tampered.replace(tampered.find("timestamp:1"), 11, "timestamp:2");
  ASSERT_NE(read(dir_ / "pkg.minisig").find("\nRU"), std::string::npos) << "prehashed form expected by default:\n"
                                                                        << read(dir_ / "pkg.minisig");
  ASSERT_NE(read(dir_ / "legacy.minisig").find("\nRW"), std::string::npos) << "legacy form expected with -l";

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    const char* key;
    const char* why;  // nullptr: verifies
  } cases[] = {
      {"good prehashed", pkg, sig("pkg.minisig"), "main", nullptr},
      {"byte flipped", flipped, sig("pkg.minisig"), "main", "does not match"},
      {"other key", pkg, sig("other.minisig"), "main", "another key"},
      {"other key configured", pkg, sig("pkg.minisig"), "other", "another key"},
      {"tampered trusted comment", pkg, base64(tampered), "main", "trusted comment"},
      {"good legacy", legacy, sig("legacy.minisig"), "main", nullptr},
      {"legacy byte flipped", legacy_flipped, sig("legacy.minisig"), "main", "does not match"},
      {"not base64", pkg, "%%%", "main", "not base64"},
      {"not a signature", pkg, base64("hello\nworld\n"), "main", "not a minisign signature"},
      {"empty file", "", sig("pkg.minisig"), "main", "does not match"},
  };
  // The same answer from the bytes in memory and from the file read in pieces.
  const fs::path file = dir_ / "case.bin";
  for (const auto& c : cases) {
    write(file, c.data);
    for (const auto& why :
         {verify(c.data, c.signature, key(c.key)), verify_file(file.string(), c.signature, key(c.key))}) {
      if (!c.why) {
        EXPECT_FALSE(why) << c.name << ": " << why.value_or("");
      } else {
        ASSERT_TRUE(why) << c.name << ": verified";
        EXPECT_NE(why->find(c.why), std::string::npos) << c.name << ": " << *why;
      }
    }
  }
  EXPECT_TRUE(verify_file((dir_ / "missing.bin").string(), sig("pkg.minisig"), key("main")));
}

TEST_F(Minisign, RefusesKeysThatAreNotMinisignPublicKeys) {
  EXPECT_NO_THROW(key("main"));
  for (const std::string& bad :
       {std::string(), base64("just text"), base64(read(dir_ / "main.sec")), std::string("@@")})
    EXPECT_THROW(parse_public_key(bad), std::runtime_error) << bad.substr(0, 20);
}

void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// A private temporary folder for the test's downloads: the temporary-folder variable (TMPDIR, on
// Windows TMP) points there while it lives.
class ScopedTmp {
 public:
#ifdef _WIN32
  static constexpr const char* kVar = "TMP";
#else
  static constexpr const char* kVar = "TMPDIR";
#endif
  explicit ScopedTmp(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    const char* old = std::getenv(kVar);
    had_ = old != nullptr;
    if (old) saved_ = old;
    set_env(kVar, dir_.string());
  }
  ~ScopedTmp() {
    if (had_)
      set_env(kVar, saved_);
    else
      unset_env(kVar);
    fs::remove_all(dir_);
  }
  bool empty() const { return fs::is_empty(dir_); }

 private:
  fs::path dir_;
  std::string saved_;
  bool had_ = false;
};

// The reason line of an UpdateFailure thrown by `work`; empty when it threw nothing.
template <typename Work>
std::string failure_reason(Work work) {
  try {
    work();
  } catch (const UpdateFailure& e) {
    return e.reason;
  }
  return {};
}

// The updater over a transport that answers from a table, so check and download run as in the
// host without a network. It streams the body to on_body in small chunks, as curl does.
TEST_F(Minisign, CheckAndDownloadOverATransport) {
  const std::string pkg = read(dir_ / "pkg.deb");
  ScopedTmp tmp(dir_ / "tmp-download");
  std::map<std::string, std::string> served;
  std::vector<std::string> asked;
  Settings s;
  s.public_key = base64(read(dir_ / "main.pub"));
  s.current_version = "0.1.28";
  s.endpoint = "https://u.example/updates.json";
  s.target = Target{TargetOs::Linux, "x86_64", InstallerKind::Deb};  // the same package on every build
  constexpr std::size_t kChunk = 100;
  s.fetch = [&](const std::string& url, const FetchOptions& o) {
    asked.push_back(url);
    auto it = served.find(url);
    if (it == served.end()) throw FetchError(FetchFailure::HttpStatus, "request to " + url + " failed: 404");
    if (o.on_start) o.on_start(it->second.size());
    if (!o.on_body) return it->second;
    for (std::size_t at = 0; at < it->second.size(); at += kChunk) {
      const auto piece = std::string_view(it->second).substr(at, kChunk);
      if (!o.on_body(piece)) throw FetchError(FetchFailure::Aborted, "stopped");
      if (o.on_chunk) o.on_chunk(piece.size());
    }
    return std::string();
  };
  auto manifest = [&](const char* version, const std::string& signature) {
    return std::string(R"({"version":")") + version +
           R"(","platforms":{"linux-x86_64-deb":{"url":"https://u.example/tarvo.deb","signature":")" + signature +
           "\"}}}";
  };
  served["https://u.example/tarvo.deb"] = pkg;
  Updater updater(s);
  EXPECT_TRUE(updater.availability().enabled);

  served[s.endpoint] = manifest("0.1.28", sig("pkg.minisig"));
  EXPECT_FALSE(updater.check()) << "the same version is no update";
  served[s.endpoint] = manifest("0.1.29", sig("pkg.minisig"));
  auto found = updater.check();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version_text, "0.1.29");

  // The body lands in a private file; the page hears of it in a few coalesced progress events.
  std::vector<Json> events;
  const VerifiedFile file = updater.download(*found, [&](const Json& e) { events.push_back(e); });
  EXPECT_EQ(read(file.path), pkg);
#ifndef _WIN32  // (a folder in the user's profile has the profile's ACL instead)
  EXPECT_EQ(fs::status(fs::path(file.path).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", pkg.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::size_t total = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress") << events[i].dump();
    total += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, pkg.size());
  EXPECT_LT(events.size() - 2, (pkg.size() + kChunk - 1) / kChunk) << "one event per chunk";
  Updater::discard(file);
  EXPECT_TRUE(tmp.empty());

  // Refusals name their reason and leave nothing behind.
  std::string flipped = pkg;
  flipped[10] ^= 0x01;
  struct Refusal {
    const char* name;
    std::string signature;
    std::string body;
    const char* reason;
  } refusals[] = {
      {"another key", sig("other.minisig"), pkg, reason::kBadSignature},
      {"not a signature", base64("x\ny\n"), pkg, reason::kBadSignature},
      {"a byte changed", sig("pkg.minisig"), flipped, reason::kAlteredFile},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    served[s.endpoint] = manifest("0.1.29", r.signature);
    served["https://u.example/tarvo.deb"] = r.body;
    auto m = updater.check();
    ASSERT_TRUE(m);
    EXPECT_EQ(failure_reason([&] { updater.download(*m, [](const Json&) {}); }), r.reason);
    EXPECT_TRUE(tmp.empty());
  }

  // The transport's failures, as the user reads them.
  const std::pair<FetchFailure, const char*> failures[] = {
      {FetchFailure::Connect, reason::kNoAnswer},
      {FetchFailure::Timeout, reason::kTooSlow},
      {FetchFailure::TooLarge, reason::kTooLarge},
      {FetchFailure::HttpStatus, reason::kServerRefused},
  };
  served[s.endpoint] = manifest("0.1.29", sig("pkg.minisig"));
  auto m = updater.check();
  ASSERT_TRUE(m);
  for (const auto& [kind, text] : failures) {
    Settings failing = s;
    failing.fetch = [kind = kind](const std::string&, const FetchOptions& o) -> std::string {
      o.on_start(std::nullopt);
      o.on_body("partial");
      throw FetchError(kind, "transport failure");
    };
    EXPECT_EQ(failure_reason([&] { Updater(failing).download(*m, [](const Json&) {}); }), text);
    EXPECT_TRUE(tmp.empty());
  }

  served[s.endpoint] = R"({"version":"0.1.29","url":"http://evil.example/tarvo.deb","signature":"x"})";
  auto plain = updater.check();
  ASSERT_TRUE(plain);
  asked.clear();
  EXPECT_EQ(failure_reason([&] { updater.download(*plain, [](const Json&) {}); }), reason::kBadAddress);
  EXPECT_TRUE(asked.empty()) << "a plain-HTTP address outside this machine is never requested";

  // A build without a key says so, and asks nothing of the network.
  Settings keyless = s;
  keyless.public_key.clear();
  asked.clear();
  EXPECT_FALSE(Updater(keyless).availability().enabled);
  EXPECT_NE(Updater(keyless).availability().reason.find("sem a chave"), std::string::npos);
  EXPECT_EQ(failure_reason([&] { Updater(keyless).check(); }), reason::kUpdatesOff);
  EXPECT_TRUE(asked.empty());
  Settings bad_key = s;
  bad_key.public_key = base64("not a key");
  EXPECT_FALSE(Updater(bad_key).availability().enabled);
}

#ifndef _WIN32
// The package installer behind pkexec: a stand-in on the search path plays each outcome, and the
// failure names what the user can do about it.
TEST_F(Minisign, InstallFailuresNameTheirReason) {
  ScopedTmp tmp(dir_ / "tmp-install");
  const fs::path bin = dir_ / "fake-bin";
  fs::create_directories(bin);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  set_env("PATH", bin.string());
  Settings s;
  s.public_key = base64(read(dir_ / "main.pub"));
  s.current_version = "0.1.28";
  const Manifest m = parse_manifest(
      R"({"version":"0.1.29","platforms":{"linux-x86_64-deb":{"url":"https://u.example/tarvo.deb","signature":")" +
          sig("pkg.minisig") + "\"}}}",
      platform_keys(s.target));
  const Updater updater(s);
  auto verified = [&] { return VerifiedFile{sys::write_private_temp("tarvo.deb", read(dir_ / "pkg.deb"))}; };
  struct Case {
    const char* name;
    const char* script;  // nullptr: no pkexec at all
    const char* reason;  // nullptr: installed
  } cases[] = {
      {"no pkexec", nullptr, reason::kNoPkexec},
      {"dialog dismissed", "exit 126", reason::kNoAdmin},
      {"not authorized", "echo 'Error executing command as another user: Not authorized' >&2; exit 127",
       reason::kNoAdmin},
      {"no polkit agent",
       "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
       reason::kNoAgent},
      {"apt-get failed", "echo 'E: Sub-process /usr/bin/dpkg returned an error code (1)' >&2; exit 100",
       reason::kInstallerFailed},
      {"disk full", "echo 'E: Write error - write (28: No space left on device)' >&2; exit 100", reason::kNoSpace},
      {"installed", "exit 0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin / "pkexec");
    if (c.script) {
      write(bin / "pkexec", std::string("#!/bin/sh\n") + c.script + "\n");
      fs::permissions(bin / "pkexec", fs::perms::owner_all);
    }
    const auto file = verified();
    if (c.reason)
      EXPECT_EQ(failure_reason([&] { updater.install(m, file); }), c.reason);
    else
      EXPECT_EQ(updater.install(m, file), InstallOutcome::Installed);
    EXPECT_TRUE(tmp.empty()) << "the package is removed whatever the outcome";
  }
  // A file changed after its download is never handed to the installer.
  write(bin / "pkexec", "#!/bin/sh\ntouch \"$0.ran\"\n");
  fs::permissions(bin / "pkexec", fs::perms::owner_all);
  auto file = verified();
  { std::ofstream(file.path, std::ios::binary | std::ios::app) << "x"; }
  EXPECT_EQ(failure_reason([&] { updater.install(m, file); }), reason::kAlteredFile);
  EXPECT_FALSE(fs::exists(bin / "pkexec.ran"));
  EXPECT_TRUE(tmp.empty());
  set_env("PATH", saved_path);
}

// The copy of the local database comes after the second signature check and before the
// installer; a failed copy stops the install, and the local server comes back whenever the
// program was not replaced.
TEST_F(Minisign, TheBackupBeforeAnInstallGatesTheInstaller) {
  ScopedTmp tmp(dir_ / "tmp-backup");
  const fs::path bin = dir_ / "fake-bin-backup";
  fs::create_directories(bin);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  set_env("PATH", bin.string());
  Settings s;
  s.public_key = base64(read(dir_ / "main.pub"));
  s.current_version = "0.1.28";
  std::vector<std::string> steps;
  bool backup_fails = false;
  s.before_install = [&] {
    steps.push_back("backup");
    if (backup_fails) throw UpdateFailure(reason::kBackupFailed, "refused: a tarvo-server is using the database");
  };
  s.after_install = [&] { steps.push_back("server back"); };
  const Manifest m = parse_manifest(
      R"({"version":"0.1.29","platforms":{"linux-x86_64-deb":{"url":"https://u.example/tarvo.deb","signature":")" +
          sig("pkg.minisig") + "\"}}}",
      platform_keys(s.target));
  const Updater updater(s);
  auto verified = [&] { return VerifiedFile{sys::write_private_temp("tarvo.deb", read(dir_ / "pkg.deb"))}; };
  // The installer stand-in notes when it ran, after what the hooks noted.
  const fs::path ran = bin / "pkexec.ran";
  struct Case {
    const char* name;
    bool backup_fails;
    const char* installer;  // pkexec's script
    const char* reason;     // nullptr: installed
    std::vector<std::string> steps;
    bool installer_ran;
  } cases[] = {
      {"copy failed", true, "exit 0", reason::kBackupFailed, {"backup"}, false},
      {"installer failed", false, "exit 100", reason::kInstallerFailed, {"backup", "server back"}, true},
      {"installed in place", false, "exit 0", nullptr, {"backup", "server back"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    backup_fails = c.backup_fails;
    fs::remove(ran);
    // PATH holds the stand-in alone: the shell's own redirection marks the run.
    write(bin / "pkexec", std::string("#!/bin/sh\n: > '") + ran.string() + "'\n" + c.installer + "\n");
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    const auto file = verified();
    if (c.reason)
      EXPECT_EQ(failure_reason([&] { updater.install(m, file); }), c.reason);
    else
      EXPECT_EQ(updater.install(m, file), InstallOutcome::Installed);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(fs::exists(ran), c.installer_ran);
    EXPECT_TRUE(tmp.empty()) << "the package is removed whatever the outcome";
  }
  // A file altered after its download is refused before any copy is taken or server stopped.
  steps.clear();
  auto file = verified();
  { std::ofstream(file.path, std::ios::binary | std::ios::app) << "x"; }
  EXPECT_EQ(failure_reason([&] { updater.install(m, file); }), reason::kAlteredFile);
  EXPECT_TRUE(steps.empty());
  set_env("PATH", saved_path);
}

// (Not on Windows, where a Windows installer does start, nor pkexec above: scripts/test-windows.sh
// runs the whole update there.)
// A verified installer that cannot be started (here: a Windows one on Linux) fails the install
// and leaves nothing in the temporary folder.
TEST_F(Minisign, AnInstallerThatCannotStartLeavesNothingBehind) {
  ScopedTmp tmp(dir_ / "tmp");
  Settings s;
  s.public_key = base64(read(dir_ / "main.pub"));
  s.current_version = "0.1.28";
  s.target = {TargetOs::Windows, "x86_64", InstallerKind::Nsis};
  const Manifest m = parse_manifest(
      R"({"version":"0.1.29","platforms":{"windows-x86_64-nsis":{"url":"https://u.example/setup.exe","signature":")" +
          sig("pkg.minisig") + "\"}}}",
      platform_keys(s.target));
  try {
    Updater(s).install(m, VerifiedFile{sys::write_private_temp("setup.exe", read(dir_ / "pkg.deb"))});
    ADD_FAILURE() << "installed";
  } catch (const UpdateFailure& e) {
    EXPECT_EQ(e.reason, reason::kCannotStart);
    EXPECT_NE(std::string(e.what()).find("cannot start"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(tmp.empty());
}
#endif
