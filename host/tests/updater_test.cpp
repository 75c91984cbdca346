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
    write(dir_ / "pkg.deb", std::string("!<arch>\ndebian-binary   ") + std::string(3000, 'x'));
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
  for (const auto& c : cases) {
    auto why = verify(c.data, c.signature, key(c.key));
    if (!c.why) {
      EXPECT_FALSE(why) << c.name << ": " << why.value_or("");
    } else {
      ASSERT_TRUE(why) << c.name << ": verified";
      EXPECT_NE(why->find(c.why), std::string::npos) << c.name << ": " << *why;
    }
  }
}

TEST_F(Minisign, RefusesKeysThatAreNotMinisignPublicKeys) {
  EXPECT_NO_THROW(key("main"));
  for (const std::string& bad :
       {std::string(), base64("just text"), base64(read(dir_ / "main.sec")), std::string("@@")})
    EXPECT_THROW(parse_public_key(bad), std::runtime_error) << bad.substr(0, 20);
}

// The updater over a transport that answers from a table, so check and download run as in the
// host without a network.
TEST_F(Minisign, CheckAndDownloadOverATransport) {
  const std::string pkg = read(dir_ / "pkg.deb");
  std::map<std::string, std::string> served;
  std::vector<std::string> asked;
  Settings s;
  s.public_key = base64(read(dir_ / "main.pub"));
  s.current_version = "0.1.28";
  s.endpoint = "https://u.example/updates.json";
  s.fetch = [&](const std::string& url, const FetchOptions& o) {
    asked.push_back(url);
    auto it = served.find(url);
    if (it == served.end()) throw std::runtime_error("request to " + url + " failed: 404");
    if (o.on_start) o.on_start(it->second.size());
    for (std::size_t at = 0; at < it->second.size(); at += 1000)
      if (o.on_chunk) o.on_chunk(std::min<std::size_t>(1000, it->second.size() - at));
    return it->second;
  };
  auto manifest = [&](const char* version, const std::string& signature) {
    return std::string(R"({"version":")") + version +
           R"(","platforms":{"linux-x86_64-deb":{"url":"https://u.example/tarvo.deb","signature":")" + signature +
           "\"}}}";
  };
  served["https://u.example/tarvo.deb"] = pkg;
  Updater updater(s);

  served[s.endpoint] = manifest("0.1.28", sig("pkg.minisig"));
  EXPECT_FALSE(updater.check()) << "the same version is no update";
  served[s.endpoint] = manifest("0.1.29", sig("pkg.minisig"));
  auto found = updater.check();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version_text, "0.1.29");

  std::vector<Json> events;
  EXPECT_EQ(updater.download(*found, [&](const Json& e) { events.push_back(e); }), pkg);
  ASSERT_EQ(events.size(), 2 + (pkg.size() + 999) / 1000);
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", pkg.size()}}}}));
  EXPECT_EQ(events[1], (Json{{"event", "Progress"}, {"data", {{"chunkLength", 1000}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));

  served[s.endpoint] = manifest("0.1.29", sig("other.minisig"));
  auto foreign = updater.check();
  ASSERT_TRUE(foreign);
  try {
    updater.download(*foreign, [](const Json&) {});
    ADD_FAILURE() << "a package signed with another key was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("another key"), std::string::npos) << e.what();
  }

  served[s.endpoint] = R"({"version":"0.1.29","url":"http://evil.example/tarvo.deb","signature":"x"})";
  auto plain = updater.check();
  ASSERT_TRUE(plain);
  asked.clear();
  EXPECT_THROW(updater.download(*plain, [](const Json&) {}), std::runtime_error);
  EXPECT_TRUE(asked.empty()) << "a plain-HTTP address outside this machine is never requested";

  Settings keyless = s;
  keyless.public_key.clear();
  EXPECT_THROW(Updater(keyless).check(), std::runtime_error);
}

// (Not on Windows, where a Windows installer does start: scripts/test-windows.sh runs the whole
// update there.)
#ifndef _WIN32
// A verified installer that cannot be started (here: a Windows one on Linux) fails the install
// and leaves nothing in the temporary folder.
TEST_F(Minisign, AnInstallerThatCannotStartLeavesNothingBehind) {
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  Settings s;
  s.public_key = base64(read(dir_ / "main.pub"));
  s.current_version = "0.1.28";
  s.target = {TargetOs::Windows, "x86_64", InstallerKind::Nsis};
  const Manifest m = parse_manifest(
      R"({"version":"0.1.29","platforms":{"windows-x86_64-nsis":{"url":"https://u.example/setup.exe","signature":")" +
          sig("pkg.minisig") + "\"}}}",
      platform_keys(s.target));
  try {
    Updater(s).install(m, read(dir_ / "pkg.deb"));
    ADD_FAILURE() << "installed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot start"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(tmp));
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}
#endif
