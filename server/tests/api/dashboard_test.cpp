// The dashboard over HTTP: a month's figures and the monthly series (which date puts an
// order or an expense in a month, exact money), the orders whose deadline needs attention,
// the quick notes, bad input and each user's isolation.
#include <ctime>
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Runs a test server over HTTP and compares the JSON it answers with figures worked out by hand. A
// test builds a Fixture, which fixes the clock and registers an account, then makes orders with
// create and set_status and reads results through data or stats. Expenses take another way in:
// add_expense writes rows through the store's database session. The helpers throw when a step
// fails, so a test stops there instead of comparing wrong figures. Completion dates, pause lengths
// and deadline states follow the server's clock, so the order of steps around advance matters.
constexpr std::int64_t kDay = 86400;

// Gives the seconds since the epoch for a UTC time. timegm reads the fields as UTC; mktime would
// apply the zone of the machine running the tests and could shift the date the server sees.
std::int64_t at(const char* iso) {
  std::tm tm{};
  strptime(iso, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return timegm(&tm);
}

// A server whose clock reads `now` (15:00 UTC is noon in the office's -03:00) and whose
// sessions outlive the days a test moves through.
struct Fixture {
  // The clock is set before the account is registered, so registration already happens at `now`.
  // The 60 days of token life cover the ten-day advance in the warnings test; with a shorter life
  // the token could expire midway.
  explicit Fixture(const char* now = "2025-03-10T15:00:00Z") : s([](Config& c) { c.accessTokenTtl = 60 * kDay; }) {
    s.set_now(at(now));
    a = register_account(s, "ana@example.com");
  }
  TestServer s;
  Account a;
};

// An order without typology, so that only the deadline given makes one.
json order(json changes = json::object()) {
  json body = {{"customer", "João da Conceição"},
               {"receiveDate", "2025-03-03"},
               {"value", "100.00"},
               {"customerAddress",
                {{"addressLine1", "Rua da Bahia"},
                 {"number", "1148"},
                 {"neighborhood", "Centro"},
                 {"city", "Belo Horizonte"},
                 {"state", "MG"},
                 {"zipCode", "30160-011"}}}};
  // A JSON merge patch replaces or adds the members given, merges nested objects and removes
  // members given as null. Changing only "value" therefore keeps the customer and the address.
  body.merge_patch(changes);
  return body;
}

// Throws because ASSERT_EQ works only in functions returning void. GoogleTest reports the
// exception as a failure of the running test, so no later step works with a missing order.
json create(TestServer& s, const Account& a, const json& body) {
  auto r = s.post("/api/os", body, a.token);
  if (r.status != 201) throw std::runtime_error("create failed: " + r.text);
  return r.body["data"];
}

std::string os_path(const json& o, const std::string& rest = "") {
  return "/api/os/" + std::to_string(o["id"].get<std::int64_t>()) + rest;
}

// Goes through the status call rather than the table, so the server also does what the change
// brings, such as dating a completion that has no finishDate.
void set_status(TestServer& s, const Account& a, const json& o, const char* status) {
  auto r = s.patch(os_path(o, "/status"), {{"status", status}}, a.token);
  if (r.status != 200) throw std::runtime_error("status failed: " + r.text);
}

// Expenses written straight into their table, as any way of recording them leaves them.
void add_expense(TestServer& s, const Account& a, const json& o, const char* date, std::int64_t cents) {
  // The amount is bound in centavos, so 4550 is 45.50. The row belongs to an order, but its month
  // comes from its own date: the first test hangs expenses of February and April on an order of
  // March.
  auto session = s.store().database().session();
  session->execute(
      "INSERT INTO expenses (user_id, service_order_id, category_id, name, expense_date, amount_cents, created_at, "
      "updated_at) VALUES ($1, $2, 1, 'Combustível', $3, $4, 0, 0)",
      {a.id, o["id"].get<std::int64_t>(), std::string(date), cents});
}

json data(TestServer& s, const Account& a, const std::string& path) {
  auto r = s.get(path, a.token);
  if (r.status != 200) throw std::runtime_error(path + " failed: " + r.text);
  return r.body["data"];
}

// std::string(n, c) repeats a single byte, so a character such as ç, two bytes in UTF-8, has to be
// repeated as a string.
std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

json stats(TestServer& s, const Account& a, int year, int month) {
  return data(s, a, "/api/dashboard/stats?year=" + std::to_string(year) + "&month=" + std::to_string(month));
}

// totalOS follows the reference month, completedOS and totalValue the completion date,
// pendingValue the reference month of orders still open, and totalExpenses the expense date. The
// data is placed so that mixing up these dates changes a number.
TEST(DashboardStats, EachFigureTakesItsMonthFromItsOwnDateAndSumsCentavosExactly) {
  Fixture f;
  // Open orders of March: their money is still to receive. 0.10 + 0.20 in binary floating
  // point would not give 0.30.
  const auto open1 =
      create(f.s, f.a, order({{"referenceMonth", "2025-03"}, {"value", "0.10"}, {"offsetValue", "0.20"}}));
  // Adds 1750.15 to the 0.30 above, which gives March's pendingValue of 1750.45.
  create(f.s, f.a, order({{"referenceMonth", "2025-03"}, {"value", "1500.10"}, {"offsetValue", "250.05"}}));
  // Completed today (2025-03-10): counted and received in March.
  const auto done =
      create(f.s, f.a, order({{"referenceMonth", "2025-03"}, {"value", "999999999.99"}, {"offsetValue", "0.01"}}));
  // 999999999.99 plus 0.01 carries through every digit to 1000000000.00, so a centavo lost to
  // rounding would show.
  set_status(f.s, f.a, done, "Concluída");
  // Of February, but completed on an April date: received in April, counted in February.
  const auto late =
      create(f.s, f.a, order({{"referenceMonth", "2025-02"}, {"value", "300.00"}, {"finishDate", "2025-04-02"}}));
  // The finishDate sent at creation survives the change of status: though the clock stands at 10
  // March, April gets the 300.00 and February keeps a count of one with nothing received.
  set_status(f.s, f.a, late, "Concluída");
  // Cancelled: neither work nor money.
  const auto cancelled = create(f.s, f.a, order({{"referenceMonth", "2025-03"}, {"value", "777.00"}}));
  // If the cancelled order were counted, March would show four orders and 2527.45 pending.
  set_status(f.s, f.a, cancelled, "Cancelada");
  // Open in April.
  create(f.s, f.a, order({{"referenceMonth", "2025-04"}, {"value", "50.00"}}));
  // Expenses by their own date, the month's first and last days included.
  add_expense(f.s, f.a, open1, "2025-02-28", 999);
  // 1 and 4550 centavos make March's 45.51. Leaving out the first day would give 45.50, and
  // leaving out the last 0.01; the neighbouring days go to February as 9.99 and to April as
  // 1000.00.
  add_expense(f.s, f.a, open1, "2025-03-01", 1);
  add_expense(f.s, f.a, open1, "2025-03-31", 4550);
  add_expense(f.s, f.a, open1, "2025-04-01", 100000);

  // Whole objects are compared, so a missing or extra member, or money sent as a number, also
  // fails. March 2024 catches a match on the month without its year and shows that an empty month
  // answers zeros.
  const struct {
    int year, month;
    json expected;
  } cases[] = {
      {2025,
       3,
       {{"totalOS", 3},
        {"completedOS", 1},
        {"totalValue", "1000000000.00"},
        {"pendingValue", "1750.45"},
        {"totalExpenses", "45.51"}}},
      {2025,
       2,
       {{"totalOS", 1},
        {"completedOS", 0},
        {"totalValue", "0.00"},
        {"pendingValue", "0.00"},
        {"totalExpenses", "9.99"}}},
      {2025,
       4,
       {{"totalOS", 1},
        {"completedOS", 1},
        {"totalValue", "300.00"},
        {"pendingValue", "50.00"},
        {"totalExpenses", "1000.00"}}},
      {2024,
       3,
       {{"totalOS", 0},
        {"completedOS", 0},
        {"totalValue", "0.00"},
        {"pendingValue", "0.00"},
        {"totalExpenses", "0.00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(stats(f.s, f.a, c.year, c.month), c.expected);
  }
  // The month may come with its leading zero.
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/stats?year=2025&month=03"), cases[0].expected);
}

// The count follows the reference month and invoicing the completion date, so the December order
// is counted in December but invoiced in January. With March 2025 chosen the window starts in
// October 2024, and the orders of September and April lie just outside it.
TEST(DashboardSeries, SixMonthsEndingWithTheChosenOneAcrossTheYear) {
  Fixture f;
  create(f.s, f.a, order({{"referenceMonth", "2024-10"}}));  // the series' first month
  create(f.s, f.a, order({{"referenceMonth", "2024-09"}}));  // one before it: left out
  for (int i = 0; i < 3; ++i) create(f.s, f.a, order({{"referenceMonth", "2025-01"}}));
  const auto dec = create(
      f.s, f.a,
      order({{"referenceMonth", "2024-12"}, {"value", "0.10"}, {"offsetValue", "0.20"}, {"finishDate", "2025-01-15"}}));
  set_status(f.s, f.a, dec, "Concluída");
  const auto cancelled = create(f.s, f.a, order({{"referenceMonth", "2025-03"}}));
  set_status(f.s, f.a, cancelled, "Cancelada");
  create(f.s, f.a, order({{"referenceMonth", "2025-04"}}));  // after the chosen month
  add_expense(f.s, f.a, dec, "2024-12-31", 1234);
  // December's last and first days: 1234 plus 1 centavos give the 12.35 expected below, while the
  // April row falls after the window.
  add_expense(f.s, f.a, dec, "2024-12-01", 1);
  add_expense(f.s, f.a, dec, "2025-04-01", 500);

  // Arrays compare in order, so this also fixes the oldest month first. Months without counted
  // orders, such as November, or March with its cancelled one, must appear with zero instead of
  // being skipped.
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/monthly?year=2025&month=3"),
            json::parse(R"([{"month":"Out/2024","count":1},{"month":"Nov/2024","count":0},
                            {"month":"Dez/2024","count":1},{"month":"Jan/2025","count":3},
                            {"month":"Fev/2025","count":0},{"month":"Mar/2025","count":0}])"));
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/invoicing-expenses?year=2025&month=3"),
            json::parse(R"([{"month":"2024-10","invoicing":"0.00","expenses":"0.00"},
                            {"month":"2024-11","invoicing":"0.00","expenses":"0.00"},
                            {"month":"2024-12","invoicing":"0.00","expenses":"12.35"},
                            {"month":"2025-01","invoicing":"0.30","expenses":"0.00"},
                            {"month":"2025-02","invoicing":"0.00","expenses":"0.00"},
                            {"month":"2025-03","invoicing":"0.00","expenses":"0.00"}])"));
  // The chosen month's figures agree with the series' last entry.
  const auto jan = stats(f.s, f.a, 2025, 1);
  EXPECT_EQ(jan["totalOS"], 3);
  EXPECT_EQ(jan["totalValue"], "0.30");
  // Choosing January moves the window back: six months ending there begin in August 2024.
  const auto months = data(f.s, f.a, "/api/dashboard/monthly?year=2025&month=1");
  EXPECT_EQ(months.front()["month"], "Ago/2024");
  // The parentheses around the braces keep the macro from splitting its argument at the commas.
  EXPECT_EQ(months.back(), json({{"month", "Jan/2025"}, {"count", 3}}));
}

// With today at 20 March, a deadline before today is expired, today or tomorrow is danger, two or
// three days ahead is warning, and four or more gives no alert. The cases sit on both sides of
// each limit.
TEST(DashboardWarnings, OpenOrdersNearOrPastTheirEffectiveDeadlineMostUrgentFirst) {
  Fixture f;  // 2025-03-10; ten days later it is 2025-03-20
  auto make = [&](const char* name, const char* deadline) {
    return create(f.s, f.a, order({{"customer", name}, {"deadline", deadline}}));
  };
  // Paused on the 10th and resumed on the 20th: its deadline moves ten days, to the 26th.
  const auto resumed = make("resumed", "2025-03-16");
  // Paused on the 10th and still paused: ten days so far, to the 22nd.
  const auto paused = make("paused", "2025-03-12");
  // Likewise, from the 14th to the 24th: four days left, no alert.
  const auto paused_ok = make("paused-ok", "2025-03-14");
  for (const auto& o : {resumed, paused, paused_ok})
    ASSERT_EQ(f.s.post(os_path(o, "/pause-deadline"), json::object(), f.a.token).status, 200);
  // Must stand between the pauses and the resume: resuming before it would make a pause of zero
  // days, and the order due on the 16th would be listed as expired.
  f.s.advance(10 * kDay);
  ASSERT_EQ(f.s.post(os_path(resumed, "/resume-deadline"), json::object(), f.a.token).status, 200);

  make("expired-18", "2025-03-18");
  make("ok-24", "2025-03-24");
  make("danger-20", "2025-03-20");
  make("warning-23", "2025-03-23");
  make("danger-21", "2025-03-21");
  make("expired-19", "2025-03-19");
  create(f.s, f.a, order({{"customer", "no deadline"}}));
  // Vencida still counts as open: the order is listed by its deadline of the 15th, while the
  // completed and cancelled orders below are left out.
  const auto overdue = make("status Vencida", "2025-03-15");
  set_status(f.s, f.a, overdue, "Vencida");
  // Closed orders never alert, however late.
  set_status(f.s, f.a, make("completed", "2025-03-01"), "Concluída");
  set_status(f.s, f.a, make("cancelled", "2025-03-01"), "Cancelada");
  // Another user's late order is theirs alone.
  auto b = register_account(f.s, "bia@example.com");
  create(f.s, b, order({{"customer", "bia's"}, {"deadline", "2025-03-01"}}));

  const auto list = data(f.s, f.a, "/api/dashboard/warnings");
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"status Vencida", "expired", "2025-03-15"}, {"expired-18", "expired", "2025-03-18"},
      {"expired-19", "expired", "2025-03-19"},     {"danger-20", "danger", "2025-03-20"},
      {"danger-21", "danger", "2025-03-21"},       {"paused", "warning", "2025-03-22"},
      {"warning-23", "warning", "2025-03-23"},
  };
  // A wrong size must stop the test, since indexing a const json array past its end is undefined
  // behaviour.
  ASSERT_EQ(list.size(), expected.size()) << list.dump(1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [customer, state, deadline] = expected[i];
    SCOPED_TRACE(customer);
    EXPECT_EQ(list[i]["customer"], customer);
    EXPECT_EQ(list[i]["deadlineStatus"], state);
    EXPECT_EQ(list[i]["effectiveDeadline"], deadline);
  }
  // Each entry is the whole order, as the order's own call answers it.
  EXPECT_EQ(list[5], data(f.s, f.a, os_path(paused)));
  EXPECT_EQ(list[0]["customerAddress"]["city"], "Belo Horizonte");
  // Shows that the other user's order does raise an alert, so its absence from the first list is
  // due to its owner.
  EXPECT_EQ(data(f.s, b, "/api/dashboard/warnings").size(), 1u);
}

