// What the server keeps across restarts: data, sessions, the schema version, the secret.
#include "store/store.hpp"

#include <fstream>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "store/migrations.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {

TEST(Store, ARestartKeepsAccountsSettingsAndSessions) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  ASSERT_EQ(s.put("/api/settings", {{"defaultOsPath", "/dados/OS"}}, a.token).status, 200);
  s.restart();
  // The secret stayed in the database: tokens signed before the restart still work.
  EXPECT_EQ(s.get("/api/auth/me", a.token).status, 200);
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}}).status, 200);
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"]["defaultOsPath"], "/dados/OS");
  auto session = s.store().database().session();
  auto rows = session->query("SELECT COUNT(*), MAX(version) FROM schema_migrations");
  // Every migration applied once (version numbers may have gaps), the latest last.
  EXPECT_EQ(rows.at(0).integer(0), static_cast<std::int64_t>(store::migrations().size()));
  EXPECT_EQ(rows.at(0).integer(1), store::latest_schema_version());
}

TEST(Store, ADatabaseFromANewerServerIsRefused) {
  TestServer s;
  {
    auto session = s.store().database().session();
    session->execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, 'future', 0)",
                     {std::int64_t{store::latest_schema_version() + 1}});
  }
  try {
    s.restart();
    FAIL() << "started on a newer schema";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST(Store, ASecretFileIsCreatedPrivateAndKeptAcrossRestarts) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvo-secret-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = (dir / "token.secret").string();
  {
    TestServer s([&](Config& c) { c.tokenSecretFile = file; });
#ifndef _WIN32  // no mode bits: the file takes its folder's ACL
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    std::ifstream in(file);
    std::string hex;
    std::getline(in, hex);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto a = register_account(s, "maria@example.com");
    s.restart();
    EXPECT_EQ(s.get("/api/auth/me", a.token).status, 200);
  }
#ifndef _WIN32
  ::chmod(file.c_str(), 0644);
  EXPECT_THROW(TestServer([&](Config& c) { c.tokenSecretFile = file; }), std::runtime_error);
#endif
  std::filesystem::remove_all(dir);
}

TEST(Store, ATokenOfAnotherDatabaseDoesNotOpenThisOne) {
  TestServer first;
  auto a = register_account(first, "maria@example.com");
  TestServer second;  // its own database, hence its own secret
  register_account(second, "maria@example.com");
  EXPECT_EQ(second.get("/api/auth/me", a.token).status, 401);
}

}  // namespace
}  // namespace tarvo::test
