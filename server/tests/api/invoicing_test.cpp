// Invoicing over HTTP: a month's figures (which orders and expenses a month holds, the worth of
// an order, exact money), the invoiced mark and who may set it, and bad input.
#include <ctime>
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t at(const char* iso) {
  std::tm tm{};
  strptime(iso, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return timegm(&tm);
}

struct Fixture {
  Fixture() : s([](Config& c) { c.accessTokenTtl = 60 * kDay; }) {
    s.set_now(at("2025-03-10T15:00:00Z"));
    a = register_account(s, "ana@example.com");
  }
  TestServer s;
  Account a;
};

json create(TestServer& s, const Account& a, json body) {
  body.merge_patch({{"customer", "João da Conceição"}, {"receiveDate", "2025-03-03"}});
  auto r = s.post("/api/os", body, a.token);
  if (r.status != 201) throw std::runtime_error("create failed: " + r.text);
  return r.body["data"];
}

std::int64_t id_of(const json& o) { return o["id"].get<std::int64_t>(); }

std::string mark_path(const json& o) { return "/api/invoicing/" + std::to_string(id_of(o)) + "/mark"; }

void set_status(TestServer& s, const Account& a, const json& o, const char* status) {
  auto r = s.patch("/api/os/" + std::to_string(id_of(o)) + "/status", {{"status", status}}, a.token);
  if (r.status != 200) throw std::runtime_error("status failed: " + r.text);
}

json completed(TestServer& s, const Account& a, json body) {
  auto o = create(s, a, std::move(body));
  set_status(s, a, o, "Concluída");
  return o;
}

// An expense of an order, of a route, or of a route for an order, written straight into its
// table as any way of recording one leaves it.
void add_expense(TestServer& s, const Account& a, std::optional<std::int64_t> order, std::optional<std::int64_t> route,
                 const char* date, std::int64_t cents) {
  auto session = s.store().database().session();
  session->execute(
      "INSERT INTO expenses (user_id, service_order_id, route_id, category_id, name, expense_date, amount_cents, "
      "created_at, updated_at) VALUES ($1, $2, $3, 1, 'Combustível', $4, $5, 0, 0)",
      {a.id, order ? store::SqlValue{*order} : store::SqlValue{store::Null{}},
       route ? store::SqlValue{*route} : store::SqlValue{store::Null{}}, std::string(date), cents});
}

Reply report(TestServer& s, const Account& a, const json& body) {
  return s.post("/api/invoicing/report", body, a.token);
}

json figures(TestServer& s, const Account& a, const char* month, bool expenses = true) {
  auto r = report(s, a, {{"referenceMonth", month}, {"includeExpenses", expenses}});
  if (r.status != 200) throw std::runtime_error("report failed: " + r.text);
  return r.body["data"];
}

TEST(InvoicingReport, CountsTheMonthsCompletedOrdersWithTheirWorthAndTheMonthsExpenses) {
  Fixture f;
  // Completed in March: fee plus allowance; three times 0.10, which binary floating point
  // would not sum to 0.30; an order with only a stored total (imported that way) and one with
  // only a fee.
  const auto both = completed(f.s, f.a, {{"value", "300.00"}, {"offsetValue", "50.00"}, {"finishDate", "2025-03-01"}});
  for (int i = 0; i < 3; ++i) completed(f.s, f.a, {{"value", "0.10"}, {"finishDate", "2025-03-31"}});
  completed(f.s, f.a, {{"value", "999999999.99"}, {"offsetValue", "0.01"}});  // finished today, 2025-03-10
  // Not counted: completed in February or April, open with a March finish date, cancelled.
  completed(f.s, f.a, {{"value", "1000.00"}, {"finishDate", "2025-02-28"}});
  completed(f.s, f.a, {{"value", "2000.00"}, {"finishDate", "2025-04-01"}});
  const auto open = create(f.s, f.a, {{"value", "4000.00"}, {"finishDate", "2025-03-15"}});
  const auto cancelled = create(f.s, f.a, {{"value", "8000.00"}, {"finishDate", "2025-03-15"}});
  set_status(f.s, f.a, cancelled, "Cancelada");
  // Expenses by their own date, of orders (open ones too) and of routes alike.
  add_expense(f.s, f.a, id_of(open), std::nullopt, "2025-03-01", 1);
  add_expense(f.s, f.a, std::nullopt, 7, "2025-03-31", 4550);
  add_expense(f.s, f.a, id_of(both), 7, "2025-03-20", 10);
  add_expense(f.s, f.a, id_of(both), std::nullopt, "2025-02-28", 999);
  add_expense(f.s, f.a, std::nullopt, 7, "2025-04-01", 100000);
  // Another user's orders and expenses never count.
  const auto other = register_account(f.s, "bia@example.com");
  const auto theirs = completed(f.s, other, {{"value", "5.00"}, {"finishDate", "2025-03-05"}});
  add_expense(f.s, other, id_of(theirs), std::nullopt, "2025-03-05", 500);

  EXPECT_EQ(figures(f.s, f.a, "2025-03"), json({{"referenceMonth", "2025-03"},
                                                {"totalOS", 5},
                                                {"invoicedOS", 0},
                                                {"totalValue", "1000000350.30"},
                                                {"totalExpenses", "45.61"},
                                                {"netValue", "1000000304.69"}}));
  // Without expenses the net is the total.
  auto plain = figures(f.s, f.a, "2025-03", false);
  EXPECT_EQ(plain["totalExpenses"], "0.00");
  EXPECT_EQ(plain["netValue"], "1000000350.30");
  // April: one completed order and a route expense.
  EXPECT_EQ(figures(f.s, f.a, "2025-04"), json({{"referenceMonth", "2025-04"},
                                                {"totalOS", 1},
                                                {"invoicedOS", 0},
                                                {"totalValue", "2000.00"},
                                                {"totalExpenses", "1000.00"},
                                                {"netValue", "1000.00"}}));
  EXPECT_EQ(figures(f.s, f.a, "2025-02")["netValue"], "990.01");
  EXPECT_EQ(figures(f.s, f.a, "2024-03"), json({{"referenceMonth", "2024-03"},
                                                {"totalOS", 0},
                                                {"invoicedOS", 0},
                                                {"totalValue", "0.00"},
                                                {"totalExpenses", "0.00"},
                                                {"netValue", "0.00"}}));
  EXPECT_EQ(figures(f.s, other, "2025-03")["netValue"], "0.00");
}

TEST(InvoicingReport, NetValueMayFallBelowZero) {
  Fixture f;
  completed(f.s, f.a, {{"value", "10.00"}, {"finishDate", "2025-05-02"}});
  add_expense(f.s, f.a, std::nullopt, 3, "2025-05-03", 2550);
  const auto d = figures(f.s, f.a, "2025-05");
  EXPECT_EQ(d["totalValue"], "10.00");
  EXPECT_EQ(d["totalExpenses"], "25.50");
  EXPECT_EQ(d["netValue"], "-15.50");
}

TEST(InvoicingReport, RefusesAMissingOrMalformedMonthAndAnyoneSignedOut) {
  Fixture f;
  const json bad[] = {json::object(),
                      {{"referenceMonth", nullptr}},
                      {{"referenceMonth", "2025-3"}},
                      {{"referenceMonth", "2025-13"}},
                      {{"referenceMonth", "2025-00"}},
                      {{"referenceMonth", "0000-01"}},
                      {{"referenceMonth", "2025-03-01"}},
                      {{"referenceMonth", " 2025-03"}},
                      {{"referenceMonth", 202503}},
                      {{"referenceMonth", "2025-03"}, {"includeExpenses", "yes"}}};
  for (const auto& body : bad) {
    SCOPED_TRACE(body.dump());
    const auto r = report(f.s, f.a, body);
    EXPECT_EQ(r.status, 400);
    EXPECT_FALSE(r.body.value("message", "").empty());
    EXPECT_EQ(r.body["error"], "validation_error");
  }
  EXPECT_EQ(f.s.send("POST", "/api/invoicing/report", "[1]", f.a.token).status, 400);
  EXPECT_EQ(f.s.send("POST", "/api/invoicing/report", "{", f.a.token).status, 400);
  EXPECT_EQ(report(f.s, f.a, {{"referenceMonth", "2025-03"}}).status, 200);  // expenses are optional
  EXPECT_EQ(f.s.post("/api/invoicing/report", {{"referenceMonth", "2025-03"}}, "").status, 401);
}

TEST(InvoicingMark, SetsAndClearsTheMarkIdempotentlyAndTheFiguresFollow) {
  Fixture f;
  const auto a = completed(f.s, f.a, {{"value", "300.00"}, {"offsetValue", "50.00"}});
  const auto b = completed(f.s, f.a, {{"value", "100.00"}});

  auto r = f.s.post(mark_path(a), json::object(), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["isInvoiced"], true);
  // The server's clock keeps running from the moment set, so only the minute is certain.
  const auto first = r.body["data"]["invoicedAt"].get<std::string>();
  EXPECT_EQ(first.substr(0, 16), "2025-03-10T15:00") << first;
  // Marking again a day later keeps the first moment.
  f.s.set_now(at("2025-03-11T15:00:00Z"));
  r = f.s.post(mark_path(a), json::object(), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["invoicedAt"], first);

  EXPECT_EQ(figures(f.s, f.a, "2025-03")["invoicedOS"], 1);
  // The order itself and the kept list answer show the mark.
  EXPECT_EQ(f.s.get("/api/os/" + std::to_string(id_of(a)), f.a.token).body["data"]["isInvoiced"], true);
  auto list = f.s.get("/api/os?status=Conclu%C3%ADda", f.a.token).body["data"];
  ASSERT_EQ(list.size(), 2u);
  for (const auto& o : list) EXPECT_EQ(o["isInvoiced"], o["id"] == a["id"]);

  for (int i = 0; i < 2; ++i) {
    r = f.s.del(mark_path(a), f.a.token);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["data"]["isInvoiced"], false);
    EXPECT_TRUE(r.body["data"]["invoicedAt"].is_null());
  }
  EXPECT_EQ(figures(f.s, f.a, "2025-03")["invoicedOS"], 0);
  list = f.s.get("/api/os?status=Conclu%C3%ADda", f.a.token).body["data"];
  for (const auto& o : list) EXPECT_EQ(o["isInvoiced"], false);
  (void)b;
}

