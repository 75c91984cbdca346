// Typologies over HTTP: the default set, a user's edited defaults and own typologies, and
// how orders show them.
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Ids of the built-in typologies. The first test pins them to their codes, and the other tests
// rely on that.
constexpr std::int64_t kA413 = 1, kB437 = 2, kB438 = 3;

// A valid request body with the given fields changed, so a test names only what matters to it.
json typology(json changes = json::object()) {
  json body = {{"code", "C100"},
               {"name", "Vistoria de obra"},
               {"description", ""},
               {"deadlineDays", 3},
               {"colorHex", "#1a2B3c"}};
  // Merge patch deletes a key whose new value is null: {"deadlineDays": null} yields a body
  // without deadlineDays, not one holding null.
  body.merge_patch(changes);
  return body;
}

// The query is appended as it stands, so it must bring its own "?" and already be URL-encoded.
json list(TestServer& s, const Account& a, const std::string& query = "") {
  auto r = s.get("/api/typologies" + query, a.token);
  if (r.status != 200) throw std::runtime_error("typology list failed: " + r.text);
  return r.body["data"];
}

std::vector<std::string> codes(const json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e["code"]);
  return out;
}

// Answers JSON null when no entry has the id.
json entry(const json& entries, std::int64_t id) {
  for (const auto& e : entries)
    if (e["id"] == id) return e;
  return nullptr;
}

std::string os_path(const json& order) { return "/api/os/" + std::to_string(order["id"].get<std::int64_t>()); }

TEST(Typologies, EveryUserStartsWithTheDefaultSet) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  const json defaults = json::array({{{"id", kA413},
                                      {"code", "A413"},
                                      {"name", "Avaliação de imóvel urbano"},
                                      {"description", "Laudo de avaliação com ficha de pesquisa de mercado"},
                                      {"deadlineDays", 5},
                                      {"colorHex", "#2563EB"},
                                      {"isDefault", true},
                                      {"isCustom", false},
                                      {"userTypologyId", nullptr}},
                                     {{"id", kB437},
                                      {"code", "B437"},
                                      {"name", "Avaliação de imóvel residencial"},
                                      {"description", "Laudo de avaliação com ficha de pesquisa de mercado"},
                                      {"deadlineDays", 5},
                                      {"colorHex", "#EA580C"},
                                      {"isDefault", true},
                                      {"isCustom", false},
                                      {"userTypologyId", nullptr}},
                                     {{"id", kB438},
                                      {"code", "B438"},
                                      {"name", "Avaliação de imóvel residencial em construção"},
                                      {"description", "Laudo de avaliação com ficha de pesquisa de mercado"},
                                      {"deadlineDays", 7},
                                      {"colorHex", "#0D9488"},
                                      {"isDefault", true},
                                      {"isCustom", false},
                                      {"userTypologyId", nullptr}}});
  // Comparing whole arrays pins the order of the entries and the exact set of fields, so a field
  // added to the answer needs adding here too.
  EXPECT_EQ(list(s, a), defaults);
  EXPECT_EQ(list(s, a, "?search="), defaults);  // the management screen sends an empty search too
  EXPECT_EQ(s.get("/api/typologies/user", a.token).body["data"], defaults);
  EXPECT_EQ(s.get("/api/typologies", "").status, 401);
  EXPECT_EQ(s.get("/api/typologies/user", "").status, 401);
}