TEST(DashboardWarnings, ComeInDeadlineOrderWithTiesInTheOrderTheyWereCreated) {
  Fixture f;  // 2025-03-10: deadlines up to the 13th alert
  // Created out of deadline order, with names that sort otherwise, so only the deadline and then
  // the creation order can explain the answer's order. The UI shows it as it comes.
  for (const auto& [name, deadline] : std::vector<std::pair<std::string, std::string>>{{"c 13", "2025-03-13"},
                                                                                       {"a 11", "2025-03-11"},
                                                                                       {"b 13", "2025-03-13"},
                                                                                       {"z 08", "2025-03-08"},
                                                                                       {"a 13", "2025-03-13"},
                                                                                       {"y 11", "2025-03-11"}}) {
    create(f.s, f.a, order({{"customer", name}, {"deadline", deadline}}));
  }
  std::vector<std::string> listed;
  for (const auto& o : data(f.s, f.a, "/api/dashboard/warnings")) listed.push_back(o["customer"].get<std::string>());
  // The ties stay as created: a before y on the 11th, then c, b, a on the 13th. Sorting ties by
  // name would reverse those last three.
  EXPECT_EQ(listed, (std::vector<std::string>{"z 08", "a 11", "y 11", "c 13", "b 13", "a 13"}));
}

