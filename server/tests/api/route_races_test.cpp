// Route writes sent together: whatever the order in which the database serves them, the rules
// hold (a finished route is never deleted, an expense never keeps a deleted route, an order
// removed meanwhile is a clear refusal) and changes that do not contradict each other all go
// through. Each case runs many rounds, on the database of the suite.
#include <gtest/gtest.h>
#include <thread>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

std::int64_t id_of(const json& record) { return record["id"].get<std::int64_t>(); }
// `rest` brings its own leading slash: route_path(7, "/confirm") gives /api/routes/7/confirm.
std::string route_path(std::int64_t id, const std::string& rest = "") {
  return "/api/routes/" + std::to_string(id) + rest;
}

struct Fixture {
  // Sixteen threads let the server work on the raced requests at the same time. With one, they
  // would run one after the other and no case would test anything.
  Fixture() : s([](Config& c) { c.threads = 16; }) { a = register_account(s, "ana@example.com"); }

  // `k` varies the customer and the position. The two remainders repeat together only after 221
  // values, so the orders of a test lie apart: k = 18 gives about -23.553, -46.640.
  std::int64_t order(int k) {
    json body = {{"typologyId", 2},
                 {"customer", "Cliente " + std::to_string(k)},
                 {"receiveDate", "2025-03-10"},
                 {"latitude", std::to_string(-23.55 - 0.003 * (k % 17))},
                 {"longitude", std::to_string(-46.65 + 0.002 * (k % 13))}};
    auto r = s.post("/api/os", body, a.token);
    // The helpers throw because gtest's ASSERT macros work only in functions returning void. The
    // exception fails the test with the server's text.
    if (r.status != 201) throw std::runtime_error("order create failed: " + r.text);
    return id_of(r.body["data"]);
  }

  std::int64_t route(const std::vector<std::int64_t>& ids) {
    json body = {{"startDate", "2025-03-12"},  {"startTime", "08:00"},   {"endTime", "18:00"},
                 {"visitDurationMinutes", 30}, {"serviceOrderIds", ids}, {"optimizedOrder", true},
                 {"useUserAddress", false}};
    auto r = s.post("/api/routes", body, a.token);
    if (r.status != 201) throw std::runtime_error("route create failed: " + r.text);
    return id_of(r.body["data"]);
  }

  // Brings a new route to "Confirmada", the state the tests finalize from. The stops come first,
  // since a route with open stops does not get there.
  void confirm_all(std::int64_t id, const std::vector<std::int64_t>& ids) {
    for (auto o : ids)
      if (s.patch(route_path(id, "/os/" + std::to_string(o) + "/confirm"), json::object(), a.token).status != 200)
        throw std::runtime_error("stop confirm failed");
    if (s.post(route_path(id, "/confirm"), json::object(), a.token).body["data"]["status"] != "Confirmada")
      throw std::runtime_error("route confirm failed");
  }

  std::int64_t expenses_naming_route(std::int64_t id) {
    // Read from the database itself: once a route is deleted the API answers 404 for it, so an
    // expense still naming it could not be found that way.
    auto session = s.store().database().session();
    return session->query("SELECT COUNT(*) FROM expenses WHERE route_id = $1", {id}).at(0).integer(0);
  }

  TestServer s;
  Account a;
};

// Runs both at once and answers their replies.
template <class A, class B>
std::pair<Reply, Reply> together(A a, B b) {
  // Each thread writes its own reply, and both are read only after the joins, so no lock is
  // needed. Nothing lines the two requests up; the overlap is left to chance, which is why the
  // callers repeat for many rounds.
  Reply ra, rb;
  std::thread ta([&] { ra = a(); });
  std::thread tb([&] { rb = b(); });
  ta.join();
  tb.join();
  return {ra, rb};
}

const json kToll = {{"name", "Pedágio"}, {"categoryId", 2}, {"expenseDate", "2025-03-12"}, {"amountSpent", "7.80"}};

