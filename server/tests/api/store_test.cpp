// What the server keeps across restarts: data, sessions, the schema version, the secret.
#include "store/store.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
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

TEST(Store, ABatchOfOrdersLeavesOutOnlyThoseWithATakenIdentifierOrAGoneTypology) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  auto order = [&](const std::string& identifier, std::optional<std::int64_t> typology) {
    store::ServiceOrderRepository::NewOrder n;
    n.order.userId = a.id;
    n.order.fields.identifierNumber = identifier;
    n.order.fields.referenceMonth = "2025-03";
    n.order.fields.customer = "Cliente " + identifier;
    n.order.fields.typologyId = typology;
    n.manualYear = 2025;
    return n;
  };
  auto& orders = s.store().service_orders();
  ASSERT_EQ(orders.create_many(a.id, {order("100", 2)}, 1000).at(0).leftOut,
            store::ServiceOrderRepository::LeftOut::none);

  using LeftOut = store::ServiceOrderRepository::LeftOut;
  struct Case {
    std::string identifier;
    std::optional<std::int64_t> typology;
    LeftOut expected;
  };
  const std::vector<Case> cases = {
      {"101", 2, LeftOut::none},
      {"100", 2, LeftOut::identifierTaken},             // stored before the batch
      {"102", 999999, LeftOut::typologyGone},           // no such typology
      {"101", std::nullopt, LeftOut::identifierTaken},  // earlier in the same batch
      {"", 3, LeftOut::none},                           // a generated identifier
      {"103", 999999, LeftOut::typologyGone},           // the same gone typology, known by now
      {"104", std::nullopt, LeftOut::none},
  };
  std::vector<store::ServiceOrderRepository::NewOrder> batch;
  for (const auto& c : cases) batch.push_back(order(c.identifier, c.typology));
  const auto version_before = orders.list_version(a.id);
  const auto created = orders.create_many(a.id, batch, 2000);
  ASSERT_EQ(created.size(), cases.size());
  std::set<std::int64_t> ids;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(created[k].leftOut, cases[k].expected);
    if (cases[k].expected != LeftOut::none) continue;
    // The record as stored, read back with its typology.
    const auto& o = created[k].order;
    ASSERT_GT(o.id, 0);
    ids.insert(o.id);
    const auto stored = orders.find(a.id, o.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(o.fields, stored->fields);
    EXPECT_EQ(o.createdAt, 2000);
    EXPECT_EQ(o.typology.has_value(), stored->typology.has_value());
    if (o.typology) {
      EXPECT_EQ(o.typology->code, stored->typology->code);
    }
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_FALSE(created[4].order.fields.identifierNumber.empty());
  // One raise of the list version for the whole batch, so kept lists are rebuilt.
  EXPECT_GT(orders.list_version(a.id), version_before);
  // Nothing else was written: the first order and the three of the batch.
  std::int64_t count = 0;
  orders.list(a.id, {}, [&](ServiceOrder&) { ++count; });
  EXPECT_EQ(count, 4);
}

}  // namespace
}  // namespace tarvo::test
