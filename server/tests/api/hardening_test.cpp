// Hostile input and use on both databases: text that is not UTF-8 or holds NUL, dates out of
// range, the typology delete race, kept list answers, sessions, attempt limits, and two
// servers on one database.
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "app/accounts_service.hpp"
#include "app/mailer.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {

constexpr std::int64_t kB437 = 2;

json new_order(json changes = json::object()) {
  json body = {{"typologyId", kB437}, {"customer", "Cliente"}, {"receiveDate", "2025-03-10"}};
  body.merge_patch(changes);
  return body;
}

TEST(BadInput, TextThatIsNotUtf8OrHoldsNulIsRefusedBeforeAnyQuery) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  ASSERT_EQ(s.post("/api/os", new_order({{"customer", "Alfa Beta"}}), a.token).status, 201);
  const std::string nul("a\0b", 3);
  struct Case {
    std::string method, path;
    json body;          // null: none
    std::string field;  // named in `fields`, when any
  };
  const std::vector<Case> cases = {
      // In the address.
      {"GET", "/api/os?search=%FF", nullptr, "search"},
      {"GET", "/api/os?search=alfa%C0%AF", nullptr, "search"},
      {"GET", "/api/os?search=a%00b", nullptr, "search"},
      {"GET", "/api/os?status=%ED%A0%80", nullptr, "status"},
      {"GET", "/api/typologies?search=%FE", nullptr, "search"},
      {"GET", "/api/auth/validate-reset-token/%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF%FF", nullptr,
       ""},
      // In a body: every text field of every record.
      {"PUT", "/api/settings", {{"companyName", nul}}, "companyName"},
      {"PUT", "/api/settings", {{"whatsappMessage", nul}}, "whatsappMessage"},
      {"PUT", "/api/settings/profile", {{"name", nul}}, "name"},
      {"PUT", "/api/settings/profile", {{"address", {{"city", nul}}}}, "address.city"},
      {"POST",
       "/api/typologies",
       {{"code", "X1"}, {"name", nul}, {"deadlineDays", 3}, {"colorHex", "#112233"}},
       "name"},
      {"POST", "/api/dashboard/notes", {{"content", nul}}, "content"},
      {"POST", "/api/os", new_order({{"customer", nul}}), "customer"},
      {"POST", "/api/auth/login", {{"email", "maria@example.com"}, {"password", nul}}, "password"},
      {"POST", "/api/auth/forgot-password", {{"email", nul}}, "email"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + (c.body.is_null() ? "" : c.body.dump()));
    auto r =
        c.body.is_null() ? s.send(c.method, c.path, "", a.token) : s.send(c.method, c.path, c.body.dump(), a.token);
    EXPECT_EQ(r.status, 400) << r.text;
    ASSERT_TRUE(r.body.is_object()) << r.text;
    EXPECT_EQ(r.body["error"], "validation_error");
    EXPECT_FALSE(r.body["message"].get<std::string>().empty());
    if (!c.field.empty()) {
      EXPECT_TRUE(r.body["fields"].contains(c.field)) << r.text;
    }
  }
  // Registration too, and nothing was stored anywhere.
  auto reg = registration("nul@example.com");
  reg["name"] = nul;
  EXPECT_EQ(s.post("/api/auth/register", reg).status, 400);
  EXPECT_FALSE(s.store().accounts().find_credentials("nul@example.com"));
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"]["companyName"], "Silva Engenharia");
  EXPECT_EQ(s.get("/api/dashboard/notes", a.token).body["data"].size(), 0u);
  // Good UTF-8 passes.
  auto found = s.get("/api/os?search=alfa", a.token);
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body["data"].size(), 1u);
}

