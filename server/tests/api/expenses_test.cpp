// Expenses over HTTP: the category list, an order's expenses with exact money, changes and
// removals, bad input, expenses recorded on a route, and each user's isolation.
#include <ctime>
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Sends expense requests to a test server and checks the outcome by reading it back through the
// API. Fixture gives a server with one account; order creates an order, payload builds a request
// body, add posts it, and listed returns the order's expenses for comparison. Expected refusals
// are sent with the server's own methods, because add and listed throw on an unexpected status.
// The ids 1, 2 and 9 must match the server's category list, which the first test pins. Amounts
// travel as decimal text and are summed as whole centavos.
constexpr std::int64_t kFuel = 1, kToll = 2, kOther = 9;

struct Fixture {
  Fixture() { a = register_account(s, "ana@example.com"); }
  TestServer s;
  Account a;
};

json order(TestServer& s, const Account& a, json changes = json::object()) {
  json body = {{"typologyId", 2}, {"customer", "Cliente"}, {"receiveDate", "2025-03-10"}};
  body.merge_patch(changes);
  auto r = s.post("/api/os", body, a.token);
  if (r.status != 201) throw std::runtime_error("order create failed: " + r.text);
  return r.body["data"];
}

std::int64_t id_of(const json& record) { return record["id"].get<std::int64_t>(); }
// Listing and adding go through the order, while a change or a removal addresses the expense by
// its own id.
std::string order_path(const json& o) { return "/api/os/" + std::to_string(id_of(o)) + "/expenses"; }
std::string expense_path(const json& e) { return "/api/expenses/" + std::to_string(id_of(e)); }

// What the expense dialog sends.
json payload(json changes = json::object()) {
  // A complete, valid body, so a case that spoils one member is refused for that member alone.
  json body = {{"name", "Gasolina"},          {"description", nullptr}, {"categoryId", kFuel},
               {"expenseDate", "2025-03-12"}, {"amountSpent", "45.00"}, {"currency", "BRL"}};
  body.merge_patch(changes);
  // merge_patch drops members set to null; the dialog sends them.
  if (changes.contains("description") && changes["description"].is_null()) body["description"] = nullptr;
  return body;
}

json add(TestServer& s, const Account& a, const json& o, const json& body) {
  auto r = s.post(order_path(o), body, a.token);
  if (r.status != 201) throw std::runtime_error("expense add failed: " + r.text);
  return r.body["data"];
}

json listed(TestServer& s, const Account& a, const json& o) {
  auto r = s.get(order_path(o), a.token);
  if (r.status != 200) throw std::runtime_error("expense list failed: " + r.text);
  return r.body["data"];
}

TEST(ExpenseCategories, TheServersListInItsOrder) {
  Fixture f;
  auto r = f.s.get("/api/expenses/categories", f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  // The ids are checked along with the names because payload and the constants above depend on
  // them.
  const json expected = json::array({{{"id", 1}, {"name", "Combustível"}},
                                     {{"id", 2}, {"name", "Pedágio"}},
                                     {{"id", 3}, {"name", "Estacionamento"}},
                                     {{"id", 4}, {"name", "Alimentação"}},
                                     {{"id", 5}, {"name", "Hospedagem"}},
                                     {{"id", 6}, {"name", "Transporte"}},
                                     {{"id", 7}, {"name", "Cópias e documentos"}},
                                     {{"id", 8}, {"name", "Taxas e emolumentos"}},
                                     {{"id", 9}, {"name", "Outros"}}});
  EXPECT_EQ(r.body["data"], expected);
  EXPECT_EQ(f.s.get("/api/expenses/categories").status, 401);
}

TEST(Expenses, AnAddedExpenseComesBackAsTheUiReadsIt) {
  Fixture f;
  const auto o = order(f.s, f.a);
  // An order without expenses answers an empty array, not null or an error.
  EXPECT_EQ(listed(f.s, f.a, o), json::array());

  auto r = f.s.post(order_path(o), payload({{"name", "  Gasolina  "}, {"description", "Ida e volta"}}), f.a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["message"], "Despesa adicionada com sucesso");
  auto e = r.body["data"];
  EXPECT_TRUE(e["id"].is_number_integer());
  EXPECT_EQ(e["name"], "Gasolina");
  EXPECT_EQ(e["description"], "Ida e volta");
  EXPECT_EQ(e["categoryId"], kFuel);
  EXPECT_EQ(e["category"], json({{"id", kFuel}, {"name", "Combustível"}}));
  EXPECT_EQ(e["expenseDate"], "2025-03-12");
  EXPECT_EQ(e["amountSpent"], "45.00");
  EXPECT_EQ(e["currency"], "BRL");
  // Null marks an expense added on the order itself; one recorded on a route carries the route's
  // id here.
  EXPECT_EQ(e["routeId"], nullptr);
  EXPECT_EQ(e["serviceOrderId"], o["id"]);
  EXPECT_EQ(listed(f.s, f.a, o), json::array({e}));

  // Forms of the same values that clients send: a date-time's calendar date, a number, the
  // drop-down's text value, an empty description and no currency.
  auto g = add(f.s, f.a, o,
               {{"name", "Pedágio"},
                {"description", ""},
                {"categoryId", "2"},
                {"expenseDate", "2025-03-11T00:00:00.000Z"},
                {"amountSpent", 12.5}});
  // An empty description counts as none and comes back as null, not as empty text.
  EXPECT_EQ(g["description"], nullptr);
  EXPECT_EQ(g["categoryId"], kToll);
  // The time is dropped without converting to local time: midnight UTC on the 11th is still the
  // 10th at -03:00.
  EXPECT_EQ(g["expenseDate"], "2025-03-11");
  EXPECT_EQ(g["amountSpent"], "12.50");
  EXPECT_EQ(g["currency"], "BRL");
  // By date, then as added.
  auto h = add(f.s, f.a, o, payload({{"name", "Café"}, {"expenseDate", "2025-03-11"}}));
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& x : listed(f.s, f.a, o)) out.push_back(x["name"]);
    return out;
  };
  // Gasolina was added first but is dated the 12th. The two of the 11th keep the order they were
  // added in, which is not that of their names.
  EXPECT_EQ(names(), (std::vector<std::string>{"Pedágio", "Café", "Gasolina"}));

  // A closed order still takes expenses.
  ASSERT_EQ(f.s.patch("/api/os/" + std::to_string(id_of(o)) + "/status", {{"status", "Concluída"}}, f.a.token).status,
            200);
  EXPECT_EQ(f.s.post(order_path(o), payload(), f.a.token).status, 201);
}

