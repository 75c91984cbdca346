// The settings record and the profile, and that each user reaches only their own.
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Sets the mailbox flag straight in the profiles table, because a profile PUT accepts the field
// but leaves the stored value as it is. The row is picked by user id, so other accounts keep their
// flag.
void set_gmail_flag(TestServer& s, std::int64_t user) {
  auto session = s.store().database().session();
  // PostgreSQL does not take an integer for a boolean column, so the literal depends on the
  // dialect: TRUE there, 1 otherwise.
  const bool pg = s.store().database().dialect() == store::Dialect::postgres;
  session->execute(
      std::string("UPDATE profiles SET has_gmail_integration = ") + (pg ? "TRUE" : "1") + " WHERE user_id = $1",
      {user});
}

// The company name is carried over from the registration, while the other two fields start as
// empty strings rather than null or missing. The whole object is compared, so a field added to the
// answer fails here too.
TEST(Settings, StartWithDefaultsAndTheRegisteredCompany) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  auto r = s.get("/api/settings", a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"],
            json({{"companyName", "Silva Engenharia"}, {"defaultOsPath", ""}, {"whatsappMessage", ""}}));
}

// PUT replaces and does not merge: the second, shorter body must wipe what the first one stored.
TEST(Settings, PutReplacesTheRecordAndLeftOutFieldsBecomeEmpty) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  // The words in braces must come back exactly as typed: saving a message does not fill them in.
  const json full = {{"companyName", "Nova Empresa"},
                     {"defaultOsPath", "/home/maria/OS"},
                     {"whatsappMessage", "Olá {NOME_CLIENTE}, visita em {DATA} às {HORARIO}."}};
  auto put = s.put("/api/settings", full, a.token);
  ASSERT_EQ(put.status, 200) << put.text;
  EXPECT_EQ(put.body["data"], full);
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"], full);

  // The settings page leaves an emptied field out of the body.
  ASSERT_EQ(s.put("/api/settings", {{"whatsappMessage", "Oi"}}, a.token).status, 200);
  // The company name falls back neither to "Nova Empresa" from the first PUT nor to the registered
  // "Silva Engenharia": leaving it out stores an empty string.
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"],
            json({{"companyName", ""}, {"defaultOsPath", ""}, {"whatsappMessage", "Oi"}}));
}

// A known record is saved first, so that one comparison after the loop shows whether a refused
// body wrote anything.
TEST(Settings, FaultyBodiesAreRefusedAndChangeNothing) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  const json saved = {{"companyName", "Empresa"}, {"defaultOsPath", "/dados/OS"}, {"whatsappMessage", "Oi"}};
  ASSERT_EQ(s.put("/api/settings", saved, a.token).status, 200);
  // The long message has 4001 characters, one over the limit. In the last case a good companyName
  // comes with a bad defaultOsPath: if fields were stored one by one as they were checked, "ok"
  // would replace "Empresa" and the final comparison would fail.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"defaultOsPath": 5})", "O campo defaultOsPath deve ser um texto."},
      {R"({"companyName": ["x"]})", "O campo companyName deve ser um texto."},
      {R"({"whatsappMessage": {"a": 1}})", "O campo whatsappMessage deve ser um texto."},
      {json({{"whatsappMessage", std::string(4001, 'x')}}).dump(),
       "Mensagem padrão deve ter no máximo 4000 caracteres"},
      {R"({"companyName": "ok", "defaultOsPath": true})", "O campo defaultOsPath deve ser um texto."},
  };
  for (const auto& [body, message] : cases) {
    // Cut short because one of the bodies carries a message of over 4000 characters, which would
    // flood the failure output.
    SCOPED_TRACE(body.substr(0, 60));
    // Sent as raw text, since the cases are already serialized JSON.
    auto r = s.send("PUT", "/api/settings", body, a.token);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["message"], message);
  }
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"], saved);
}

// Pins the full shape of a fresh profile: details not given at registration, such as cnpj, are
// empty strings, and the address has all seven keys.
TEST(Profile, ShowsTheAccountDataWithTheMailboxFlagOff) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  auto r = s.get("/api/settings/profile", a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"], json({{"name", "Maria da Silva"},
                                  {"companyName", "Silva Engenharia"},
                                  {"cpf", "123.456.789-01"},
                                  {"cnpj", ""},
                                  {"contractNumber", ""},
                                  {"address",
                                   {{"addressLine1", "Praça da Sé"},
                                    {"number", "100"},
                                    {"addressLine2", "Sala 2"},
                                    {"neighborhood", "Sé"},
                                    {"city", "São Paulo"},
                                    {"state", "SP"},
                                    {"zipCode", "01001-000"}}},
                                  {"hasGmailIntegration", false}}));
}

