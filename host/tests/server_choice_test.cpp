// The window's choice of API server: which typed addresses become an office server's API base
// and which are refused, what the health call must answer, the settings file read as untrusted,
// and the bridge commands that check an address in the host before saving it.
#include "app/server_choice.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "app/update_backup.hpp"
#include "fake_platform.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;
using tarvo::Json;
using tarvo::updater::FetchError;
using tarvo::updater::FetchFailure;

namespace {

TEST(OfficeAddress, TypedAddressesBecomeAnApiBaseOrAreRefused) {
  struct Case {
    const char* typed;
    const char* base;     // nullptr: refused
    const char* refusal;  // a piece of the reason when refused
  } cases[] = {
      // Names need HTTPS; it is assumed when no scheme is typed.
      {"https://servidor.escritorio.com.br", "https://servidor.escritorio.com.br/api", nullptr},
      {"servidor.escritorio.com.br", "https://servidor.escritorio.com.br/api", nullptr},
      {"  HTTPS://Servidor.Example.com:8443/tarvo/  ", "https://servidor.example.com:8443/tarvo/api", nullptr},
      {"https://servidor.example.com/api/", "https://servidor.example.com/api", nullptr},
      {"https://servidor.example.com:443", "https://servidor.example.com/api", nullptr},
      {"http://servidor.example.com", nullptr, "HTTPS"},
      {"http://servidor.local:8787", nullptr, "HTTPS"},
      {"http://8.8.8.8", nullptr, "HTTPS"},
      {"http://172.32.0.1", nullptr, "HTTPS"},
      {"http://[2001:db8::1]", nullptr, "HTTPS"},
      {"http://[::ffff:192.168.0.1]", nullptr, "inválido"},
      // Loopback and private networks by number may use plain HTTP, assumed without a scheme.
      {"192.168.0.10:8787", "http://192.168.0.10:8787/api", nullptr},
      {"http://10.1.2.3:9000/api", "http://10.1.2.3:9000/api", nullptr},
      {"http://172.16.0.5", "http://172.16.0.5/api", nullptr},
      {"http://172.31.255.255:80", "http://172.31.255.255/api", nullptr},
      {"http://169.254.10.1:8080", "http://169.254.10.1:8080/api", nullptr},
      {"http://127.0.0.1:9999", "http://127.0.0.1:9999/api", nullptr},
      {"http://localhost:9999", "http://localhost:9999/api", nullptr},
      {"http://[::1]:9999", "http://[::1]:9999/api", nullptr},
      {"http://[fd12:3456::1]:8787", "http://[fd12:3456::1]:8787/api", nullptr},
      {"http://[FE80::abcd]", "http://[fe80::abcd]/api", nullptr},
      // The window's own server is not an office server.
      {"http://127.0.0.1:8787", nullptr, "Este computador"},
      {"localhost:8787/api", nullptr, "Este computador"},
      // Anything else that is not a plain address.
      {"", nullptr, "Informe"},
      {"   ", nullptr, "Informe"},
      {"ftp://servidor.example.com", nullptr, "https://"},
      {"javascript:alert(1)", nullptr, "inválido"},
      {"https://user:senha@servidor.example.com", nullptr, "inválido"},
      {"https://servidor.example.com/?next=evil", nullptr, "inválido"},
      {"https://servidor.example.com/#x", nullptr, "inválido"},
      {"https://servidor example.com", nullptr, "inválido"},
      {"https://servidor.example.com:0", nullptr, "inválido"},
      {"https://servidor.example.com:65536", nullptr, "inválido"},
      {"https://servidor.example.com:", nullptr, "inválido"},
      {"https://servidor.example.com/a/../b", nullptr, "inválido"},
      {"https://servidor.example.com//api", nullptr, "inválido"},
      {"https://servi\xc3\xa7o.example.com", nullptr, "inválido"},
      {"https://[::1", nullptr, "inválido"},
      {"https://a..b", nullptr, "inválido"},
      {"http://256.1.1.1", nullptr, "HTTPS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto parsed = tarvo::parse_office_address(c.typed);
    if (c.base) {
      EXPECT_EQ(parsed.api_base, c.base);
      EXPECT_EQ(parsed.refusal, "");
    } else {
      EXPECT_EQ(parsed.api_base, "");
      EXPECT_NE(parsed.refusal.find(c.refusal), std::string::npos) << parsed.refusal;
    }
  }
  EXPECT_NE(tarvo::parse_office_address("https://" + std::string(3000, 'a') + ".com").refusal, "");
}

TEST(OfficeServerCheck, OnlyATarvoHealthAnswerIsTaken) {
  struct Case {
    const char* name;
    std::function<std::string()> answer;  // throws for a transport failure
    const char* refusal;                  // nullptr: taken
  } cases[] = {
      {"tarvo", [] { return std::string(R"({"data":{"service":"tarvo","status":"ok"},"message":""})"); }, nullptr},
      {"other json", [] { return std::string(R"({"data":{"service":"nginx"}})"); }, "não é um servidor Tarvo"},
      {"html page", [] { return std::string("<html>It works!</html>"); }, "não é um servidor Tarvo"},
      {"empty", [] { return std::string(); }, "não é um servidor Tarvo"},
      {"not found", []() -> std::string { throw FetchError(FetchFailure::HttpStatus, "HTTP 404"); },
       "não é um servidor Tarvo"},
      {"too large", []() -> std::string { throw FetchError(FetchFailure::TooLarge, "big"); },
       "não é um servidor Tarvo"},
      {"refused", []() -> std::string { throw FetchError(FetchFailure::Connect, "refused"); },
       "Não foi possível conectar"},
      {"timeout", []() -> std::string { throw FetchError(FetchFailure::Timeout, "slow"); }, "não respondeu a tempo"},
      {"other", []() -> std::string { throw std::runtime_error("?"); }, "Não foi possível conectar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string asked;
    tarvo::updater::FetchOptions seen;
    const auto why = tarvo::check_office_server("https://s.example/api", [&](const std::string& url, const auto& o) {
      asked = url;
      seen = o;
      return c.answer();
    });
    EXPECT_EQ(asked, "https://s.example/api/system/health");
    EXPECT_LE(seen.max_bytes, 64u * 1024);
    EXPECT_GT(seen.total_timeout_s, 0);
    if (c.refusal)
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
  }
}

class ServerChoiceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarvo-server-choice-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = dir_ / "com.tarvo.desktop" / "server.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path dir_, file_;
};

TEST_F(ServerChoiceFile, SavedChoiceReadsBackAndDamagedFilesMeanThisComputer) {
  EXPECT_FALSE(tarvo::load_server_choice(file_).office()) << "no file: this computer";
  tarvo::ServerChoice office{"https://s.example/api", "https://s.example/api"};
  tarvo::save_server_choice(file_, office);
  const auto back = tarvo::load_server_choice(file_);
  EXPECT_EQ(back.office_api_base, "https://s.example/api");
  EXPECT_EQ(back.last_office_api_base, "https://s.example/api");
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));

  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not json", "{office:"},
      {"not an object", R"(["https://s.example/api"])"},
      {"wrong type", R"({"office": 3})"},
      // Written by hand or by something else: only what the commands would have saved is taken.
      {"plain http to a public host", R"({"office": "http://evil.example/api"})"},
      {"not normalised", R"({"office": "s.example"})"},
      {"oversized", R"({"office": "https://s.example/api", "pad": ")" + std::string(20000, 'x') + "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    EXPECT_FALSE(tarvo::load_server_choice(file_).office());
  }
}

TEST_F(ServerChoiceFile, TheFileLivesInThePerUserDataFolder) {
#ifndef _WIN32
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  EXPECT_EQ(tarvo::server_choice_file(), file_);
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
#else
  const auto path = tarvo::server_choice_file();
  EXPECT_EQ(path.filename(), "server.json");
  EXPECT_EQ(path.parent_path().filename(), "com.tarvo.desktop");
#endif
}

// A platform whose main thread is the test's: answers posted from other threads wait here.
struct QueuedPlatform : tarvo::testing::FakePlatform {
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  void post_to_main(std::function<void()> fn, unsigned) override {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(fn));
  }
  // Runs what was posted until `done`; gives up after a generous while (a hung command).
  bool run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      std::vector<std::function<void()>> now;
      {
        std::lock_guard lock(mutex);
        now.swap(posted);
      }
      for (auto& fn : now) fn();
      if (now.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

TEST_F(ServerChoiceFile, CommandsCheckTheAddressInTheHostBeforeSaving) {
  QueuedPlatform platform;
  tarvo::Dispatcher d(platform);
  std::atomic<int> asked{0};
  std::string answer = R"({"data":{"service":"tarvo"}})";
  tarvo::ServerCommandSettings settings;
  settings.file = file_;
  settings.active_api_base = "http://127.0.0.1:8787/api";
  settings.fetch = [&](const std::string&, const tarvo::updater::FetchOptions&) {
    ++asked;
    return answer;
  };
  tarvo::register_server_commands(d, settings);

  auto call = [&](const std::string& name, const Json& args) {
    tarvo::testing::Outcome o;
    d.invoke(name, args,
             tarvo::Reply{[&](const Json& r) {
                            o.answered = o.ok = true;
                            o.result = r;
                          },
                          [&](const std::string& t) {
                            o.answered = true;
                            o.text = t;
                          }});
    EXPECT_TRUE(platform.run_until([&] { return o.answered; })) << name << " never answered";
    return o;
  };

  auto got = call("server_choice_get", Json::object());
  ASSERT_TRUE(got.ok) << got.text;
  EXPECT_EQ(got.result["choice"], "local");
  EXPECT_EQ(got.result["active"], "local");
  EXPECT_EQ(got.result["activeApiBase"], "http://127.0.0.1:8787/api");
  EXPECT_TRUE(got.result["officeAddress"].is_null());

  // Refused before anything is asked of the network: plain HTTP to a name.
  auto refused = call("server_choice_set_office", {{"address", "http://servidor.example.com"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("HTTPS"), std::string::npos) << refused.text;
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(call("server_choice_set_office", {{"address", 42}}).ok);

  // Something answers, but not a Tarvo server: nothing saved.
  answer = "<html>ok</html>";
  auto foreign = call("server_choice_set_office", {{"address", "https://s.example"}});
  EXPECT_FALSE(foreign.ok);
  EXPECT_NE(foreign.text.find("não é um servidor Tarvo"), std::string::npos) << foreign.text;
  EXPECT_FALSE(tarvo::load_server_choice(file_).office());

  answer = R"({"data":{"service":"tarvo"}})";
  auto chosen = call("server_choice_set_office", {{"address", "https://s.example"}});
  ASSERT_TRUE(chosen.ok) << chosen.text;
  EXPECT_EQ(chosen.result["choice"], "office");
  EXPECT_EQ(chosen.result["officeAddress"], "https://s.example/api");
  // Used from the next start: this run keeps the server it has.
  EXPECT_EQ(chosen.result["active"], "local");
  EXPECT_EQ(tarvo::load_server_choice(file_).office_api_base, "https://s.example/api");

  // One click back; the office address stays offered.
  auto back = call("server_choice_set_local", Json::object());
  ASSERT_TRUE(back.ok) << back.text;
  EXPECT_EQ(back.result["choice"], "local");
  EXPECT_EQ(back.result["officeAddress"], "https://s.example/api");
  EXPECT_FALSE(tarvo::load_server_choice(file_).office());
}

#ifndef _WIN32
// The copy before an update is whatever `tarvo-server backup --before-update` says: a failure
// (or no program at all) stops the install with the backup's reason.
TEST(BackupBeforeUpdate, AFailedCopyIsAnUpdateFailure) {
  const auto dir = fs::temp_directory_path() / ("tarvo-backup-before-update-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto program = dir / "tarvo-server";
  auto script = [&](const std::string& body) {
    std::ofstream(program, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(program, fs::perms::owner_all);
  };
  script("[ \"$1 $2\" = 'backup --before-update' ] || exit 9\ntouch \"$0.ran\"");
  EXPECT_NO_THROW(tarvo::backup_before_update(program.string()));
  EXPECT_TRUE(fs::exists(dir / "tarvo-server.ran"));
  EXPECT_EQ(tarvo::find_server_program(dir.string()), program.string());

  script("echo 'refused: a tarvo-server is using /x/tarvo.db' >&2; exit 1");
  try {
    tarvo::backup_before_update(program.string());
    ADD_FAILURE() << "a failed copy was taken as done";
  } catch (const tarvo::updater::UpdateFailure& e) {
    EXPECT_EQ(e.reason, tarvo::updater::reason::kBackupFailed);
    EXPECT_NE(std::string(e.what()).find("refused: a tarvo-server is using"), std::string::npos) << e.what();
  }
  EXPECT_THROW(tarvo::backup_before_update(""), tarvo::updater::UpdateFailure);
  EXPECT_EQ(tarvo::find_server_program((dir / "nothing-here").string()), "");
  fs::remove_all(dir);
}
#endif

}  // namespace