TEST(DashboardNotes, SavedAsTypedListedNewestFirstAndRemoved) {
  Fixture f;
  auto r = f.s.post("/api/dashboard/notes", {{"content", "Ligar para o cartório"}, {"alertAt", "2025-03-12T00:00"}},
                    f.a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["message"], "Anotação salva");
  const auto first = r.body["data"];
  EXPECT_EQ(first["content"], "Ligar para o cartório");
  // No zone was sent and none may be added: the time comes back as typed.
  EXPECT_EQ(first["alertAt"], "2025-03-12T00:00");
  // The server's clock runs on from 15:00:00 while the test works.
  EXPECT_EQ(first["createdAt"].get<std::string>().substr(0, 16), "2025-03-10T15:00");
  // Blanks around the words stay; no reminder is none; a zone or seconds are kept as sent.
  const std::vector<std::pair<json, json>> accepted = {
      {{{"content", "  comprar papel  "}}, nullptr},
      {{{"content", "sem lembrete"}, {"alertAt", ""}}, nullptr},
      {{{"content", "nulo"}, {"alertAt", nullptr}}, nullptr},
      {{{"content", "com zona"}, {"alertAt", "2025-03-12T09:30:00.000Z"}}, "2025-03-12T09:30:00.000Z"},
      {{{"content", "com offset"}, {"alertAt", "2025-03-12T09:30:15-03:00"}}, "2025-03-12T09:30:15-03:00"},
      // 2000 characters of two bytes each: the limit counts characters.
      {{{"content", repeat("ç", 2000)}}, nullptr},
  };
  std::vector<json> saved = {first};
  // alert is a json value, so null and text are compared alike: a missing alertAt, an empty one
  // and an explicit null must each come back as null.
  for (const auto& [body, alert] : accepted) {
    auto c = f.s.post("/api/dashboard/notes", body, f.a.token);
    ASSERT_EQ(c.status, 201) << c.text;
    EXPECT_EQ(c.body["data"]["content"], body["content"]);
    EXPECT_EQ(c.body["data"]["alertAt"], alert);
    saved.push_back(c.body["data"]);
  }
  auto notes = data(f.s, f.a, "/api/dashboard/notes");
  ASSERT_EQ(notes.size(), saved.size());
  // saved is in order of creation, so the answer must be its reverse: with seven notes, notes[0]
  // is saved[6] and notes[6] is saved[0].
  for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(notes[i], saved[saved.size() - 1 - i]);

  const auto id = std::to_string(first["id"].get<std::int64_t>());
  auto del = f.s.del("/api/dashboard/notes/" + id, f.a.token);
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["message"], "Anotação removida");
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/notes").size(), saved.size() - 1);
  auto again = f.s.del("/api/dashboard/notes/" + id, f.a.token);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body["message"], "Anotação não encontrada");
  // Twenty digits don't fit in 64 bits; such an id is answered like a note that doesn't exist, not
  // as a bad request or a server error.
  EXPECT_EQ(f.s.del("/api/dashboard/notes/99999999999999999999", f.a.token).status, 404);
}