// Sending the flag as true is not an error: the request answers 200, the other fields are saved
// and the flag stays false.
TEST(Profile, PutChangesTheAccountButNeverTheMailboxFlag) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  const json body = {{"name", "Maria S. Costa"},
                     {"cnpj", "12.345.678/0001-95"},
                     {"contractNumber", "123/2025"},
                     {"hasGmailIntegration", true},
                     {"address", {{"addressLine1", "Rua Nova"}, {"city", "Campinas"}, {"state", "SP"}}}};
  auto r = s.put("/api/settings/profile", body, a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  auto p = s.get("/api/settings/profile", a.token).body["data"];
  EXPECT_EQ(p["name"], "Maria S. Costa");
  EXPECT_EQ(p["companyName"], "");  // left out: emptied
  EXPECT_EQ(p["cpf"], "");
  EXPECT_EQ(p["cnpj"], "12.345.678/0001-95");
  EXPECT_EQ(p["contractNumber"], "123/2025");
  // The address is replaced as a whole too. Number "100" and zip code "01001-000" from the
  // registration become empty because the new address leaves them out.
  EXPECT_EQ(p["address"], json({{"addressLine1", "Rua Nova"},
                                {"number", ""},
                                {"addressLine2", ""},
                                {"neighborhood", ""},
                                {"city", "Campinas"},
                                {"state", "SP"},
                                {"zipCode", ""}}));
  EXPECT_EQ(p["hasGmailIntegration"], false);
  // The profile is the account's own data: sign-in and /auth/me see the change.
  auto me = s.get("/api/auth/me", a.token).body["data"];
  EXPECT_EQ(me["name"], "Maria S. Costa");
  EXPECT_EQ(me["address"]["addressLine1"], "Rua Nova");
  // A new sign-in builds its user data separately from the session used above, so it is checked as
  // well.
  EXPECT_EQ(s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}}).body["data"]["user"]["name"],
            "Maria S. Costa");
}

// The name is the exception to the rule that an empty field is stored empty: the request succeeds
// and the old name stays. The address line sent empty in the same body is really cleared.
TEST(Profile, AnEmptiedNameKeepsTheAccountsName) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  ASSERT_EQ(s.put("/api/settings/profile", {{"name", ""}, {"address", {{"addressLine1", ""}}}}, a.token).status, 200);
  EXPECT_EQ(s.get("/api/auth/me", a.token).body["data"]["name"], "Maria da Silva");
  EXPECT_EQ(s.get("/api/settings/profile", a.token).body["data"]["address"]["addressLine1"], "");
}

TEST(Profile, AStateTypedInLowerCaseIsKeptAsItsCode) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  // Covers both steps of the clean-up: " Mg " loses its spaces and is raised to "MG", while "DF"
  // passes through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {{"rj", "RJ"}, {" Mg ", "MG"}, {"DF", "DF"}};
  for (const auto& [typed, kept] : cases) {
    SCOPED_TRACE(typed);
    auto r = s.put("/api/settings/profile", {{"name", "Maria"}, {"address", {{"addressLine1", ""}, {"state", typed}}}},
                   a.token);
    ASSERT_EQ(r.status, 200) << r.text;
    // The value is read back with a separate GET, so it is the stored state that is checked. Each
    // round expects a different code, so a value left from the round before cannot pass.
    EXPECT_EQ(s.get("/api/settings/profile", a.token).body["data"]["address"]["state"], kept);
  }
  // Two letters that name no state are still refused.
  EXPECT_EQ(
      s.put("/api/settings/profile", {{"name", "Maria"}, {"address", {{"addressLine1", ""}, {"state", "xx"}}}}, a.token)
          .status,
      400);
}

TEST(Profile, FaultyBodiesAreRefusedAndChangeNothing) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  // The complete answer is kept, not just chosen fields, so a change to any part of the profile
  // shows at the end.
  const auto before = s.get("/api/settings/profile", a.token).body;
  // A state must be a two-letter code, so even a real state's full name is refused. Errors in
  // nested fields give the path, as in address.zipCode, and the contract number has 61 characters
  // against a limit of 60. Four of the bodies have no name, yet the message is still about the
  // faulty field.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"name", 1}}, "O campo name deve ser um texto."},
      {{{"address", "Rua X"}}, "O campo address deve ser um objeto."},
      {{{"address", {{"state", "São Paulo"}}}}, "Estado inválido"},
      {{{"address", {{"zipCode", 1001000}}}}, "O campo address.zipCode deve ser um texto."},
      {{{"contractNumber", std::string(61, '1')}}, "Número do contrato deve ter no máximo 60 caracteres"},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(body.dump());
    auto r = s.put("/api/settings/profile", body, a.token);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["message"], message);
  }
  EXPECT_EQ(s.get("/api/settings/profile", a.token).body, before);
}

