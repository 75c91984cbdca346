// Service orders over HTTP: what the server decides, edits, status moves, deadline pauses,
// filters and search, bad input and each user's isolation.
#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <set>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Counted in seconds, the unit of the epoch values from at(), of the session lifetime and of
// advance().
constexpr std::int64_t kDay = 86400;
// These ids must exist on a freshly started server. The day counts show in the expected deadlines:
// an order received on March 10 is due on the 15th with the first and on the 17th with the second.
constexpr std::int64_t kB437 = 2, kB438 = 3;  // default typologies (5 and 7 days)

// Turns a UTC timestamp into epoch seconds. The text must have the full form, as in
// "2025-03-10T15:00:00Z". timegm reads the fields as UTC whatever the machine's time zone is;
// mktime would shift the result by the local offset.
std::int64_t at(const char* iso) {
  std::tm tm{};
  strptime(iso, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return timegm(&tm);
}

// A server whose clock reads `now` and whose sessions outlive the days a test moves through.
struct Fixture {
  // The default moment is noon in Brasília, so the UTC date and the office date agree and a few
  // seconds of test time can't change the day. The clock is set before the account is registered,
  // so that the sign-up already happens at the test's time.
  explicit Fixture(const char* now = "2025-03-10T15:00:00Z") : s([](Config& c) { c.accessTokenTtl = 60 * kDay; }) {
    s.set_now(at(now));
    a = register_account(s, "ana@example.com");
  }
  // Declared before the account, so the server is built first and destroyed last.
  TestServer s;
  Account a;
};

// What the form sends for a new order.
json form(json changes = json::object()) {
  // The deadline is left empty so that the server works it out from the typology and the receive
  // date. The total has one decimal on purpose; it comes back as "1750.50".
  json body = {{"typologyId", kB437},
               {"number", "8787.123"},
               {"customer", "João da Conceição"},
               {"customerDocument", "123.456.789-01"},
               {"customerPhone", "(31) 98765-4321"},
               {"customerEmail", "joao@example.com"},
               {"property", "Apartamento 302"},
               {"receiveDate", "2025-03-10"},
               {"deadline", ""},
               {"deliveryDate", ""},
               {"inspectionDate", ""},
               {"finishDate", ""},
               {"inspectionTime", ""},
               {"inspectionStatus", ""},
               {"value", "1500.00"},
               {"offsetValue", "250.50"},
               {"totalValue", "1750.5"},
               {"observation", ""},
               {"description", ""},
               {"customerAddress",
                {{"addressLine1", "Rua da Bahia"},
                 {"addressLine2", "Apto 302"},
                 {"number", "1148"},
                 {"neighborhood", "Centro"},
                 {"city", "Belo Horizonte"},
                 {"state", "MG"},
                 {"zipCode", "30160-011"}}},
               {"contact", {{"name", "Maria"}, {"phone", ""}, {"whatsapp", "(31) 99999-0000"}, {"email", ""}}}};
  // A JSON merge patch goes into nested objects, so a change to customerAddress.city keeps the
  // street. A null in the changes removes the member, so form({{"typologyId", nullptr}}) sends no
  // typologyId at all rather than a null. A value that is not an object, such as "Rua X" for the
  // address, replaces the whole sub-record.
  body.merge_patch(changes);
  return body;
}

// Sets up an order for tests whose subject is something else. It throws on failure because gtest's
// ASSERT macros can't be used in a function that returns a value; gtest reports the exception as a
// failure of the running test.
json create(TestServer& s, const Account& a, const json& body) {
  auto r = s.post("/api/os", body, a.token);
  if (r.status != 201) throw std::runtime_error("create failed: " + r.text);
  return r.body["data"];
}

// Builds the order's URL from the id in a server answer, with an optional suffix that starts with
// a slash: id 7 and "/status" give "/api/os/7/status".
std::string path(const json& order, const std::string& rest = "") {
  return "/api/os/" + std::to_string(order["id"].get<std::int64_t>()) + rest;
}

// The query goes into the URL as it is, so the caller writes the question mark and does the
// percent-encoding. An answer other than 200 throws, which is why refused filters are tested with
// a plain get instead.
json list(TestServer& s, const Account& a, const std::string& query = "") {
  auto r = s.get("/api/os" + query, a.token);
  if (r.status != 200) throw std::runtime_error("list failed: " + r.text);
  return r.body["data"];
}

TEST(ServiceOrders, ACreatedOrderCarriesWhatTheServerDecides) {
  Fixture f;
  auto r = f.s.post("/api/os", form(), f.a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["message"], "OS criada com sucesso");
  const auto o = r.body["data"];
  EXPECT_TRUE(o["id"].is_number_integer());
  EXPECT_EQ(o["status"], "Recebida");
  // The year is that of the receive date, followed by a four-digit number that starts at 1 for
  // each user and year.
  EXPECT_EQ(o["identifierNumber"], "M2025-0001");
  EXPECT_EQ(o["referenceMonth"], "2025-03");
  EXPECT_EQ(o["deadline"], "2025-03-15");  // received on the 10th, B437 takes 5 days
  EXPECT_EQ(o["effectiveDeadline"], "2025-03-15");
  // Five days are left here. The pause test below shows the other states: "warning" with two days
  // left, "danger" on the day itself and "expired" from the day after.
  EXPECT_EQ(o["deadlineStatus"], "ok");
  EXPECT_EQ(o["deadlinePausedAt"], nullptr);
  EXPECT_EQ(o["value"], "1500.00");
  EXPECT_EQ(o["offsetValue"], "250.50");
  // 1500.00 + 250.50, always written with two decimals although the form sent "1750.5".
  EXPECT_EQ(o["totalValue"], "1750.50");
  EXPECT_EQ(o["typologyId"], kB437);
  // The objects are compared whole, so a member added to the embedded typology makes this fail.
  EXPECT_EQ(
      o["typology"],
      json({{"id", kB437}, {"code", "B437"}, {"name", "Avaliação de imóvel residencial"}, {"colorHex", "#EA580C"}}));
  EXPECT_EQ(o["userTypology"], nullptr);
  EXPECT_EQ(o["customerAddress"]["city"], "Belo Horizonte");
  // Members of a sub-record that the body left out are answered with a default instead of being
  // missing: null for the latitude, false for isMainContact.
  EXPECT_EQ(o["customerAddress"]["latitude"], nullptr);
  EXPECT_EQ(o["contact"]["whatsapp"], "(31) 99999-0000");
  EXPECT_EQ(o["contact"]["isMainContact"], false);
  EXPECT_EQ(o["finishDate"], nullptr);
  EXPECT_EQ(o["folderPath"], "");
  EXPECT_EQ(o["routeId"], nullptr);
  EXPECT_EQ(o["isInvoiced"], false);
  // Read back the same, alone and in the list.
  EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"], o);
  EXPECT_EQ(list(f.s, f.a), json::array({o}));

  // Without a receive date the order is received today; a deadline given is kept.
  const auto today = create(f.s, f.a, form({{"receiveDate", ""}, {"deadline", "2025-04-01"}, {"typologyId", kB438}}));
  EXPECT_EQ(today["receiveDate"], "2025-03-10");
  EXPECT_EQ(today["deadline"], "2025-04-01");
  // Without a typology there is no deadline to work out.
  const auto bare = create(f.s, f.a, {{"customer", "Sem tipologia"}});
  EXPECT_EQ(bare["typology"], nullptr);
  EXPECT_EQ(bare["deadline"], nullptr);
  EXPECT_EQ(bare["deadlineStatus"], nullptr);
  EXPECT_EQ(bare["customerAddress"], nullptr);
  // Amounts that were never given stay null; they don't become "0.00", and no total is made up
  // from them.
  EXPECT_EQ(bare["value"], nullptr);
  EXPECT_EQ(bare["totalValue"], nullptr);
}

TEST(ServiceOrders, TextComesBackExactlyAsSent) {
  Fixture f;
  // Mixes what JSON has to escape (quote, backslash, newline, tab, control characters) with UTF-8
  // of two, three and four bytes. The blank after \x1f must stay: a hex escape takes as many hex
  // digits as follow, so the f of "fim" would otherwise become part of it.
  const std::string odd = "Ana \"Tita\" d'Ávila \\ Souza\nSegunda linha\t\x01\x1f fim — ção 😀";
  auto o =
      create(f.s, f.a, form({{"customer", odd}, {"observation", "  " + odd + "  "}, {"folderPath", "C:\\OS\\977"}}));
  EXPECT_EQ(o["customer"], odd);
  EXPECT_EQ(o["observation"], "  " + odd + "  ");  // long texts keep their blanks
  EXPECT_EQ(o["folderPath"], "C:\\OS\\977");
  EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"], o);
  EXPECT_EQ(list(f.s, f.a)[0], o);
}

TEST(ServiceOrders, TheTotalIsTheExactSumOfItsParts) {
  Fixture f;
  // A total summed in floating point by a client, or a wrong one, does not stick.
  auto o = create(f.s, f.a, form({{"value", "0.10"}, {"offsetValue", "0.20"}, {"totalValue", "0.30000000000000004"}}));
  // The client's total has far more than two decimals and is still accepted, because it gives way
  // to the sum of the parts. The same excess in value itself is refused, as the bad input test
  // shows with "10.005".
  EXPECT_EQ(o["totalValue"], "0.30");
  // Amounts may also arrive as JSON numbers; the answer gives them as text either way.
  o = create(f.s, f.a, form({{"value", 1234.56}, {"offsetValue", 0}, {"totalValue", "99"}}));
  EXPECT_EQ(o["value"], "1234.56");
  EXPECT_EQ(o["totalValue"], "1234.56");
  // An order that only knows its total keeps it.
  o = create(f.s, f.a, {{"totalValue", "980.00"}});
  EXPECT_EQ(o["totalValue"], "980.00");
  // Large amounts stay exact.
  o = create(f.s, f.a, form({{"value", "999999999998.99"}, {"offsetValue", "1.00"}}));
  // 999999999998.99 + 1.00. The form's own "1750.5" is still in this body and is replaced by the
  // sum.
  EXPECT_EQ(o["totalValue"], "999999999999.99");
}

TEST(ServiceOrders, HandMadeIdentifiersAreNumberedPerUserAndYearAndNeverRepeat) {
  Fixture f;
  auto b = register_account(f.s, "bia@example.com");
  // Someone already gave one order the identifier the numbering would give next.
  EXPECT_EQ(create(f.s, f.a, form({{"identifierNumber", "M2025-0002"}}))["identifierNumber"], "M2025-0002");
  // The numbering starts at 1 even though 0002 is already taken; it doesn't continue from the
  // highest identifier in use.
  EXPECT_EQ(create(f.s, f.a, form())["identifierNumber"], "M2025-0001");
  // The next number would be 0002, which was given by hand above, so it is passed over.
  EXPECT_EQ(create(f.s, f.a, form())["identifierNumber"], "M2025-0003");
  // The year comes from the receive date, not from the clock, which stands in 2025. Each year has
  // its own count.
  EXPECT_EQ(create(f.s, f.a, form({{"receiveDate", "2024-12-30"}}))["identifierNumber"], "M2024-0001");
  EXPECT_EQ(create(f.s, b, form())["identifierNumber"], "M2025-0001");  // each user counts their own

  // An identifier is the user's only once: no second order, nothing created.
  const auto before = list(f.s, f.a).size();
  auto dup = f.s.post("/api/os", form({{"identifierNumber", "M2025-0003"}}), f.a.token);
  EXPECT_EQ(dup.status, 409);
  EXPECT_EQ(dup.body["message"], "Já existe uma OS com o identificador M2025-0003");
  // The list puts the earliest deadline first, so [0] is M2024-0001, received on 2024-12-30 and
  // due on 2025-01-04. The requested identifier belongs to another order. Were [0] the order that
  // already has it, this would not be a clash.
  auto renamed = f.s.put(path(list(f.s, f.a)[0]), {{"identifierNumber", "M2025-0002"}}, f.a.token);
  EXPECT_EQ(renamed.status, 409);
  EXPECT_EQ(list(f.s, f.a).size(), before);
  // The same identifier that Ana was refused is free for Bia, since uniqueness holds per user.
  EXPECT_EQ(create(f.s, b, form({{"identifierNumber", "M2025-0003"}}))["identifierNumber"], "M2025-0003");
}

TEST(ServiceOrders, AnUpdateChangesWhatTheBodyHoldsAndKeepsTheRest) {
  Fixture f;
  // Fills fields that the plain form doesn't send, such as the contact's relationship and the
  // coordinates, so that the later updates can show whether these survive a body that doesn't
  // mention them.
  auto o = create(f.s, f.a,
                  form({{"contact", {{"relationship", "Filha"}, {"notes", "Ligar após 18h"}, {"isMainContact", true}}},
                        {"customerAddress", {{"latitude", "-19.92"}, {"longitude", "-43.94"}}},
                        {"latitude", "-19.9208"},
                        {"longitude", "-43.9378"}}));
  // The folder step sends only the folder's path.
  auto r =
      f.s.put(path(o), {{"folderPath", "/home/ana/OS/Ana/2025/MARCO/M2025-0001 - B437 - Belo Horizonte"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["message"], "OS atualizada com sucesso");
  auto saved = r.body["data"];
  EXPECT_EQ(saved["folderPath"], "/home/ana/OS/Ana/2025/MARCO/M2025-0001 - B437 - Belo Horizonte");
  // The path just written and the time of the update are the two members that may differ. With
  // both taken out of the two copies, the comparison covers the whole rest of the record,
  // including fields added later.
  saved.erase("folderPath");
  saved.erase("updatedAt");
  auto expected = o;
  expected.erase("folderPath");
  expected.erase("updatedAt");
  EXPECT_EQ(saved, expected);

  // The form's payload: its sub-records merge, empty texts and dates empty their fields.
  r = f.s.put(path(o),
              form({{"customer", "João C. Silva"},
                    {"value", "1600.00"},
                    {"deadline", "2025-03-20"},
                    {"customerPhone", ""},
                    {"contact", {{"name", "Maria"}, {"phone", "(31) 3333-0000"}}}}),
              f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  const auto u = r.body["data"];
  EXPECT_EQ(u["customer"], "João C. Silva");
  // An emptied text comes back as "", while an emptied date comes back as null, as finishDate does
  // in the first test.
  EXPECT_EQ(u["customerPhone"], "");
  // 1600.00 + 250.50. The form still carries the old total of "1750.5", which would be wrong now
  // and is replaced.
  EXPECT_EQ(u["totalValue"], "1850.50");
  EXPECT_EQ(u["deadline"], "2025-03-20");
  EXPECT_EQ(u["contact"]["relationship"], "Filha");  // the form does not edit these
  EXPECT_EQ(u["contact"]["notes"], "Ligar após 18h");
  EXPECT_EQ(u["contact"]["isMainContact"], true);
  // The form's address has no coordinates, and a member that is absent from a sub-record is kept.
  // Sending the address therefore doesn't erase what was stored beside it.
  EXPECT_EQ(u["customerAddress"]["latitude"], "-19.92");
  EXPECT_EQ(u["latitude"], "-19.9208");
  EXPECT_EQ(u["identifierNumber"], "M2025-0001");
  EXPECT_EQ(u["status"], "Recebida");

  // An emptied deadline is worked out again; null removes a sub-record; status is not edited here.
  r = f.s.put(path(o), {{"deadline", ""}, {"contact", nullptr}, {"status", "Cancelada"}, {"typologyId", kB438}},
              f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  // Received on March 10 plus the 7 days of the new typology. The typology changed in the same
  // body, so the deadline has to be worked out after that change; the old typology would give the
  // 15th.
  EXPECT_EQ(r.body["data"]["deadline"], "2025-03-17");
  EXPECT_EQ(r.body["data"]["contact"], nullptr);
  // The status in the body is ignored without an error, so the other changes still go through.
  // Moves have their own endpoint, where the rules between statuses are applied.
  EXPECT_EQ(r.body["data"]["status"], "Recebida");
  EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"], r.body["data"]);
}

// Tries edits on an order in each closed status and expects them to be refused as a whole, then
// records the folder.
TEST(ServiceOrders, AClosedOrderTakesOnlyItsFolderPath) {
  Fixture f;
  for (const char* closed : {"Concluída", "Cancelada"}) {
    SCOPED_TRACE(closed);
    // Each status gets a fresh order, because a cancelled one can't be moved on to another status.
    auto o = create(f.s, f.a, form());
    ASSERT_EQ(f.s.patch(path(o, "/status"), {{"status", closed}}, f.a.token).status, 200);
    const auto before = f.s.get(path(o), f.a.token).body["data"];
    // The emptied deadline is refused even though working it out again would give the same
    // 2025-03-15. The last body mixes the permitted folder path with a real edit, and the edit
    // makes the whole body fail.
    for (const json& change : {json{{"customer", "Outro"}}, json{{"value", "1.00"}}, json{{"deadline", ""}},
                               json{{"customerAddress", nullptr}}, json{{"typologyId", kB438}},
                               json{{"folderPath", "/x"}, {"observation", "nota"}}}) {
      SCOPED_TRACE(change.dump());
      auto r = f.s.put(path(o), change, f.a.token);
      EXPECT_EQ(r.status, 409);
      EXPECT_EQ(r.body["message"],
                "OS concluída ou cancelada não pode ser editada; apenas o caminho da pasta pode ser gravado");
    }
    // Because the last refused body carried a folder path, this also proves that no part of a
    // refused update is saved.
    EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"], before);
    // Its folder can still be recorded (the folder sync relinks closed orders too), also
    // alongside values that do not change.
    auto r = f.s.put(path(o), {{"folderPath", "/OS/pasta"}, {"customer", before["customer"]}}, f.a.token);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["data"]["folderPath"], "/OS/pasta");
  }
}

// Sends each faulty body both as an update and as a new order, expecting the same message from the
// two, and checks at the end that nothing was written.
TEST(ServiceOrders, BadInputIsRefusedAndChangesNothing) {
  Fixture f;
  const auto o = create(f.s, f.a, form());
  const auto before = f.s.get(path(o), f.a.token).body["data"];
  struct Case {
    json body;
    const char* message;
  };
  // Each row has one fault unless noted. "2025-02-30" has the right shape but is no calendar day,
  // so checking the pattern alone would not be enough. The text with a zero byte is given its
  // length of 3, since as a plain C string it would end after the "a". The 201 letters are one
  // more than the limit. In the last row the deadline's message wins although value is written
  // first.
  const Case cases[] = {
      {{{"receiveDate", "2025-02-30"}}, "Data de recebimento inválida: use o formato AAAA-MM-DD"},
      {{{"deadline", "10/03/2025"}}, "Data de prazo inválida: use o formato AAAA-MM-DD"},
      {{{"finishDate", "2025-3-1"}}, "Data de conclusão inválida: use o formato AAAA-MM-DD"},
      {{{"value", "-10.00"}}, "Valor não pode ser negativo"},
      {{{"offsetValue", -5}}, "Valor de deslocamento não pode ser negativo"},
      {{{"value", "abc"}}, "Valor inválido: use um número com ponto decimal, como 1500.00"},
      {{{"value", "1.500,00"}}, "Valor inválido: use um número com ponto decimal, como 1500.00"},
      {{{"value", "10.005"}}, "Valor deve ter no máximo duas casas decimais"},
      {{{"value", true}}, "O campo value deve ser um número decimal em texto, como \"1500.00\"."},
      {{{"totalValue", "muito"}}, "Valor total inválido: use um número com ponto decimal, como 1500.00"},
      {{{"customer", 12}}, "O campo customer deve ser um texto."},
      {{{"typologyId", "2"}}, "O campo typologyId deve ser um número inteiro."},
      {{{"typologyId", 999}}, "Tipologia não encontrada"},
      {{{"customerAddress", "Rua X"}}, "O campo customerAddress deve ser um objeto."},
      {{{"customerAddress", {{"state", "Minas"}}}}, "Estado inválido: use a sigla da UF, como SP"},
      {{{"customerAddress", {{"zipCode", "3016"}}}}, "CEP inválido: use 00000-000"},
      {{{"customerAddress", {{"city", 3}}}}, "O campo customerAddress.city deve ser um texto."},
      {{{"contact", {{"email", "maria@"}}}}, "E-mail do contato inválido"},
      {{{"contact", {{"isMainContact", "sim"}}}}, "O campo contact.isMainContact deve ser verdadeiro ou falso."},
      {{{"customerEmail", "joao"}}, "E-mail do cliente inválido"},
      {{{"inspectionTime", "25:00"}}, "Horário de vistoria inválido: use o formato HH:mm"},
      {{{"inspectionStatus", "feita"}}, "Status da vistoria inválido: use pendente, agendada, realizada ou cancelada"},
      {{{"referenceMonth", "2025-13"}}, "Mês de referência inválido: use o formato AAAA-MM"},
      {{{"latitude", "91"}}, "Latitude inválida: use um número decimal com ponto, como -23.550520"},
      {{{"longitude", "-46,63"}}, "Longitude inválida: use um número decimal com ponto, como -23.550520"},
      {{{"identifierNumber", ""}}, "Identificador da OS não pode ficar vazio"},
      {{{"identifierNumber", "977 - A413"}}, "Identificador da OS não pode conter \" - \""},
      {{{"customer", std::string("a\0b", 3)}}, "Cliente contém um caractere inválido"},
      {{{"customer", std::string(201, 'x')}}, "Cliente deve ter no máximo 200 caracteres"},
      // Every faulty member is named; the first one's message is the message.
      {{{"value", "x"}, {"deadline", "ontem"}}, "Data de prazo inválida: use o formato AAAA-MM-DD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    // The fault is laid over a valid form, so the message can't come from some other missing or
    // wrong field.
    auto put = f.s.put(path(o), form(c.body), f.a.token);
    EXPECT_EQ(put.status, 400);
    EXPECT_EQ(put.body["message"], c.message);
    auto post = f.s.post("/api/os", form(c.body), f.a.token);
    EXPECT_EQ(post.status, 400);
    EXPECT_EQ(post.body["message"], c.message);
  }
  // Sent without the form, so that the fields object can be compared whole: it holds one message
  // per faulty member and nothing for the others.
  auto both = f.s.put(path(o), {{"value", "x"}, {"deadline", "ontem"}}, f.a.token);
  EXPECT_EQ(both.body["fields"], json({{"value", "Valor inválido: use um número com ponto decimal, como 1500.00"},
                                       {"deadline", "Data de prazo inválida: use o formato AAAA-MM-DD"}}));
  // Nothing at all, JSON cut short, and two texts that are valid JSON but not an object. They go
  // through send, which takes the raw text, because the other helpers are given a json value.
  for (const std::string raw : {"", "{", "[1]", "\"texto\""}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(f.s.send("PUT", path(o), raw, f.a.token).status, 400);
    EXPECT_EQ(f.s.send("POST", "/api/os", raw, f.a.token).status, 400);
  }
  EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"], before);
  // One order remains, the one from the setup, so none of the refused POSTs left a row behind.
  EXPECT_EQ(list(f.s, f.a).size(), 1u);
}

TEST(ServiceOrders, EveryUserReachesOnlyTheirOwnOrders) {
  Fixture f;
  auto b = register_account(f.s, "bia@example.com");
  const auto mine = create(f.s, f.a, form());
  const auto theirs = create(f.s, b, form({{"customer", "Cliente da Bia"}}));
  // Read with Bia's own session and compared again after the attempts, which shows that the
  // refusals had no effect and didn't merely answer 404.
  const auto before = f.s.get(path(theirs), b.token).body["data"];

  EXPECT_EQ(list(f.s, f.a), json::array({f.s.get(path(mine), f.a.token).body["data"]}));
  EXPECT_EQ(list(f.s, f.a, "?search=Bia").size(), 0u);
  // Covers each route that takes an order's id. A null body stands for a request without one. The
  // folder path has its own row because updates that carry just the path follow a looser rule on
  // closed orders, and that rule must not loosen ownership.
  for (const auto& [method, suffix, body] :
       std::vector<std::tuple<std::string, std::string, json>>{{"GET", "", nullptr},
                                                               {"PUT", "", {{"customer", "Invadido"}}},
                                                               {"PUT", "", {{"folderPath", "/x"}}},
                                                               {"PATCH", "/status", {{"status", "Cancelada"}}},
                                                               {"POST", "/pause-deadline", json::object()},
                                                               {"POST", "/resume-deadline", json::object()},
                                                               {"DELETE", "", nullptr}}) {
    SCOPED_TRACE(method + suffix);
    auto r = f.s.send(method, path(theirs, suffix), body.is_null() ? "" : body.dump(), f.a.token);
    // The answer is 404, the same status a deleted or unknown id gets, and not a message about
    // missing rights.
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body["message"], "OS não encontrada");
  }
  EXPECT_EQ(f.s.get(path(theirs), b.token).body["data"], before);
  // Without a session, nothing at all.
  EXPECT_EQ(f.s.get("/api/os").status, 401);
  EXPECT_EQ(f.s.post("/api/os", form()).status, 401);
  EXPECT_EQ(f.s.get(path(mine)).status, 401);
}

TEST(ServiceOrders, DeletingRemovesTheOrder) {
  Fixture f;
  const auto o = create(f.s, f.a, form());
  auto r = f.s.del(path(o), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["message"], "OS excluída com sucesso");
  EXPECT_EQ(f.s.get(path(o), f.a.token).status, 404);
  // Deleting a second time is not a quiet success: the order no longer exists, so the answer is
  // 404.
  EXPECT_EQ(f.s.del(path(o), f.a.token).status, 404);
  EXPECT_EQ(list(f.s, f.a).size(), 0u);
  // Twenty digits don't fit a signed 64-bit integer, whose largest value has nineteen. Such an id,
  // like the one made of letters below, counts as an order that isn't there and must not become a
  // server error.
  EXPECT_EQ(f.s.get("/api/os/99999999999999999999", f.a.token).status, 404);
  EXPECT_EQ(f.s.get("/api/os/abc", f.a.token).status, 404);
}

TEST(ServiceOrderStatus, MovesFollowTheBoardsRuleOnTheServerToo) {
  Fixture f;
  struct Case {
    const char* from;
    const char* to;
    int status;
    const char* message;
  };
  // An overdue order and one waiting for signature may go to "Concluída" or to each other, and a
  // cancelled one goes nowhere. The other starting points here are free. Staying in the same
  // status is accepted even for a cancelled order. "Concluida" without its accent is an unknown
  // status and gets 400, whereas a known status that the rule forbids gets 409.
  const Case cases[] = {
      {"Recebida", "Em Andamento", 200, "Status atualizado"},
      {"Concluída", "Recebida", 200, "Status atualizado"},
      {"Pausada", "Vencida", 200, "Status atualizado"},
      {"Em Andamento", "Cancelada", 200, "Status atualizado"},
      {"Vencida", "Assinatura Pendente", 200, "Status atualizado"},
      {"Assinatura Pendente", "Vencida", 200, "Status atualizado"},
      {"Recebida", "Recebida", 200, "Status atualizado"},
      {"Cancelada", "Cancelada", 200, "Status atualizado"},
      {"Vencida", "Em Andamento", 409, "Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente"},
      {"Vencida", "Cancelada", 409, "Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente"},
      {"Assinatura Pendente", "Recebida", 409,
       "Uma OS em assinatura pendente só pode ser movida para Concluída ou Vencida"},
      {"Cancelada", "Recebida", 409, "Uma OS cancelada não pode ser movida para outro status"},
      {"Cancelada", "Concluída", 409, "Uma OS cancelada não pode ser movida para outro status"},
      {"Recebida", "Concluida", 400,
       "Status inválido: use Recebida, Em Andamento, Pausada, Vencida, Assinatura Pendente, Concluída ou Cancelada"},
      {"Recebida", "", 400, "Informe o novo status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // A new order for each row, so that a row never starts from where the one before it ended.
    auto o = create(f.s, f.a, form());
    // Every status can be reached from "Recebida".
    if (std::string(c.from) != "Recebida") {
      ASSERT_EQ(f.s.patch(path(o, "/status"), {{"status", c.from}}, f.a.token).status, 200);
    }
    // Taken after the move to the starting status, so the comparison below sees the tested move
    // alone.
    const auto before = f.s.get(path(o), f.a.token).body["data"];
    auto r = f.s.patch(path(o, "/status"), {{"status", c.to}}, f.a.token);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body["message"], c.message);
    const auto after = f.s.get(path(o), f.a.token).body["data"];
    if (c.status == 200) {
      EXPECT_EQ(after["status"], c.to);
      EXPECT_EQ(r.body["data"], after);
      if (std::string(c.from) == c.to) {
        // The whole records are compared, updatedAt included.
        EXPECT_EQ(after, before);  // a harmless no-op
      }
    } else {
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_EQ(f.s.patch("/api/os/1/status", {{"status", 3}}, f.a.token).body["message"],
            "O campo status deve ser um texto.");
}

TEST(ServiceOrderStatus, CompletingDatesTheOrderAndEndsItsPause) {
  Fixture f;
  auto o = create(f.s, f.a, form());  // due 2025-03-15
  ASSERT_EQ(f.s.post(path(o, "/pause-deadline"), json::object(), f.a.token).status, 200);
  // The pause runs from March 10 to the 12th, which pushes the deadline from the 15th to the 17th.
  f.s.advance(2 * kDay);
  auto r = f.s.patch(path(o, "/status"), {{"status", "Concluída"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["finishDate"], "2025-03-12");
  EXPECT_EQ(r.body["data"]["deadlinePausedAt"], nullptr);
  // Completing ends the pause as a resume would: the two paused days are kept in the effective
  // deadline instead of being lost with the pause.
  EXPECT_EQ(r.body["data"]["effectiveDeadline"], "2025-03-17");
  EXPECT_EQ(r.body["data"]["deadlineStatus"], "ok");
  // Long after, a completed order is never shown as late, and its deadline no longer moves.
  f.s.advance(30 * kDay);
  const auto later = f.s.get(path(o), f.a.token).body["data"];
  EXPECT_EQ(later["effectiveDeadline"], "2025-03-17");
  EXPECT_EQ(later["deadlineStatus"], "ok");
  // Reopened, it is late again.
  ASSERT_EQ(f.s.patch(path(o, "/status"), {{"status", "Em Andamento"}}, f.a.token).status, 200);
  // The clock now reads April 11, well past March 17. The lateness was hidden by the status, not
  // removed, so it shows again as soon as the order is open.
  EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"]["deadlineStatus"], "expired");
}

TEST(ServiceOrderDeadline, PausesPushTheEffectiveDeadlineByWholeDays) {
  Fixture f("2025-03-10T13:00:00Z");  // 10:00 in Brasília
  // A deadline given by hand, earlier than the 15th that the typology would give, puts the order
  // near its limit from the start.
  auto o = create(f.s, f.a, form({{"deadline", "2025-03-12"}}));
  struct Step {
    const char* action;  // "pause", "resume", or "" to just look
    const char* at;
    const char* effective;
    const char* state;
    const char* pausedAt;  // "" when not paused
  };
  // The steps act on one order and must run in this sequence. What counts is midnights in
  // Brasília, not hours: the first pause lasts 3 days and 16 hours but crosses four midnights, so
  // the 12th becomes the 16th. The second crosses none and adds nothing. The third starts when the
  // order is one day late; three midnights later the date is the 20th and the deadline the 19th,
  // still one day late.
  const Step steps[] = {
      {"", "2025-03-10T13:00:00Z", "2025-03-12", "warning", ""},
      {"pause", "2025-03-10T20:00:00Z", "2025-03-12", "warning", "2025-03-10T17:00:00-03:00"},
      {"", "2025-03-11T02:59:00Z", "2025-03-12", "warning", "2025-03-10T17:00:00-03:00"},  // 23:59, same day
      {"", "2025-03-11T03:00:00Z", "2025-03-13", "warning", "2025-03-10T17:00:00-03:00"},  // midnight: a day paused
      {"", "2025-03-14T12:00:00Z", "2025-03-16", "warning", "2025-03-10T17:00:00-03:00"},  // frozen while paused
      {"resume", "2025-03-14T12:00:00Z", "2025-03-16", "warning", ""},
      {"", "2025-03-16T12:00:00Z", "2025-03-16", "danger", ""},
      {"pause", "2025-03-16T13:00:00Z", "2025-03-16", "danger", "2025-03-16T10:00:00-03:00"},
      {"resume", "2025-03-16T18:00:00Z", "2025-03-16", "danger", ""},  // paused within one day: no change
      {"", "2025-03-17T12:00:00Z", "2025-03-16", "expired", ""},
      {"pause", "2025-03-17T12:00:00Z", "2025-03-16", "expired", "2025-03-17T09:00:00-03:00"},
      {"", "2025-03-20T12:00:00Z", "2025-03-19", "expired", "2025-03-17T09:00:00-03:00"},  // still one day late
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(std::string(st.action) + " at " + st.at);
    f.s.set_now(at(st.at));
    json shown;
    // An empty action just moves the clock and reads the order, which shows that the effective
    // deadline is worked out at the time of reading and needs no request to move it.
    if (*st.action) {
      auto r = f.s.post(path(o, std::string("/") + st.action + "-deadline"), json::object(), f.a.token);
      ASSERT_EQ(r.status, 200) << r.text;
      EXPECT_EQ(r.body["message"], std::string(st.action) == "pause" ? "Prazo pausado" : "Prazo retomado");
      shown = r.body["data"];
      // The answer to the action has to be the same record that a separate read gives.
      EXPECT_EQ(shown, f.s.get(path(o), f.a.token).body["data"]);
    } else {
      shown = f.s.get(path(o), f.a.token).body["data"];
    }
    EXPECT_EQ(shown["deadline"], "2025-03-12");  // the deadline itself never moves
    EXPECT_EQ(shown["effectiveDeadline"], st.effective);
    EXPECT_EQ(shown["deadlineStatus"], st.state);
    EXPECT_EQ(shown["deadlinePausedAt"], *st.pausedAt ? json(st.pausedAt) : json(nullptr));
    EXPECT_EQ(shown["status"], "Recebida");  // pausing is not a status change
    EXPECT_EQ(list(f.s, f.a)[0], shown);
  }
}

// The pause moment is answered at the office's offset, so its date part is the office's day: a
// pause at 23:30 in Brasília (02:30 UTC the next day) reads as the day it was made.
TEST(ServiceOrderDeadline, ThePauseMomentReadsAsTheOfficesDay) {
  Fixture f("2025-03-11T02:30:00Z");
  auto o = create(f.s, f.a, form({{"deadline", "2025-03-12"}}));
  // The test clock runs on, and signing up alone may take a second on a loaded machine: set the
  // moment again right before the pause.
  f.s.set_now(at("2025-03-11T02:30:00Z"));
  auto r = f.s.post(path(o, "/pause-deadline"), json::object(), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  // The text is compared to the second, so the expected value holds just as long as the clock
  // hasn't ticked since it was set.
  EXPECT_EQ(r.body["data"]["deadlinePausedAt"], "2025-03-10T23:30:00-03:00");
  EXPECT_EQ(list(f.s, f.a)[0]["deadlinePausedAt"], "2025-03-10T23:30:00-03:00");
}

TEST(ServiceOrderDeadline, PausingAndResumingAreRefusedWhereTheyMakeNoSense) {
  Fixture f;
  auto o = create(f.s, f.a, form());
  auto resume = f.s.post(path(o, "/resume-deadline"), json::object(), f.a.token);
  EXPECT_EQ(resume.status, 409);
  EXPECT_EQ(resume.body["message"], "O prazo desta OS não está pausado");
  ASSERT_EQ(f.s.post(path(o, "/pause-deadline"), json::object(), f.a.token).status, 200);
  const auto paused = f.s.get(path(o), f.a.token).body["data"];
  // Moves the clock so that a second pause, had it been accepted, would leave a different moment
  // behind. The comparison below could not tell otherwise.
  f.s.advance(kDay);
  auto again = f.s.post(path(o, "/pause-deadline"), json::object(), f.a.token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["message"], "O prazo desta OS já está pausado");
  EXPECT_EQ(f.s.get(path(o), f.a.token).body["data"]["deadlinePausedAt"], paused["deadlinePausedAt"]);

  for (const char* closed : {"Concluída", "Cancelada"}) {
    SCOPED_TRACE(closed);
    auto c = create(f.s, f.a, form());
    ASSERT_EQ(f.s.patch(path(c, "/status"), {{"status", closed}}, f.a.token).status, 200);
    auto p = f.s.post(path(c, "/pause-deadline"), json::object(), f.a.token);
    EXPECT_EQ(p.status, 409);
    EXPECT_EQ(p.body["message"], "O prazo de uma OS concluída ou cancelada não pode ser pausado");
    // An order that was closed without a pause has nothing to resume, so this is refused as well.
    auto r = f.s.post(path(c, "/resume-deadline"), json::object(), f.a.token);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(f.s.get(path(c), f.a.token).body["data"]["deadlinePausedAt"], nullptr);
  }
}

TEST(ServiceOrderList, FiltersAndSearchSelectTheOrders) {
  Fixture f;
  auto b = register_account(f.s, "bia@example.com");
  create(f.s, b, form({{"identifierNumber", "B-1"}, {"customer", "João Alheio"}}));  // never listed for Ana
  // The changes go into the new order; the status is reached afterwards through the status
  // endpoint, since a created order starts as "Recebida".
  struct Seed {
    const char* id;
    json changes;
    const char* status;
  };
  // The values are chosen to tell the filters apart. 979 replaces the common number 8787.123 with
  // one that contains a percent sign. 979 and 980 finish on the last day of February and the first
  // of March. 980 is cancelled yet has a finish date. 981 has no typology, because the null
  // removes it from the form.
  const Seed seeds[] = {
      {"977", {{"customer", "João da Conceição"}, {"receiveDate", "2025-03-01"}}, "Recebida"},
      {"978",
       {{"customer", "Maria Souza"},
        {"typologyId", kB438},
        {"receiveDate", "2025-03-05"},
        {"customerAddress", {{"city", "Contagem"}, {"neighborhood", "Eldorado"}, {"zipCode", "32310-000"}}}},
       "Em Andamento"},
      {"979",
       {{"customer", "Pedro Álvares"},
        {"number", "REF-50%"},
        {"receiveDate", "2025-02-20"},
        {"finishDate", "2025-02-28"}},
       "Concluída"},
      {"980",
       {{"customer", "Ana Lúcia"},
        {"property", "Casa térrea"},
        {"receiveDate", "2025-03-10"},
        {"finishDate", "2025-03-01"}},
       "Cancelada"},
      {"981", {{"customer", "Sem Tipologia"}, {"typologyId", nullptr}, {"receiveDate", "2025-01-15"}}, "Vencida"},
  };
  for (const auto& seed : seeds) {
    auto body = form(seed.changes);
    body["identifierNumber"] = seed.id;
    auto o = create(f.s, f.a, body);
    if (std::string(seed.status) != "Recebida") {
      ASSERT_EQ(f.s.patch(path(o, "/status"), {{"status", seed.status}}, f.a.token).status, 200);
    }
  }
  struct Case {
    std::string query;
    std::set<std::string> ids;
  };
  // Repeated statuses widen the result, while different filters and the words of a search narrow
  // it. Typology 0 means orders without one. Percent sign and underscore are searched as plain
  // characters: the first finds 979, the second nothing. Dates refer to the receive date and
  // include both ends. The phone and e-mail that the seeds share are not searched, or "98" and
  // "joao" would find all five.
  const Case cases[] = {
      {"", {"977", "978", "979", "980", "981"}},
      {"?status=Recebida", {"977"}},
      {"?status=Em+Andamento", {"978"}},
      {"?status=Em%20Andamento", {"978"}},
      {"?status=Conclu%C3%ADda", {"979"}},
      {"?status=Conclu%C3%ADda&status=Cancelada", {"979", "980"}},
      {"?status=Recebida&status=Recebida", {"977"}},
      {"?status=Pausada", {}},
      {"?typologyId=" + std::to_string(kB438), {"978"}},
      {"?typologyId=" + std::to_string(kB437) + "&status=Recebida", {"977"}},
      {"?typologyId=0", {"981"}},
      {"?referenceMonth=2025-02", {"979"}},
      {"?referenceMonth=2025-03&status=Cancelada", {"980"}},
      // The month of the finish date, from its first day to its last, with or without a status.
      {"?finishedIn=2025-02", {"979"}},
      {"?finishedIn=2025-03", {"980"}},
      {"?finishedIn=2025-02&status=Conclu%C3%ADda", {"979"}},
      {"?finishedIn=2025-03&status=Conclu%C3%ADda", {}},
      {"?finishedIn=2025-01", {}},
      {"?search=joao", {"977"}},
      {"?search=CONCEICAO", {"977"}},
      {"?search=ana+lucia", {"980"}},
      {"?search=T%C3%A9rrea", {"980"}},
      {"?search=eldorado", {"978"}},
      {"?search=contagem+maria", {"978"}},
      {"?search=contagem+pedro", {}},
      {"?search=32310000", {"978"}},
      {"?search=32310-000", {"978"}},
      {"?search=8787.123", {"977", "978", "980", "981"}},
      {"?search=REF-50%25", {"979"}},
      {"?search=%25", {"979"}},
      {"?search=_", {}},
      {"?search=98", {"980", "981"}},
      {"?search=+++", {"977", "978", "979", "980", "981"}},
      {"?dateFrom=2025-03-01", {"977", "978", "980"}},
      {"?dateFrom=2025-03-01&dateTo=2025-03-05", {"977", "978"}},
      {"?dateTo=2025-02-28T23:59:59.000Z", {"979", "981"}},
      {"?dateFrom=2025-03-06&dateTo=2025-03-05", {}},
      {"?status=&search=&referenceMonth=&finishedIn=&dateFrom=&dateTo=", {"977", "978", "979", "980", "981"}},
      {"?unknown=1", {"977", "978", "979", "980", "981"}},
  };
  // Collected into a set because this test is about which orders are chosen; their sequence is
  // covered by the tests below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::set<std::string> got;
    for (const auto& o : list(f.s, f.a, c.query)) got.insert(o["identifierNumber"].get<std::string>());
    EXPECT_EQ(got, c.ids);
  }
  struct Bad {
    std::string query;
    const char* message;
  };
  // A wrong filter is refused instead of being ignored, since ignoring it would show more orders
  // than were asked for. One wrong status among several is enough. Status and typology messages
  // repeat the value received, and the month and date ones name the expected format.
  const Bad bad[] = {
      {"?status=Concluida", "Filtro de status inválido: Concluida"},
      {"?status=Recebida&status=Feita", "Filtro de status inválido: Feita"},
      {"?typologyId=abc", "Filtro de tipologia inválido: abc"},
      {"?typologyId=-1", "Filtro de tipologia inválido: -1"},
      {"?referenceMonth=2025-13", "Filtro de mês de referência inválido: use o formato AAAA-MM"},
      {"?finishedIn=2025-3", "Filtro de mês de conclusão inválido: use o formato AAAA-MM"},
      {"?finishedIn=2025-00", "Filtro de mês de conclusão inválido: use o formato AAAA-MM"},
      {"?finishedIn=2025-02-01", "Filtro de mês de conclusão inválido: use o formato AAAA-MM"},
      {"?dateFrom=2025-02-30", "Filtro de data inválido em dateFrom: use o formato AAAA-MM-DD"},
      {"?dateTo=amanha", "Filtro de data inválido em dateTo: use o formato AAAA-MM-DD"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.query);
    auto r = f.s.get("/api/os" + c.query, f.a.token);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["message"], c.message);
  }
}

TEST(ServiceOrderList, ALongListArrivesWholeAndInOrder) {
  Fixture f;
  // Larger than one chunk of the streamed answer, several times over.
  const std::string note(3000, 'n');
  // The deadlines run through April 1 to 28 and start over, with a zero put before days below 10:
  // i = 8 gives "2025-04-09", i = 9 gives "2025-04-10" and i = 28 gives the 1st again. Creation
  // order is therefore not deadline order, and the server has to sort. The notes alone come to
  // 240,000 characters.
  for (int i = 0; i < 80; ++i)
    create(f.s, f.a,
           form({{"identifierNumber", std::to_string(1000 + i)},
                 {"observation", note},
                 {"deadline", "2025-04-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)}}));
  auto r = f.s.get("/api/os", f.a.token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.body["message"], "");
  const auto all = r.body["data"];
  ASSERT_EQ(all.size(), 80u);
  for (std::size_t i = 1; i < all.size(); ++i) {
    // Dates written as year, month and day sort as text the way they sort in time. Equal
    // neighbours are allowed because several orders share each day.
    EXPECT_LE(all[i - 1]["effectiveDeadline"].get<std::string>(), all[i]["effectiveDeadline"].get<std::string>());
    EXPECT_EQ(all[i]["observation"], note);
  }
  const auto one = list(f.s, f.a, "?search=1042");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["identifierNumber"], "1042");
}

TEST(ServiceOrderList, MostUrgentComeFirst) {
  Fixture f;
  create(f.s, f.a, form({{"identifierNumber", "later"}, {"deadline", "2025-04-01"}}));
  // With neither a typology nor a deadline there is nothing to be due, so this order has no
  // effective deadline to sort by.
  create(f.s, f.a, form({{"identifierNumber", "none"}, {"typologyId", nullptr}, {"deadline", ""}}));
  auto paused = create(f.s, f.a, form({{"identifierNumber", "paused"}, {"deadline", "2025-03-11"}}));
  create(f.s, f.a, form({{"identifierNumber", "soon"}, {"deadline", "2025-03-12"}}));
  create(f.s, f.a, form({{"identifierNumber", "late"}, {"deadline", "2025-03-01"}}));
  ASSERT_EQ(f.s.post(path(paused, "/pause-deadline"), json::object(), f.a.token).status, 200);
  f.s.advance(3 * kDay);  // the paused one is now due on the 14th
  std::vector<std::string> order;
  for (const auto& o : list(f.s, f.a)) order.push_back(o["identifierNumber"]);
  // Sorted by effective deadline: March 1, 12, 14, April 1, then the order without one. By its
  // stored deadline of the 11th the paused order would come before "soon", so this fails if the
  // sort ignores pauses.
  EXPECT_EQ(order, (std::vector<std::string>{"late", "soon", "paused", "later", "none"}));
}

}  // namespace
}  // namespace tarvo::test