TEST(Typologies, SearchLooksThroughCodeNameAndDescription) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  // X1 gives the search a user's own entry to find beside the defaults. Its accented name serves
  // the PERICIA case below.
  ASSERT_EQ(s.post("/api/typologies", typology({{"code", "X1"}, {"name", "Perícia judicial"}}), a.token).status, 201);
  struct Case {
    std::string query;
    std::vector<std::string> codes;
  };
  // The cases fix the matching rules. "construcao" finds "construção" and "PERICIA" finds
  // "Perícia", so accents and case are ignored. "residencial construção" finds B438 although its
  // name has "em" between the two words, so words match separately; B437 has only the first and
  // stays out, so both are needed.
  const Case cases[] = {
      {"?search=b43", {"B437", "B438"}},
      {"?search=construcao", {"B438"}},
      {"?search=PERICIA", {"X1"}},
      {"?search=residencial+constru%C3%A7%C3%A3o", {"B438"}},
      {"?search=nada", {}},
      {"?search=nada&all=true", {"A413", "B437", "B438", "X1"}},  // the board's filter wants them all
      {"?all=true", {"A413", "B437", "B438", "X1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Compares order as well as content: the defaults come first, then the user's own typology.
    EXPECT_EQ(codes(list(s, a, c.query)), c.codes);
  }
}

TEST(Typologies, EditingADefaultMakesTheUsersVersionAndRestoringBringsTheDefaultBack) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  auto b = register_account(s, "bia@example.com");
  auto order = s.post("/api/os", {{"typologyId", kB437}, {"receiveDate", "2025-03-10"}}, a.token).body["data"];
  // The default allows 5 days: 10 March plus 5 is 15 March.
  ASSERT_EQ(order["deadline"], "2025-03-15");

  // The UI edits an untouched default through the default's own id.
  auto r =
      s.put("/api/typologies/" + std::to_string(kB437),
            typology({{"code", "B437"}, {"name", "Residencial (meu)"}, {"deadlineDays", 10}, {"colorHex", "#FF0000"}}),
            a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["message"], "Tipologia atualizada com sucesso");
  const auto edited = r.body["data"];
  // An edited default keeps its id and its isDefault and isCustom flags. What marks the edit is
  // userTypologyId, null before and now the id of the user's version.
  EXPECT_EQ(edited["id"], kB437);
  EXPECT_EQ(edited["isDefault"], true);
  EXPECT_EQ(edited["isCustom"], false);
  ASSERT_TRUE(edited["userTypologyId"].is_number_integer());
  EXPECT_EQ(edited["colorHex"], "#FF0000");
  // Both listings must give the very object the PUT answered, so the edit replaces the default in
  // place instead of adding an entry.
  EXPECT_EQ(entry(list(s, a), kB437), edited);
  EXPECT_EQ(entry(s.get("/api/typologies/user", a.token).body["data"], kB437), edited);
  // Other users keep the default as it was.
  EXPECT_EQ(entry(list(s, b), kB437)["colorHex"], "#EA580C");
  EXPECT_EQ(entry(list(s, b), kB437)["userTypologyId"], nullptr);

  // Orders of that typology show the user's version at once; new ones take its deadline.
  auto shown = s.get(os_path(order), a.token).body["data"];
  // The order carries both: typology stays the shared default with its old colour, while
  // userTypology holds the edit. The order was created before the edit, so the version is looked
  // up when the order is read.
  EXPECT_EQ(shown["typology"]["colorHex"], "#EA580C");
  EXPECT_EQ(shown["userTypology"], json({{"id", edited["userTypologyId"]},
                                         {"code", "B437"},
                                         {"name", "Residencial (meu)"},
                                         {"colorHex", "#FF0000"}}));
  // The version's 10 days now apply: 10 March plus 10 is 20 March.
  EXPECT_EQ(s.post("/api/os", {{"typologyId", kB437}, {"receiveDate", "2025-03-10"}}, a.token).body["data"]["deadline"],
            "2025-03-20");
  // An order given the version's id is an order of the default.
  auto by_version = s.post("/api/os", {{"typologyId", edited["userTypologyId"]}}, a.token);
  ASSERT_EQ(by_version.status, 201) << by_version.text;
  // The version's id is accepted as input but stored as the default's id. That way the order still
  // has a typology once the version is deleted below.
  EXPECT_EQ(by_version.body["data"]["typologyId"], kB437);

  // Editing again changes the same version, through its own id.
  const auto version = "/api/typologies/" + std::to_string(edited["userTypologyId"].get<std::int64_t>());
  r = s.put(version, typology({{"code", "B437"}, {"name", "Residencial"}, {"deadlineDays", 6}, {"colorHex", ""}}),
            a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  // The same userTypologyId as after the first edit shows that the version was updated and no
  // second one made.
  EXPECT_EQ(r.body["data"]["userTypologyId"], edited["userTypologyId"]);
  EXPECT_EQ(r.body["data"]["colorHex"], "");

  // Removing the version restores the default, for the list and for the orders.
  auto del = s.del(version, a.token);
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["message"], "Tipologia padrão restaurada");
  // The other user never edited B437, so their entry serves as the reference for a restored
  // default.
  EXPECT_EQ(entry(list(s, a), kB437), entry(list(s, b), kB437));
  EXPECT_EQ(s.get(os_path(order), a.token).body["data"]["userTypology"], nullptr);
  // The version is gone after the first delete, so its id now answers 404, whereas the default's
  // own id below answers 409.
  EXPECT_EQ(s.del(version, a.token).status, 404);
  // An untouched default cannot be deleted.
  auto refused = s.del("/api/typologies/" + std::to_string(kB437), a.token);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["message"], "As tipologias padrão não podem ser excluídas, apenas editadas");
}