// The opposite direction of the flag rule: once set on the server, a PUT with false does not clear
// it.
TEST(Profile, ShowsTheMailboxFlagTheServerSet) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  set_gmail_flag(s, a.id);
  EXPECT_EQ(s.get("/api/settings/profile", a.token).body["data"]["hasGmailIntegration"], true);
  ASSERT_EQ(s.put("/api/settings/profile", {{"name", "Maria"}, {"hasGmailIntegration", false}}, a.token).status, 200);
  EXPECT_EQ(s.get("/api/settings/profile", a.token).body["data"]["hasGmailIntegration"], true);
}

TEST(Isolation, EachUserReadsAndChangesOnlyTheirOwnRecords) {
  TestServer s;
  auto a = register_account(s, "a@example.com");
  // Registered by hand instead of through register_account, because this user needs a different
  // name and company for a mix-up between the two accounts to be visible.
  auto bbody = registration("b@example.com");
  bbody["name"] = "Bruno Lima";
  bbody["companyName"] = "Lima Avaliações";
  auto br = s.post("/api/auth/register", bbody);
  ASSERT_EQ(br.status, 201);
  const std::string b_token = br.body["data"]["session"]["token"];

  const json a_settings = {{"companyName", "A Ltda"}, {"defaultOsPath", "/a"}, {"whatsappMessage", "msg A"}};
  ASSERT_EQ(s.put("/api/settings", a_settings, a.token).status, 200);
  ASSERT_EQ(s.put("/api/settings/profile", {{"name", "Ana A"}, {"contractNumber", "A-1"}}, a.token).status, 200);

  // Only the first user has written so far, so the second must still see the values from their own
  // registration.
  auto b_settings = s.get("/api/settings", b_token).body["data"];
  EXPECT_EQ(b_settings, json({{"companyName", "Lima Avaliações"}, {"defaultOsPath", ""}, {"whatsappMessage", ""}}));
  auto b_profile = s.get("/api/settings/profile", b_token).body["data"];
  EXPECT_EQ(b_profile["name"], "Bruno Lima");
  EXPECT_EQ(b_profile["contractNumber"], "");
  EXPECT_EQ(s.get("/api/auth/me", b_token).body["data"]["email"], "b@example.com");

  // This body leaves out two fields, so if it reached the first user's record it would also empty
  // "/a" and "msg A", not just change the company name.
  ASSERT_EQ(s.put("/api/settings", {{"companyName", "B S/A"}}, b_token).status, 200);
  ASSERT_EQ(s.put("/api/settings/profile", {{"name", "Bruno B"}, {"contractNumber", "B-2"}}, b_token).status, 200);
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"], a_settings);
  auto a_profile = s.get("/api/settings/profile", a.token).body["data"];
  EXPECT_EQ(a_profile["name"], "Ana A");
  EXPECT_EQ(a_profile["contractNumber"], "A-1");
  EXPECT_EQ(s.get("/api/auth/me", a.token).body["data"]["email"], "a@example.com");
  // Set for the first user only, then read through the second user's token.
  set_gmail_flag(s, a.id);
  EXPECT_EQ(s.get("/api/settings/profile", b_token).body["data"]["hasGmailIntegration"], false);
}

TEST(Isolation, EveryUserCallNeedsAValidToken) {
  TestServer s;
  const std::vector<std::pair<std::string, std::string>> calls = {{"GET", "/api/auth/me"},
                                                                  {"GET", "/api/settings"},
                                                                  {"PUT", "/api/settings"},
                                                                  {"GET", "/api/settings/profile"},
                                                                  {"PUT", "/api/settings/profile"}};
  for (const auto& [method, path] : calls) {
    SCOPED_TRACE(method + " " + path);
    // No token is passed. The PUT calls carry a valid empty object, so the refusal cannot come
    // from unreadable JSON.
    auto r = s.send(method, path, method == "PUT" ? "{}" : "");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body["error"], "invalid_token");
  }
}

}  // namespace
}  // namespace tarvo::test