TEST(Expenses, AmountsAreKeptToTheCentavo) {
  Fixture f;
  const auto o = order(f.s, f.a);
  struct Case {
    json sent;
    std::string kept;
  };
  // 0.1 is also sent as a number, which binary floating point can't hold exactly, and must still
  // come back as 0.10. 45.000 is accepted because its third decimal is zero; the bad-input test
  // has 45.001 refused. 999999999999.99 is the highest amount, one centavo below the refused
  // 1000000000000.00.
  const Case cases[] = {{"0.10", "0.10"},
                        {"0.20", "0.20"},
                        {0.1, "0.10"},
                        {"1234.5", "1234.50"},
                        {"1500", "1500.00"},
                        {"0.01", "0.01"},
                        {"999999999999.99", "999999999999.99"},
                        {"45.000", "45.00"},
                        {" 7.25 ", "7.25"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.dump());
    EXPECT_EQ(add(f.s, f.a, o, payload({{"amountSpent", c.sent}}))["amountSpent"], c.kept);
  }
  // 0.10 and 0.20 add up to exactly 0.30 (no 0.30000000000000004 on the way in or out).
  std::int64_t cents = 0;  // 64 bits on every system (long has 32 on Windows)
  // Splits the text into reais and centavos without floating point: 1234.50 gives 1234 and 50, so
  // 123450. This relies on exactly two decimals and no minus sign, as in the kept values above.
  for (const auto& e : listed(f.s, f.a, o)) {
    const std::string t = e["amountSpent"];
    cents += std::stoll(t.substr(0, t.size() - 3)) * 100 + std::stoll(t.substr(t.size() - 2));
  }
  // The terms follow the order of the cases; the total is 100000000278715 centavos, far beyond 32
  // bits.
  EXPECT_EQ(cents, 10 + 20 + 10 + 123450 + 150000 + 1 + 99999999999999 + 4500 + 725);
}