TEST(RouteRaces, DeletingARouteWhileAnExpenseIsAddedLeavesNoExpenseWithoutItsRoute) {
  Fixture f;
  const auto o = f.order(1);
  int deleted = 0, added = 0;
  for (int round = 0; round < 40; ++round) {
    const auto id = f.route({o});
    json expense = kToll;
    // Odd rounds also name an order on the route, so both forms of a route expense meet the
    // deletion.
    if (round % 2) expense["serviceOrderId"] = o;
    auto [del, exp] = together([&] { return f.s.del(route_path(id), f.a.token); },
                               [&] { return f.s.post(route_path(id, "/expenses"), expense, f.a.token); });
    SCOPED_TRACE("round " + std::to_string(round) + ": " + del.text + " / " + exp.text);
    // Only two outcomes are allowed, and each fixes both replies. A deletion and an expense that
    // both succeed would fail here.
    if (del.status == 200) {
      // The deletion came first: the expense found no route.
      EXPECT_EQ(exp.status, 404);
      EXPECT_EQ(f.expenses_naming_route(id), 0);
      ++deleted;
    } else {
      EXPECT_EQ(exp.status, 201);
      EXPECT_EQ(del.status, 409);
      EXPECT_EQ(del.body["error"], "route_has_expenses");
      EXPECT_EQ(f.s.get(route_path(id), f.a.token).status, 200);
      // Clear the way for the next round.
      ASSERT_EQ(f.s.del("/api/expenses/" + std::to_string(id_of(exp.body["data"])), f.a.token).status, 200);
      // The expense had to go first, as a route with expenses is not deleted. The route goes too,
      // because the next round puts the same order on a new one.
      ASSERT_EQ(f.s.del(route_path(id), f.a.token).status, 200);
      ++added;
    }
  }
  // How often each side wins is left open; neither count has to be above zero.
  EXPECT_EQ(deleted + added, 40);
}

TEST(RouteRaces, AFinalizedRouteIsNeverDeletedAndTakesNoNewExpense) {
  Fixture f;
  const auto o = f.order(1);
  for (int round = 0; round < 30; ++round) {
    // The same order serves in each round, even after a finalized route stayed behind: a completed
    // route no longer holds its orders.
    const auto id = f.route({o});
    f.confirm_all(id, {o});
    auto [fin, del] = together([&] { return f.s.post(route_path(id, "/finalize"), json::object(), f.a.token); },
                               [&] { return f.s.del(route_path(id), f.a.token); });
    SCOPED_TRACE("round " + std::to_string(round) + ": " + fin.text + " / " + del.text);
    if (fin.status == 200) {
      EXPECT_EQ(del.status, 409);
      EXPECT_EQ(del.body["error"], "route_finished");
      EXPECT_EQ(f.s.get(route_path(id), f.a.token).body["data"]["status"], "Concluída");
      // Finished: an expense is refused like every other change.
      auto e = f.s.post(route_path(id, "/expenses"), kToll, f.a.token);
      EXPECT_EQ(e.status, 409);
      EXPECT_EQ(e.body["message"], "Esta rota já foi concluída e não pode ser alterada");
      EXPECT_EQ(f.expenses_naming_route(id), 0);
    } else {
      // The deletion won, so finalizing finds no route at all, a 404 and not a conflict.
      EXPECT_EQ(fin.status, 404);
      EXPECT_EQ(del.status, 200);
      EXPECT_EQ(f.s.get(route_path(id), f.a.token).status, 404);
    }
  }
}

TEST(RouteRaces, FinalizingWhileAnExpenseIsAddedEndsWithTheRuleKept) {
  Fixture f;
  const auto o = f.order(1);
  for (int round = 0; round < 30; ++round) {
    const auto id = f.route({o});
    f.confirm_all(id, {o});
    auto [fin, exp] = together([&] { return f.s.post(route_path(id, "/finalize"), json::object(), f.a.token); },
                               [&] { return f.s.post(route_path(id, "/expenses"), kToll, f.a.token); });
    SCOPED_TRACE("round " + std::to_string(round) + ": " + fin.text + " / " + exp.text);
    // An expense does not block finalizing, so this side succeeds in either order.
    EXPECT_EQ(fin.status, 200);
    // Before the finalisation the expense is in; after it, refused and not stored.
    EXPECT_TRUE(exp.status == 201 || exp.status == 409);
    // The stored rows must agree with the reply: one after 201, none after 409.
    EXPECT_EQ(f.expenses_naming_route(id), exp.status == 201 ? 1 : 0);
  }
}