TEST(Typologies, AUsersOwnTypologiesComeAndGo) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  auto r = s.post("/api/typologies", typology(), a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["message"], "Tipologia criada com sucesso");
  auto own = r.body["data"];
  EXPECT_EQ(own["code"], "C100");
  EXPECT_EQ(own["colorHex"], "#1a2B3c");
  EXPECT_EQ(own["isDefault"], false);
  EXPECT_EQ(own["isCustom"], true);
  // For an own typology both ids are the same, unlike an edited default, where id names the
  // default and userTypologyId the version.
  EXPECT_EQ(own["userTypologyId"], own["id"]);
  EXPECT_EQ(codes(list(s, a)), (std::vector<std::string>{"A413", "B437", "B438", "C100"}));
  const auto p = "/api/typologies/" + std::to_string(own["id"].get<std::int64_t>());

  // An order of an own typology: that typology is also the user's own record of it.
  auto order = s.post("/api/os", {{"typologyId", own["id"]}, {"receiveDate", "2025-03-10"}}, a.token).body["data"];
  // typology() asks for 3 days: 10 March plus 3 is 13 March.
  EXPECT_EQ(order["deadline"], "2025-03-13");
  EXPECT_EQ(order["typology"]["code"], "C100");
  EXPECT_EQ(order["userTypology"], order["typology"]);

  // The code is still C100 here, so this also passes the check for duplicate codes against itself.
  r = s.put(p, typology({{"name", "Vistoria de obra (mensal)"}, {"colorHex", "#00AA00"}}), a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["id"], own["id"]);
  // The order shows the new colour without being saved again, so it refers to the typology rather
  // than holding a copy of its colour.
  EXPECT_EQ(s.get(os_path(order), a.token).body["data"]["typology"]["colorHex"], "#00AA00");

  // In use by an order it stays; once free it goes.
  auto in_use = s.del(p, a.token);
  // The refusal comes before anything is removed, and its message counts the orders in the way,
  // here 1.
  EXPECT_EQ(in_use.status, 409);
  EXPECT_EQ(in_use.body["message"],
            "Esta tipologia está em uso em 1 OS; troque a tipologia dessas OS antes de excluí-la");
  // Moving the only order to a default frees the typology. Without this step the second delete
  // would be refused like the first.
  ASSERT_EQ(s.put(os_path(order), {{"typologyId", kA413}}, a.token).status, 200);
  auto del = s.del(p, a.token);
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["message"], "Tipologia removida com sucesso");
  EXPECT_EQ(codes(list(s, a)), (std::vector<std::string>{"A413", "B437", "B438"}));
  // Writing to a removed id answers 404 and does not create the typology anew.
  EXPECT_EQ(s.put(p, typology(), a.token).status, 404);
}

