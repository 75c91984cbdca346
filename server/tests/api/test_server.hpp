#pragma once
// An in-process tarvo-server on a random loopback port, on a fresh database of the backend
// chosen by TARVO_TEST_DATABASE (sqlite, the default, or postgres with TARVO_TEST_PG_URL).
#include <atomic>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#ifdef _WIN32
#include <cstdio>
#include <cstring>
#include <ctime>
#include <process.h>  // getpid
// windows.h (through httplib) still defines the 16-bit pointer words as empty macros; tests name
// variables after them.
#undef near
#undef far
// timegm under its Windows name.
#define timegm _mkgmtime
// Windows has no strptime: the one form the tests read, "%Y-%m-%dT%H:%M:%SZ".
inline const char* strptime(const char* s, const char* format, std::tm* tm) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (std::strcmp(format, "%Y-%m-%dT%H:%M:%SZ") != 0 ||
      std::sscanf(s, "%4d-%2d-%2dT%2d:%2d:%2dZ", &y, &mo, &d, &h, &mi, &se) != 6)
    return nullptr;
  *tm = std::tm{};
  tm->tm_year = y - 1900;
  tm->tm_mon = mo - 1;
  tm->tm_mday = d;
  tm->tm_hour = h;
  tm->tm_min = mi;
  tm->tm_sec = se;
  return s + std::strlen(s);
}
#else
#include <unistd.h>
#endif

#include "app/config.hpp"
#include "server_app.hpp"

// Tests of POSIX behaviour (modes, symbolic links, the SMTP client) say so and are skipped on
// Windows only.
#ifdef _WIN32
#define TARVO_POSIX_ONLY(why) GTEST_SKIP() << "POSIX only: " << why
#else
#define TARVO_POSIX_ONLY(why) static_cast<void>(0)
#endif

namespace tarvo::test {

using json = nlohmann::json;

struct Reply {
  int status = 0;
  json body;  // null when the body is not JSON
  std::string text;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
};

// A fresh database URL for one test, and its removal afterwards.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  const std::string& url() const { return url_; }
  bool postgres() const { return !pg_name_.empty(); }

 private:
  std::filesystem::path dir_;
  std::string url_;
  std::string pg_name_;
};

class TestServer {
 public:
  // `tune` may change the configuration before the server starts.
  explicit TestServer(const std::function<void(Config&)>& tune = {});
  ~TestServer();

  Reply get(const std::string& path, const std::string& token = "", const httplib::Headers& extra = {});
  Reply post(const std::string& path, const json& body, const std::string& token = "");
  Reply put(const std::string& path, const json& body, const std::string& token = "");
  Reply patch(const std::string& path, const json& body, const std::string& token = "");
  Reply del(const std::string& path, const std::string& token = "");
  // Any method with a raw body (for malformed input).
  Reply send(const std::string& method, const std::string& path, const std::string& body, const std::string& token = "",
             const httplib::Headers& extra = {});

  void advance(std::int64_t seconds) { offset_->fetch_add(seconds); }
  // Sets the server's clock so that it reads unix_seconds now (it then runs on from there).
  void set_now(std::int64_t unix_seconds) { offset_->store(unix_seconds - system_clock()()); }
  int port() const { return port_; }
  const Config& config() const { return config_; }
  store::Store& store() { return app_->store(); }
  // Mail files of the outbox, oldest first.
  std::vector<std::string> mails() const;
  // Stops and starts the server again on the same database.
  // `tune` may change the configuration first.
  void restart(const std::function<void(Config&)>& tune = {});

 private:
  void start();
  void stop();

  TestDatabase db_;
  std::filesystem::path dir_;
  Config config_;
  std::shared_ptr<std::atomic<std::int64_t>> offset_ = std::make_shared<std::atomic<std::int64_t>>(0);
  std::unique_ptr<ServerApp> app_;
  std::thread thread_;
  int port_ = 0;
};

// A valid registration body; `n` varies the e-mail.
json registration(const std::string& email, const std::string& password = "Senha#123");
// Registers and answers {token, refreshToken, id}.
struct Account {
  std::string email, password, token, refreshToken;
  std::int64_t id = 0;
};
Account register_account(TestServer& s, const std::string& email, const std::string& password = "Senha#123");

// The 6-digit code and the link token of the latest recovery mail sent to `email`.
struct RecoveryMail {
  std::string code, token, text;
};
RecoveryMail latest_recovery_mail(const TestServer& s, const std::string& email);

}  // namespace tarvo::test