TEST(BadInput, DatesOutsideTheYears1900To2199AreRefused) {
  TestServer s([](Config& c) { c.accessTokenTtl = 100 * 24 * 3600; });
  auto a = register_account(s, "maria@example.com");
  auto typ = s.post("/api/typologies",
                    {{"code", "LONGO"}, {"name", "Longo"}, {"deadlineDays", 3650}, {"colorHex", "#112233"}}, a.token);
  ASSERT_EQ(typ.status, 201) << typ.text;
  const auto long_typology = typ.body["data"]["id"];
  struct Case {
    json order;
    int status;
  };
  const std::vector<Case> cases = {
      {new_order({{"receiveDate", "9999-12-31"}, {"typologyId", long_typology}}), 400},
      {new_order({{"receiveDate", "0000-01-01"}}), 400},
      {new_order({{"receiveDate", "1899-12-31"}}), 400},
      {new_order({{"receiveDate", "2025-03-10"}, {"deadline", "2200-01-01"}}), 400},
      {new_order({{"receiveDate", "2025-03-10"}, {"inspectionDate", "0001-01-01T10:00:00Z"}}), 400},
      {new_order({{"receiveDate", "1900-01-01"}}), 201},
      // The last accepted day, with the longest deadline: still a four-digit year.
      {new_order({{"receiveDate", "2199-12-31"}, {"typologyId", long_typology}}), 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order.dump());
    auto r = s.post("/api/os", c.order, a.token);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.status == 400) {
      EXPECT_NE(r.body["message"].get<std::string>().find("1900 a 2199"), std::string::npos) << r.text;
    } else {
      EXPECT_TRUE(r.body["data"]["deadline"].is_string()) << r.text;
      EXPECT_EQ(r.body["data"]["deadline"].get<std::string>().size(), 10u) << r.text;
    }
  }
  EXPECT_EQ(s.get("/api/os?dateFrom=0001-01-01", a.token).status, 400);
  EXPECT_EQ(s.get("/api/os?dateTo=2200-01-01", a.token).status, 400);
  const auto order = s.post("/api/os", new_order(), a.token).body["data"];
  const auto expenses = "/api/os/" + std::to_string(order["id"].get<std::int64_t>()) + "/expenses";
  auto e =
      s.post(expenses, {{"name", "Pedágio"}, {"categoryId", 1}, {"expenseDate", "0000-01-01"}, {"amountSpent", "5.00"}},
             a.token);
  EXPECT_EQ(e.status, 400) << e.text;
  EXPECT_TRUE(e.body["fields"].contains("expenseDate"));
}

TEST(Typologies, DeletingOneWhileOrdersAreCreatedWithItIsAConflictNeverAFailure) {
  TestServer s([](Config& c) { c.threads = 8; });
  auto a = register_account(s, "maria@example.com");
  int conflicts = 0, removed = 0;
  for (int round = 0; round < 30; ++round) {
    auto t = s.post(
        "/api/typologies",
        {{"code", "R" + std::to_string(round)}, {"name", "Corrida"}, {"deadlineDays", 5}, {"colorHex", "#112233"}},
        a.token);
    ASSERT_EQ(t.status, 201) << t.text;
    const auto id = t.body["data"]["id"].get<std::int64_t>();
    Reply created, deleted;
    std::thread creator([&] { created = s.post("/api/os", new_order({{"typologyId", id}}), a.token); });
    std::thread deleter([&] { deleted = s.del("/api/typologies/" + std::to_string(id), a.token); });
    creator.join();
    deleter.join();
    SCOPED_TRACE("round " + std::to_string(round) + ": " + created.text + " / " + deleted.text);
    // Either the order came first and the typology stays, or the typology went first and the
    // order is refused; both sides agree.
    if (created.status == 201) {
      EXPECT_EQ(deleted.status, 409);
      EXPECT_EQ(deleted.body["error"], "typology_in_use");
      ++conflicts;
    } else {
      EXPECT_EQ(created.status, 400);
      EXPECT_EQ(created.body["message"], "Tipologia não encontrada");
      EXPECT_EQ(deleted.status, 200);
      ++removed;
    }
  }
  EXPECT_EQ(conflicts + removed, 30);
}

TEST(ListAnswers, KeysOfDifferentSearchesNeverMeet) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  ASSERT_EQ(s.post("/api/os", new_order({{"customer", "alfa beta"}}), a.token).status, 201);
  // A search holding the bytes that once separated the fields of a key, then the search it
  // would have been read as.
  EXPECT_EQ(s.get("/api/os?search=alfa%1Fqbeta", a.token).body["data"].size(), 0u);
  EXPECT_EQ(s.get("/api/os?search=alfa%20beta", a.token).body["data"].size(), 1u);
  EXPECT_EQ(s.get("/api/os?search=alfa%1Fqbeta", a.token).body["data"].size(), 0u);
}

TEST(Sessions, ARefreshTokenIsSpentOnUseAndItsReuseEndsTheSession) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  auto other = s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}}).body["data"];
  auto first = s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}});
  ASSERT_EQ(first.status, 200);
  const std::string next = first.body["data"]["refreshToken"];
  EXPECT_NE(next, a.refreshToken);
  EXPECT_EQ(first.body["data"]["refreshTokenRotated"], true);
  auto second = s.post("/api/auth/refresh", {{"refreshToken", next}});
  ASSERT_EQ(second.status, 200);
  const std::string latest = second.body["data"]["refreshToken"];
  // The first token again: someone holds a copy. The whole session ends, its latest token too.
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}}).status, 401);
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", latest}}).status, 401);
  // The account's other session goes on.
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", other["refreshToken"]}}).status, 200);
}