TEST(Expenses, AnUpdateChangesWhatTheBodyHoldsAndKeepsTheRest) {
  Fixture f;
  const auto o = order(f.s, f.a);
  const auto e = add(f.s, f.a, o, payload({{"description", "Posto"}}));

  // The dialog sends the whole expense.
  auto r = f.s.put(expense_path(e),
                   payload({{"name", "Diesel"},
                            {"description", nullptr},
                            {"categoryId", kOther},
                            {"expenseDate", "2025-04-01"},
                            {"amountSpent", "80.10"}}),
                   f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["message"], "Despesa atualizada com sucesso");
  auto u = r.body["data"];
  EXPECT_EQ(u["id"], e["id"]);
  EXPECT_EQ(u["name"], "Diesel");
  // Null in the body clears the description, whereas a member left out keeps its value, as the
  // next request shows.
  EXPECT_EQ(u["description"], nullptr);
  EXPECT_EQ(u["category"], json({{"id", kOther}, {"name", "Outros"}}));
  EXPECT_EQ(u["expenseDate"], "2025-04-01");
  EXPECT_EQ(u["amountSpent"], "80.10");
  EXPECT_EQ(u["serviceOrderId"], o["id"]);

  // A body with one member changes only that one.
  r = f.s.put(expense_path(e), {{"amountSpent", "99.99"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  // The earlier answer with one member replaced is the expectation, so an unwanted change to any
  // other member is caught. updatedAt is dropped from both sides because the second update may
  // move it.
  auto expected = u;
  expected["amountSpent"] = "99.99";
  expected.erase("updatedAt");
  auto got = r.body["data"];
  got.erase("updatedAt");
  EXPECT_EQ(got, expected);
  // Reads the amount back, since the answer to the update alone wouldn't prove that it was stored.
  EXPECT_EQ(listed(f.s, f.a, o)[0]["amountSpent"], "99.99");

  r = f.s.del(expense_path(e), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["message"], "Despesa removida com sucesso");
  EXPECT_EQ(listed(f.s, f.a, o), json::array());
  EXPECT_EQ(f.s.del(expense_path(e), f.a.token).status, 404);
  // The body is valid, so the message can come only from the expense being gone.
  EXPECT_EQ(f.s.put(expense_path(e), payload(), f.a.token).body["message"], "Despesa não encontrada");
}

// Limits are tried one step outside: 201 characters where 200 are allowed, 2001 where 2000 are,
// and one centavo over the highest amount. An unknown category is a fault in the body, so it gives
// 400 and not 404.
TEST(Expenses, BadInputIsRefusedWithItsMessageAndChangesNothing) {
  Fixture f;
  const auto o = order(f.s, f.a);
  const auto e = add(f.s, f.a, o, payload());
  struct Case {
    json body;
    std::string field, message;
  };
  const Case cases[] = {
      {payload({{"name", ""}}), "name", "Nome da despesa é obrigatório"},
      {payload({{"name", "   "}}), "name", "Nome da despesa é obrigatório"},
      {payload({{"name", std::string(201, 'x')}}), "name", "Nome da despesa deve ter no máximo 200 caracteres"},
      {payload({{"name", 5}}), "name", "O campo name deve ser um texto."},
      {payload({{"description", std::string(2001, 'x')}}), "description",
       "Descrição deve ter no máximo 2000 caracteres"},
      {payload({{"categoryId", ""}}), "categoryId", "Categoria é obrigatória"},
      {payload({{"categoryId", 999}}), "categoryId", "Categoria não encontrada"},
      {payload({{"categoryId", 1.5}}), "categoryId", "O campo categoryId deve ser um número inteiro."},
      {payload({{"expenseDate", ""}}), "expenseDate", "Data da despesa é obrigatória"},
      {payload({{"expenseDate", "12/03/2025"}}), "expenseDate", "Data da despesa inválida: use o formato AAAA-MM-DD"},
      {payload({{"expenseDate", "2025-02-30"}}), "expenseDate", "Data da despesa inválida: use o formato AAAA-MM-DD"},
      {payload({{"amountSpent", ""}}), "amountSpent", "Valor da despesa é obrigatório"},
      {payload({{"amountSpent", "0.00"}}), "amountSpent", "Valor da despesa deve ser maior que zero"},
      {payload({{"amountSpent", "-5.00"}}), "amountSpent", "Valor da despesa deve ser maior que zero"},
      {payload({{"amountSpent", "1.234,56"}}), "amountSpent",
       "Valor da despesa inválido: use um número com ponto decimal, como 45.00"},
      {payload({{"amountSpent", "45.001"}}), "amountSpent", "Valor da despesa deve ter no máximo duas casas decimais"},
      {payload({{"amountSpent", "1000000000000.00"}}), "amountSpent", "Valor da despesa acima do máximo permitido"},
      {payload({{"amountSpent", true}}), "amountSpent",
       "O campo amountSpent deve ser um número decimal em texto, como \"45.00\"."},
      {payload({{"currency", "USD"}}), "currency", "Moeda não suportada: as despesas são registradas em reais (BRL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    // Each body goes to both the addition and the update, which must refuse it with the same
    // message.
    for (const bool update : {false, true}) {
      auto r = update ? f.s.put(expense_path(e), c.body, f.a.token) : f.s.post(order_path(o), c.body, f.a.token);
      EXPECT_EQ(r.status, 400) << r.text;
      EXPECT_EQ(r.body["message"], c.message);
      // The message stands both at the top and under its field. If the field is absent, operator[]
      // inserts null here and the comparison fails.
      EXPECT_EQ(r.body["fields"][c.field], c.message);
    }
  }
  // A new expense names every missing field; the message is the first one's.
  auto r = f.s.post(order_path(o), json::object(), f.a.token);
  ASSERT_EQ(r.status, 400);
  EXPECT_EQ(r.body["message"], "Nome da despesa é obrigatório");
  // The four are name, categoryId, expenseDate and amountSpent; description and currency may be
  // left out.
  EXPECT_EQ(r.body["fields"].size(), 4u);
  EXPECT_EQ(f.s.send("POST", order_path(o), "[1]", f.a.token).status, 400);
  // One comparison covers both calls: a refused POST added no expense, and a refused PUT changed
  // nothing in the existing one.
  EXPECT_EQ(listed(f.s, f.a, o), json::array({e}));
}

TEST(Expenses, RouteExpensesOfAnOrderAreListedWithItsOwn) {
  Fixture f;
  const auto o = order(f.s, f.a);
  const auto own = add(f.s, f.a, o, payload({{"expenseDate", "2025-03-12"}}));
  // Recorded on route 7 for this order (routes record theirs through the store).
  ExpenseFields toll;
  toll.name = "Pedágio da rota";
  toll.categoryId = kToll;
  toll.expenseDate = *parse_date("2025-03-11");
  // The store takes centavos, so 1530 is answered as 15.30.
  toll.amount = 1530;
  // No route is created in this test: 7 is just the id to be stored and answered as routeId. The
  // last argument is the current time in seconds.
  ASSERT_TRUE(f.s.store().expenses().add_to_order(f.a.id, id_of(o), toll, 7, std::time(nullptr)));

  const auto list = listed(f.s, f.a, o);
  ASSERT_EQ(list.size(), 2u);
  // The toll comes first by its date, the 11th against the 12th, although it was added second:
  // both kinds of expense are sorted together.
  EXPECT_EQ(list[0]["name"], "Pedágio da rota");
  EXPECT_EQ(list[0]["routeId"], 7);
  EXPECT_EQ(list[0]["serviceOrderId"], o["id"]);
  EXPECT_EQ(list[0]["amountSpent"], "15.30");
  EXPECT_EQ(list[1], own);
}

TEST(Expenses, EveryUserReachesOnlyTheirOwnExpenses) {
  Fixture f;
  auto b = register_account(f.s, "bia@example.com");
  const auto theirs = order(f.s, b);
  const auto theirExpense = add(f.s, b, theirs, payload());
  const auto mine = order(f.s, f.a);

  struct Case {
    std::string method, path, body, message;
  };
  // The bodies are valid, so ownership is what gets them refused, whether the update is full or of
  // one member. The messages are those for records that don't exist, so the answers don't reveal
  // that they do. The last id has twenty digits and doesn't fit in 64 bits.
  const Case cases[] = {
      {"GET", order_path(theirs), "", "OS não encontrada"},
      {"POST", order_path(theirs), payload().dump(), "OS não encontrada"},
      {"PUT", expense_path(theirExpense), payload({{"name", "Invadido"}}).dump(), "Despesa não encontrada"},
      {"PUT", expense_path(theirExpense), json({{"amountSpent", "1.00"}}).dump(), "Despesa não encontrada"},
      {"DELETE", expense_path(theirExpense), "", "Despesa não encontrada"},
      {"GET", "/api/os/99999999/expenses", "", "OS não encontrada"},
      {"GET", "/api/os/99999999999999999999/expenses", "", "OS não encontrada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto r = f.s.send(c.method, c.path, c.body, f.a.token);
    EXPECT_EQ(r.status, 404) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
  }
  // Compares the full record, so a changed name or amount would show, and so would an expense
  // added by the refused POST.
  EXPECT_EQ(listed(f.s, b, theirs), json::array({theirExpense}));
  EXPECT_EQ(listed(f.s, f.a, mine), json::array());
  // Without a session, nothing at all.
  EXPECT_EQ(f.s.get(order_path(theirs)).status, 401);
  // The order and the body are both valid, so the 401 is due to the missing session.
  EXPECT_EQ(f.s.post(order_path(theirs), payload()).status, 401);
  EXPECT_EQ(f.s.del(expense_path(theirExpense)).status, 401);
}

TEST(Expenses, DeletingAnOrderTakesItsExpensesWithIt) {
  Fixture f;
  const auto o = order(f.s, f.a);
  const auto e = add(f.s, f.a, o, payload());
  ASSERT_EQ(f.s.del("/api/os/" + std::to_string(id_of(o)), f.a.token).status, 200);
  // An expense has its own address, so it is checked apart from its order: a row left behind could
  // still be changed here.
  EXPECT_EQ(f.s.put(expense_path(e), payload(), f.a.token).status, 404);
  EXPECT_EQ(f.s.get(order_path(o), f.a.token).status, 404);
}

}  // namespace
}  // namespace tarvo::test