// Content is reported before alertAt: when both are faulty the message is the one for content.
// Blank covers spaces, tabs and line breaks, and 2001 characters is one past the limit.
TEST(DashboardNotes, FaultyNotesAreRefusedAndNothingIsSaved) {
  Fixture f;
  const std::string blank = "Escreva o texto da anotação";
  const std::string bad_time = "Data do lembrete inválida: use o formato AAAA-MM-DDTHH:MM";
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {R"({})", blank, "content"},
      {R"({"content": ""})", blank, "content"},
      {R"({"content": "   "})", blank, "content"},
      {R"({"content": " \n\t "})", blank, "content"},
      {R"({"content": null, "alertAt": "2025-03-12T10:00"})", blank, "content"},
      {json({{"content", std::string(2001, 'x')}}).dump(), "A anotação deve ter no máximo 2000 caracteres", "content"},
      {R"({"content": 5})", "O campo content deve ser um texto.", "content"},
      {R"({"content": "ok", "alertAt": "2025-03-12"})", bad_time, "alertAt"},
      {R"({"content": "ok", "alertAt": "2025-02-30T10:00"})", bad_time, "alertAt"},
      {R"({"content": "ok", "alertAt": "2025-03-12T24:00"})", bad_time, "alertAt"},
      {R"({"content": "ok", "alertAt": "12/03/2025 10:00"})", bad_time, "alertAt"},
      {R"({"content": "ok", "alertAt": "2025-03-12T10:00; DROP TABLE x"})", bad_time, "alertAt"},
      {R"({"content": "ok", "alertAt": 1741773600})", "O campo alertAt deve ser um texto.", "alertAt"},
      {R"({"content": "   ", "alertAt": "amanhã"})", blank, "content"},
      {R"([])", "", ""},
      {R"(não é json)", "", ""},
  };
  // An empty message or field means that part isn't checked, as for the two bodies that aren't a
  // JSON object; their status must still be 400.
  for (const auto& [body, message, field] : cases) {
    SCOPED_TRACE(body.substr(0, 60));
    auto r = f.s.send("POST", "/api/dashboard/notes", body, f.a.token);
    EXPECT_EQ(r.status, 400);
    if (!message.empty()) {
      EXPECT_EQ(r.body["message"], message);
    }
    if (!field.empty()) {
      ASSERT_TRUE(r.body["fields"].is_object()) << r.text;
      EXPECT_TRUE(r.body["fields"].contains(field)) << r.text;
    }
  }
  // The whole loop uses one account, so a note saved by any of the cases would show here.
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/notes"), json::array());
}