TEST(Sessions, SigningOutEverywhereEndsEveryAccessTokenAtOnce) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  auto other = s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}}).body["data"];
  const std::string other_token = other["session"]["token"];
  // No wait between: tokens handed out in the same second as the sign-out end too.
  ASSERT_EQ(s.post("/api/auth/logout-all", json::object(), a.token).status, 200);
  for (const auto& token : {a.token, other_token}) {
    EXPECT_EQ(s.get("/api/auth/me", token).status, 401);
    EXPECT_EQ(s.get("/api/os", token).status, 401);
    EXPECT_EQ(s.put("/api/settings", {{"companyName", "X"}}, token).status, 401);
  }
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", other["refreshToken"]}}).status, 401);
  // Signing in again works at once.
  auto again = s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}});
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(s.get("/api/auth/me", again.body["data"]["session"]["token"]).status, 200);
}

TEST(Sessions, APasswordResetEndsTheAccessTokensHandedOutJustBefore) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(s.post("/api/auth/forgot-password", {{"email", a.email}}).status, 200);
    const auto code = latest_recovery_mail(s, a.email).code;
    const std::string token =
        s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}}).body["data"]["session"]["token"];
    ASSERT_EQ(s.get("/api/auth/me", token).status, 200);
    a.password = "Nova#Senha" + std::to_string(round);
    ASSERT_EQ(s.post("/api/auth/reset-password", {{"code", code}, {"newPassword", a.password}}).status, 200);
    EXPECT_EQ(s.get("/api/auth/me", token).status, 401) << "round " << round;
    EXPECT_EQ(s.put("/api/settings", {{"companyName", "X"}}, token).status, 401) << "round " << round;
  }
}

TEST(Sessions, RepeatedFailuresLockTheAccountWithAGrowingWait) {
  TestServer s([](Config& c) {
    c.accountLockAfter = 3;
    c.loginAttempts = 1000;
  });
  auto a = register_account(s, "maria@example.com");
  const json wrong = {{"email", a.email}, {"password", "errada123"}};
  const json right = {{"email", a.email}, {"password", a.password}};
  // The server's clock runs on between two calls: a wait read a second later is a second shorter.
  const auto wait_of = [](const Reply& r) {
    return r.header("Retry-After").empty() ? 0 : std::stoi(r.header("Retry-After"));
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.post("/api/auth/login", wrong).status, 401);
  // Locked (this address, the only one here): even the right password waits.
  auto locked = s.post("/api/auth/login", right);
  EXPECT_EQ(locked.status, 429);
  EXPECT_GE(wait_of(locked), 55);
  EXPECT_LE(wait_of(locked), 60);
  s.advance(61);
  EXPECT_EQ(s.post("/api/auth/login", wrong).status, 401);  // the fourth failure: two minutes
  locked = s.post("/api/auth/login", right);
  EXPECT_GE(wait_of(locked), 115);
  EXPECT_LE(wait_of(locked), 120);
  s.advance(121);
  EXPECT_EQ(s.post("/api/auth/login", right).status, 200);
  // A success starts the count again.
  EXPECT_EQ(s.post("/api/auth/login", wrong).status, 401);
  EXPECT_EQ(s.post("/api/auth/login", right).status, 200);
}

// Sign-in over the accounts service itself, from addresses of our choosing and on a clock the
// test moves.
struct SignIns {
  SignIns() : s([](Config& c) { c.accountLockAfter = 3; }) {
    hasher = std::make_unique<PasswordHasher>(HashStrength::minimal, 2);
    mailer = make_outbox_mailer((std::filesystem::temp_directory_path() / "tarvo-sign-ins").string(), "x@y");
    AccountsOptions o;
    o.accountLockAfter = 3;
    o.loginAttempts = 1000;
    SecretKey key{};
    accounts = std::make_unique<AccountsService>(s.store(), *hasher, *mailer, key, o, [this] { return now; });
  }
  // 200, 401 or 429, as the route would answer.
  int login(const std::string& password, const std::string& address) {
    try {
      accounts->login("ana@example.com", password, address);
      return 200;
    } catch (const Refusal& r) {
      last_retry = r.retryAfter;
      return r.kind == RefusalKind::rate_limited ? 429 : r.kind == RefusalKind::unauthenticated ? 401 : 0;
    }
  }
  TestServer s;
  std::unique_ptr<PasswordHasher> hasher;
  std::unique_ptr<Mailer> mailer;
  std::unique_ptr<AccountsService> accounts;
  std::int64_t now = 1'900'000'000;
  long last_retry = 0;
};