TEST(InvoicingMark, RefusesOpenOrdersAndOtherUsersOrdersButAlwaysClearsAStandingMark) {
  Fixture f;
  const auto open = create(f.s, f.a, {{"value", "100.00"}});
  for (const char* method : {"POST", "DELETE"}) {
    SCOPED_TRACE(method);
    const auto r = f.s.send(method, mark_path(open), method == std::string("POST") ? "{}" : "", f.a.token);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body["error"], "order_not_completed");
    EXPECT_FALSE(r.body.value("message", "").empty());
  }
  EXPECT_EQ(f.s.get("/api/os/" + std::to_string(id_of(open)), f.a.token).body["data"]["isInvoiced"], false);

  // Billed, then reopened: the mark can still be cleared, but not set again.
  const auto reopened = completed(f.s, f.a, {{"value", "100.00"}});
  ASSERT_EQ(f.s.post(mark_path(reopened), json::object(), f.a.token).status, 200);
  set_status(f.s, f.a, reopened, "Em Andamento");
  EXPECT_EQ(f.s.post(mark_path(reopened), json::object(), f.a.token).status, 409);
  EXPECT_EQ(f.s.del(mark_path(reopened), f.a.token).status, 200);
  EXPECT_EQ(f.s.del(mark_path(reopened), f.a.token).status, 409);

  // Another user's order is not found, its mark untouched; so is an order that does not exist.
  const auto other = register_account(f.s, "bia@example.com");
  const auto theirs = completed(f.s, other, {{"value", "5.00"}});
  const auto r = f.s.post(mark_path(theirs), json::object(), f.a.token);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["message"], "OS não encontrada");
  EXPECT_EQ(f.s.get("/api/os/" + std::to_string(id_of(theirs)), other.token).body["data"]["isInvoiced"], false);
  EXPECT_EQ(f.s.post("/api/invoicing/999999/mark", json::object(), f.a.token).status, 404);
  EXPECT_EQ(f.s.post("/api/invoicing/99999999999999999999999/mark", json::object(), f.a.token).status, 404);
  EXPECT_EQ(f.s.post(mark_path(theirs), json::object(), "").status, 401);
}

}  // namespace
}  // namespace tarvo::test