TEST(Dashboard, EveryUserSeesOnlyTheirOwnFiguresAndNotes) {
  Fixture f;
  auto b = register_account(f.s, "bia@example.com");
  // Due on 9 March, one day before the fixture's date, so the order raises an alert for its owner
  // that the other user must not see.
  const auto o = create(f.s, f.a, order({{"referenceMonth", "2025-03"}, {"deadline", "2025-03-09"}}));
  add_expense(f.s, f.a, o, "2025-03-05", 2500);
  auto note = f.s.post("/api/dashboard/notes", {{"content", "da Ana"}}, f.a.token).body["data"];

  EXPECT_EQ(stats(f.s, b, 2025, 3), json({{"totalOS", 0},
                                          {"completedOS", 0},
                                          {"totalValue", "0.00"},
                                          {"pendingValue", "0.00"},
                                          {"totalExpenses", "0.00"}}));
  EXPECT_EQ(data(f.s, b, "/api/dashboard/monthly?year=2025&month=3").back()["count"], 0);
  EXPECT_EQ(data(f.s, b, "/api/dashboard/invoicing-expenses?year=2025&month=3").back()["expenses"], "0.00");
  EXPECT_EQ(data(f.s, b, "/api/dashboard/warnings"), json::array());
  EXPECT_EQ(data(f.s, b, "/api/dashboard/notes"), json::array());
  // The answer is the 404 of a note that doesn't exist, so it doesn't tell the other user that the
  // id is in use.
  EXPECT_EQ(f.s.del("/api/dashboard/notes/" + std::to_string(note["id"].get<std::int64_t>()), b.token).status, 404);
  // Ana's are untouched.
  EXPECT_EQ(stats(f.s, f.a, 2025, 3)["totalExpenses"], "25.00");
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/warnings").size(), 1u);
  EXPECT_EQ(data(f.s, f.a, "/api/dashboard/notes"), json::array({note}));
}