TEST(Sessions, AStrangerCannotLockTheOwnerOut) {
  SignIns f;
  register_account(f.s, "ana@example.com");
  const std::string right = "Senha#123", wrong = "errada123";
  const std::string home = "198.51.100.7", stranger = "203.0.113.66", elsewhere = "192.0.2.9";
  ASSERT_EQ(f.login(right, home), 200);  // the owner's address, known from now on

  // A stranger's run of failures locks the stranger's address out, growing: 1 minute, then 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.login(wrong, stranger), 401);
  EXPECT_EQ(f.login(right, stranger), 429);
  EXPECT_EQ(f.last_retry, 60);
  f.now += 61;
  EXPECT_EQ(f.login(wrong, stranger), 401);
  EXPECT_EQ(f.login(right, stranger), 429);
  EXPECT_EQ(f.last_retry, 120);

  // The owner, at home, signs in at once.
  EXPECT_EQ(f.login(right, home), 200);

  // From an address the account has never seen, the failures only slow sign-in down: a wait
  // of seconds after the latest failure, growing with the run up to half a minute.
  for (int i = 0; i < 6; ++i) {
    f.now += 60;
    EXPECT_EQ(f.login(wrong, "203.0.113." + std::to_string(100 + i)), 401);
  }
  EXPECT_EQ(f.login(right, elsewhere), 429);
  EXPECT_GE(f.last_retry, 1);
  EXPECT_LE(f.last_retry, 30);
  f.now += f.last_retry;
  EXPECT_EQ(f.login(right, elsewhere), 200);
  // Meanwhile home was never held up.
  EXPECT_EQ(f.login(right, home), 200);
}

TEST(Sessions, RegistrationIsLimitedPerAddress) {
  TestServer s([](Config& c) { c.registerAttempts = 3; });
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(s.post("/api/auth/register", registration("u" + std::to_string(i) + "@example.com")).status, 201);
  auto r = s.post("/api/auth/register", registration("u9@example.com"));
  EXPECT_EQ(r.status, 429);
  EXPECT_FALSE(r.header("Retry-After").empty());
  EXPECT_FALSE(s.store().accounts().find_credentials("u9@example.com"));
}

TEST(TwoServers, OneDatabaseServesBothAtOnceAndTheirLimitsCountTogether) {
  TestServer one([](Config& c) { c.loginAttempts = 3; });
  TestServer two([&](Config& c) {
    c.database = one.config().database;
    c.loginAttempts = 3;
  });
  // Registered through one, signed in through the other.
  auto a = register_account(one, "maria@example.com");
  auto login = two.post("/api/auth/login", {{"email", a.email}, {"password", a.password}});
  ASSERT_EQ(login.status, 200);
  const std::string token2 = login.body["data"]["session"]["token"];
  // Each keeps its list answer; a write through one is seen through the other at once.
  EXPECT_EQ(two.get("/api/os", token2).body["data"].size(), 0u);
  EXPECT_EQ(two.get("/api/os", token2).body["data"].size(), 0u);
  ASSERT_EQ(one.post("/api/os", new_order({{"customer", "Primeiro"}}), a.token).status, 201);
  auto seen = two.get("/api/os", token2);
  ASSERT_EQ(seen.body["data"].size(), 1u);
  EXPECT_EQ(seen.body["data"][0]["customer"], "Primeiro");
  auto id = seen.body["data"][0]["id"].get<std::int64_t>();
  ASSERT_EQ(two.patch("/api/os/" + std::to_string(id) + "/status", {{"status", "Em Andamento"}}, token2).status, 200);
  EXPECT_EQ(one.get("/api/os", a.token).body["data"][0]["status"], "Em Andamento");
  // Failed sign-ins through both count together.
  const json wrong = {{"email", a.email}, {"password", "errada123"}};
  EXPECT_EQ(one.post("/api/auth/login", wrong).status, 401);
  EXPECT_EQ(two.post("/api/auth/login", wrong).status, 401);
  EXPECT_EQ(one.post("/api/auth/login", wrong).status, 401);
  EXPECT_EQ(two.post("/api/auth/login", wrong).status, 429);
  // A session ended through one is over through the other.
  one.advance(1);
  two.advance(1);
  ASSERT_EQ(one.post("/api/auth/logout-all", json::object(), a.token).status, 200);
  EXPECT_EQ(two.get("/api/auth/me", token2).status, 401);
}

}  // namespace
}  // namespace tarvo::test
