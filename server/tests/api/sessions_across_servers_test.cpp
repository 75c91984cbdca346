// The session check is served from each server's memory: an ended session must still be refused
// by every server on the database from the moment its revocation has answered.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Ends every session of `a` through `s`: "sign out everywhere" or a password reset.
using Revoke = void (*)(TestServer& s, Account& a);

void logout_all(TestServer& s, Account& a) {
  ASSERT_EQ(s.post("/api/auth/logout-all", json::object(), a.token).status, 200);
}

void reset_password(TestServer& s, Account& a) {
  ASSERT_EQ(s.post("/api/auth/forgot-password", {{"email", a.email}}).status, 200);
  const auto code = latest_recovery_mail(s, a.email).code;
  a.password = "Outra#Senha1";
  ASSERT_EQ(s.post("/api/auth/reset-password", {{"code", code}, {"newPassword", a.password}}).status, 200);
}

struct RevokeCase {
  const char* name;
  Revoke revoke;
};
const RevokeCase kRevocations[] = {{"logout-all", logout_all}, {"password reset", reset_password}};

std::string sign_in(TestServer& s, const Account& a) {
  auto r = s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}});
  if (r.status != 200) throw std::runtime_error("sign-in failed: " + r.text);
  return r.body["data"]["session"]["token"];
}

TEST(SessionsAcrossServers, ARevocationThroughOneIsRefusedByTheOtherAsSoonAsItHasAnswered) {
  for (const auto& c : kRevocations) {
    SCOPED_TRACE(c.name);
    TestServer one;
    TestServer two([&](Config& cfg) { cfg.database = one.config().database; });
    auto a = register_account(one, "maria@example.com");
    const auto token_two = sign_in(two, a);
    // The second server has just checked both tokens, so it holds the account's generation.
    for (const auto& token : {a.token, token_two}) {
      ASSERT_EQ(two.get("/api/auth/me", token).status, 200);
      ASSERT_EQ(two.get("/api/os", token).status, 200);
    }
    c.revoke(one, a);
    for (const auto& token : {a.token, token_two}) {
      EXPECT_EQ(two.get("/api/auth/me", token).status, 401);
      EXPECT_EQ(two.get("/api/os", token).status, 401);
      EXPECT_EQ(two.put("/api/settings", {{"companyName", "X"}}, token).status, 401);
      EXPECT_EQ(one.get("/api/auth/me", token).status, 401);
    }
    // A token of the new generation, from the server that revoked, works on the other at once
    // (it is newer than what the other kept), and the old ones stay refused there.
    const auto fresh = sign_in(one, a);
    EXPECT_EQ(two.get("/api/auth/me", fresh).status, 200);
    EXPECT_EQ(two.get("/api/auth/me", token_two).status, 401);
    // The same from the other side: a revocation through the second reaches the first.
    a.token = fresh;
    ASSERT_EQ(one.get("/api/auth/me", fresh).status, 200);
    c.revoke(two, a);
    EXPECT_EQ(one.get("/api/auth/me", fresh).status, 401);
  }
}

TEST(SessionsAcrossServers, AChangedProfileShowsInMeAtOnceOnTheServerThatSavedIt) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  // Kept in memory by the first call.
  ASSERT_EQ(s.get("/api/auth/me", a.token).body["data"]["name"], "Maria da Silva");
  ASSERT_EQ(
      s.put("/api/settings/profile", {{"name", "Maria Costa"}, {"address", {{"city", "Campinas"}}}}, a.token).status,
      200);
  const auto me = s.get("/api/auth/me", a.token).body["data"];
  EXPECT_EQ(me["name"], "Maria Costa");
  EXPECT_EQ(me["address"]["city"], "Campinas");
}

TEST(SessionsAcrossServers, NoRequestSentAfterTheRevocationAnsweredIsServedWhileOthersRaceIt) {
  TestServer one;
  TestServer two([&](Config& cfg) { cfg.database = one.config().database; });
  auto a = register_account(one, "maria@example.com");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto token = sign_in(two, a);
    ASSERT_EQ(two.get("/api/auth/me", token).status, 200);
    // Clients keep asking the second server (reading the generation again whenever it is out of
    // date) while the first ends the sessions.
    std::atomic<bool> answered{false}, stop{false};
    std::atomic<int> served_after{0}, sent_after{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
      clients.emplace_back([&, t] {
        while (!stop) {
          const bool after = answered;
          const auto status = two.get(t % 2 ? "/api/os" : "/api/auth/me", token).status;
          if (after) {
            ++sent_after;
            if (status == 200) ++served_after;
          }
        }
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Account same = a;
    same.token = sign_in(one, a);
    logout_all(one, same);
    answered = true;
    // Let each client send a few requests after the answer, however slow the machine is.
    while (sent_after < 20) std::this_thread::yield();
    stop = true;
    for (auto& c : clients) c.join();
    EXPECT_EQ(served_after, 0);
  }
}

}  // namespace
}  // namespace tarvo::test