TEST(RouteRaces, AnOrderRemovedWhileARouteTakesItIsAClearRefusalWithNothingHalfWritten) {
  Fixture f;
  // The anchor stays on the route throughout, so the existing route is there for the odd rounds to
  // add to.
  const auto anchor = f.order(0);
  const auto id = f.route({anchor});
  for (int round = 0; round < 40; ++round) {
    const auto o = f.order(round + 1);
    // Alternately: a new route made of it, and a stop added to an existing route.
    const bool create = round % 2 == 0;
    // Zero stands for "no route was made in this round".
    std::int64_t made = 0;
    auto [take, gone] = together(
        [&] {
          if (!create) return f.s.post(route_path(id, "/os"), {{"serviceOrderId", o}}, f.a.token);
          json body = {{"startDate", "2025-03-13"},
                       {"startTime", "08:00"},
                       {"endTime", "18:00"},
                       {"visitDurationMinutes", 30},
                       {"serviceOrderIds", {o}}};
          return f.s.post("/api/routes", body, f.a.token);
        },
        [&] { return f.s.del("/api/os/" + std::to_string(o), f.a.token); });
    SCOPED_TRACE("round " + std::to_string(round) + ": " + take.text + " / " + gone.text);
    // Removing the order succeeds in either order: a route that took it first does not hold it
    // back.
    EXPECT_EQ(gone.status, 200);
    // A conflict in the database has to surface as a refusal, not as a server error.
    EXPECT_LT(take.status, 500);
    if (take.status >= 400) {
      EXPECT_TRUE(take.status == 400 || take.status == 404 || take.status == 409);
      EXPECT_FALSE(take.body.value("message", "").empty());
    } else if (create) {
      made = id_of(take.body["data"]);
    }
    // Whichever came first, the order is on no route now, and no route was left half made.
    auto route = f.s.get(route_path(id), f.a.token).body["data"];
    for (const auto& st : route["serviceOrders"]) EXPECT_NE(st["serviceOrderId"], o);
    if (made) {
      // When creation came first, the route outlives its only order and is left without stops. It
      // is removed so that the last count sees only leftovers.
      EXPECT_EQ(f.s.get(route_path(made), f.a.token).body["data"]["serviceOrders"].size(), 0u);
      ASSERT_EQ(f.s.del(route_path(made), f.a.token).status, 200);
    }
  }
  // Just the anchor's route remains. A refused creation that had left a row behind would show up
  // here.
  EXPECT_EQ(f.s.get("/api/routes", f.a.token).body["data"].size(), 1u);
}

TEST(RouteRaces, StopConfirmationsSentTogetherAllGoThrough) {
  Fixture f;
  std::vector<std::int64_t> ids;
  for (int k = 0; k < 6; ++k) ids.push_back(f.order(k));
  for (int round = 0; round < 10; ++round) {
    const auto id = f.route(ids);
    // Sized beforehand, so each thread assigns its own element and the vector is never reallocated
    // under them.
    std::vector<Reply> replies(ids.size());
    std::vector<std::thread> threads;
    // `k` is captured by value, since the loop changes it while the threads already run.
    for (std::size_t k = 0; k < ids.size(); ++k)
      threads.emplace_back([&, k] {
        replies[k] = f.s.patch(route_path(id, "/os/" + std::to_string(ids[k]) + "/confirm"), json::object(), f.a.token);
      });
    for (auto& t : threads) t.join();
    for (const auto& r : replies) EXPECT_EQ(r.status, 200) << "round " << round << ": " << r.text;
    // Kept in a variable: a range over a member of the temporary reply would read freed memory.
    auto route = f.s.get(route_path(id), f.a.token).body["data"];
    // A confirmation written back from an older copy of the route would erase a neighbour's; the
    // replies alone would not show that.
    for (const auto& st : route["serviceOrders"]) EXPECT_EQ(st["confirmed"], true) << "round " << round;
    // Frees the six orders for the next round's route.
    ASSERT_EQ(f.s.del(route_path(id), f.a.token).status, 200);
  }
}

}  // namespace
}  // namespace tarvo::test