TEST(Dashboard, AMonthMustBeGivenAndEveryCallNeedsASession) {
  Fixture f;
  const std::string message = "Informe o ano e o mês: year com quatro dígitos e month de 1 a 12";
  for (const std::string call : {"stats", "monthly", "invoicing-expenses"}) {
    // Covers a missing part, months just outside 1 to 12, a fraction, a negative value, years
    // without four digits and a year after an encoded space (%20). The three calls must refuse
    // them with the same message.
    for (const std::string query : {"", "?year=2025", "?month=3", "?year=2025&month=13", "?year=2025&month=0",
                                    "?year=abc&month=3", "?year=2025&month=3.5", "?year=0&month=3",
                                    "?year=20250&month=3", "?year=2025&month=-1", "?year=%202025&month=3"}) {
      SCOPED_TRACE(call + query);
      auto r = f.s.get("/api/dashboard/" + call + query, f.a.token);
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.body["message"], message);
    }
  }
  for (const std::string path :
       {"/api/dashboard/stats?year=2025&month=3", "/api/dashboard/monthly?year=2025&month=3",
        "/api/dashboard/invoicing-expenses?year=2025&month=3", "/api/dashboard/warnings", "/api/dashboard/notes"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(f.s.get(path).status, 401);
    EXPECT_EQ(f.s.get(path, "not-a-token").status, 401);
  }
  EXPECT_EQ(f.s.post("/api/dashboard/notes", {{"content", "x"}}).status, 401);
  // No note was created in this test, yet the answer is 401 and not 404: the session is checked
  // before the note is looked up.
  EXPECT_EQ(f.s.del("/api/dashboard/notes/1").status, 401);
}

}  // namespace
}  // namespace tarvo::test