// Codes are unique per user, across the defaults and the user's own typologies together and
// without regard to case. Creating and editing both have to keep this rule.
TEST(Typologies, ACodeNamesOneTypologyOfTheUser) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  auto b = register_account(s, "bia@example.com");
  const auto own = s.post("/api/typologies", typology(), a.token).body["data"];
  struct Case {
    std::string method, path;
    json body;
  };
  // The two PUT cases cross over: an own typology tries to take a default's code, and a default
  // tries to take an own one's.
  const Case cases[] = {
      {"POST", "/api/typologies", typology({{"code", "a413"}})},  // a default's, in another case
      {"POST", "/api/typologies", typology({{"code", "c100"}})},
      {"PUT", "/api/typologies/" + std::to_string(own["id"].get<std::int64_t>()), typology({{"code", "B438"}})},
      {"PUT", "/api/typologies/" + std::to_string(kA413), typology({{"code", "C100"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body["code"].get<std::string>());
    auto r = s.send(c.method, c.path, c.body.dump(), a.token);
    EXPECT_EQ(r.status, 409);
    // The message repeats the code as it was sent, so "a413" comes back in lower case although the
    // existing code is A413.
    EXPECT_EQ(r.body["message"], "Já existe uma tipologia com o código " + c.body["code"].get<std::string>());
  }
  EXPECT_EQ(codes(list(s, a)), (std::vector<std::string>{"A413", "B437", "B438", "C100"}));
  // A null userTypologyId shows that the refused edit of A413 left no version behind.
  EXPECT_EQ(entry(list(s, a), kA413)["userTypologyId"], nullptr);
  // Keeping one's own code is no conflict; another user may use the same code.
  EXPECT_EQ(
      s.put("/api/typologies/" + std::to_string(own["id"].get<std::int64_t>()), typology({{"code", "C100"}}), a.token)
          .status,
      200);
  // The version of a default may share the default's code; the uniqueness check must not count the
  // default being edited as a conflict.
  EXPECT_EQ(s.put("/api/typologies/" + std::to_string(kB438), typology({{"code", "B438"}}), a.token).status, 200);
  // The second user creates the same C100 the first one holds, so uniqueness must not reach across
  // accounts.
  EXPECT_EQ(s.post("/api/typologies", typology(), b.token).status, 201);
}

TEST(Typologies, BadInputIsRefusedWithTheFormsMessages) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  // Taken before the bad requests, to prove afterwards that none of them changed anything.
  const auto before = list(s, a);
  struct Case {
    json changes;
    const char* message;
  };
  // Each case spoils one field of a valid body, so the message can only come from that field. The
  // lengths and 3651 lie one past the limits of 20, 120 and 3650. Three blanks count as an empty
  // code, so trimming comes before the check. The null case sends no deadlineDays at all, because
  // typology() drops null fields.
  const Case cases[] = {
      {{{"code", ""}}, "Código é obrigatório"},
      {{{"code", "   "}}, "Código é obrigatório"},
      {{{"code", std::string(21, 'A')}}, "Máximo 20 caracteres"},
      {{{"name", ""}}, "Nome é obrigatório"},
      {{{"name", std::string(121, 'n')}}, "Máximo 120 caracteres"},
      {{{"deadlineDays", 0}}, "Prazo deve ser um número positivo"},
      {{{"deadlineDays", -2}}, "Prazo deve ser um número positivo"},
      {{{"deadlineDays", 2.5}}, "Prazo deve ser um número inteiro de dias"},
      {{{"deadlineDays", "5"}}, "Prazo deve ser um número inteiro de dias"},
      {{{"deadlineDays", nullptr}}, "Prazo deve ser um número inteiro de dias"},
      {{{"deadlineDays", 3651}}, "Prazo deve ser de no máximo 3650 dias"},
      {{{"colorHex", "#12345"}}, "Cor deve estar no formato #RRGGBB"},
      {{{"colorHex", "123456"}}, "Cor deve estar no formato #RRGGBB"},
      {{{"colorHex", "#GG0000"}}, "Cor deve estar no formato #RRGGBB"},
      {{{"code", 5}}, "O campo code deve ser um texto."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    auto post = s.post("/api/typologies", typology(c.changes), a.token);
    EXPECT_EQ(post.status, 400);
    EXPECT_EQ(post.body["message"], c.message);
    // The same bad body goes to an untouched default, since editing one must apply the same checks
    // with the same messages as creating.
    auto put = s.put("/api/typologies/" + std::to_string(kA413), typology(c.changes), a.token);
    EXPECT_EQ(put.status, 400);
    EXPECT_EQ(put.body["message"], c.message);
  }
  // Covers both routes: a stored POST would add an entry, and an accepted PUT would give A413 a
  // version.
  EXPECT_EQ(list(s, a), before);
  // Accepted: mixed-case colours, no colour, 5.0 days, blanks around the texts.
  auto ok = s.post("/api/typologies", typology({{"code", " D1 "}, {"colorHex", ""}, {"deadlineDays", 5.0}}), a.token);
  ASSERT_EQ(ok.status, 201) << ok.text;
  EXPECT_EQ(ok.body["data"]["code"], "D1");
  EXPECT_EQ(ok.body["data"]["deadlineDays"], 5);
}

TEST(Typologies, EveryUserReachesOnlyTheirOwn) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  auto b = register_account(s, "bia@example.com");
  const auto theirs = s.post("/api/typologies", typology(), b.token).body["data"];
  // Makes the second kind of private record, a version of a default. Its code stays A413, which is
  // no conflict with the default itself.
  const auto version = s.put("/api/typologies/" + std::to_string(kA413), typology({{"code", "A413"}}), b.token)
                           .body["data"]["userTypologyId"]
                           .get<std::int64_t>();
  // Read after both records exist, so the comparison at the end covers the two of them.
  const auto their_list = list(s, b);
  // Both kinds of id must be closed to another user: an own typology and a version of a shared
  // default.
  for (const auto id : {theirs["id"].get<std::int64_t>(), version}) {
    SCOPED_TRACE(id);
    const auto p = "/api/typologies/" + std::to_string(id);
    // The body would be valid for this user, so the 404 comes from whose record it is and not from
    // the input.
    EXPECT_EQ(s.put(p, typology({{"code", "X"}}), a.token).status, 404);
    EXPECT_EQ(s.del(p, a.token).body["message"], "Tipologia não encontrada");
    // Nor can an order of Ana's name it.
    auto order = s.post("/api/os", {{"typologyId", id}}, a.token);
    // In an order the foreign id is a bad field value, so the status is 400 with the same "not
    // found" text, where the typology's own path gives 404.
    EXPECT_EQ(order.status, 400);
    EXPECT_EQ(order.body["message"], "Tipologia não encontrada");
  }
  EXPECT_EQ(list(s, b), their_list);
  EXPECT_EQ(codes(list(s, a)), (std::vector<std::string>{"A413", "B437", "B438"}));
  // The other user's edit of A413 must not show up here, nor may the refused requests have given
  // this user a version.
  EXPECT_EQ(entry(list(s, a), kA413)["userTypologyId"], nullptr);
}

}  // namespace
}  // namespace tarvo::test
