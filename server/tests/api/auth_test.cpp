// Registration, sign-in, access tokens, refresh and sign-out through real HTTP.
#include <gtest/gtest.h>

#include "security/tokens.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {

// The address goes in with mixed case and comes back in lower case. The test also compares the
// whole user object with what /api/auth/me answers, so a field that one route drops or spells
// differently fails here.
TEST(Registration, AnswersTheUserTheSessionAndARefreshToken) {
  TestServer s;
  auto body = registration("Maria.Silva@Example.COM");
  auto r = s.post("/api/auth/register", body);
  // ASSERT stops the test on an error answer. The references below are const, and the const
  // operator[] of the JSON library requires the key to exist, so going on without data and user
  // would be undefined.
  ASSERT_EQ(r.status, 201) << r.text;
  const auto& d = r.body["data"];
  const auto& u = d["user"];
  EXPECT_TRUE(u["id"].is_number_integer());
  EXPECT_EQ(u["name"], "Maria da Silva");
  EXPECT_EQ(u["email"], "maria.silva@example.com");
  EXPECT_EQ(u["companyName"], "Silva Engenharia");
  EXPECT_EQ(u["phone"], "11 98765-4321");
  EXPECT_EQ(u["cpf"], "123.456.789-01");
  EXPECT_EQ(u["cnpj"], "");
  EXPECT_EQ(u["professionId"], 2);
  // The answer names the street line addressLine1 and the complement addressLine2, while requests
  // send street and complement. The object is compared whole, so an extra or missing key fails
  // too.
  EXPECT_EQ(u["address"], json({{"addressLine1", "Praça da Sé"},
                                {"number", "100"},
                                {"addressLine2", "Sala 2"},
                                {"neighborhood", "Sé"},
                                {"city", "São Paulo"},
                                {"state", "SP"},
                                {"zipCode", "01001-000"}}));
  ASSERT_TRUE(d["session"]["token"].is_string());
  ASSERT_TRUE(d["refreshToken"].is_string());
  EXPECT_NE(d["session"]["token"], d["refreshToken"]);

  // The new token must work at once, with no sign-in in between, and lead to the same user.
  auto me = s.get("/api/auth/me", d["session"]["token"]);
  ASSERT_EQ(me.status, 200) << me.text;
  EXPECT_EQ(me.body["data"], u);

  // Only an argon2id hash of the password is kept.
  auto creds = s.store().accounts().find_credentials("maria.silva@example.com");
  ASSERT_TRUE(creds);
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means the hash
  // begins with this prefix.
  EXPECT_EQ(creds->passwordHash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(creds->passwordHash.find("Senha#123"), std::string::npos);
}

// Each case puts one fault into a body that is otherwise valid, so the message in the answer can
// come from that fault alone.
TEST(Registration, RefusesFaultyInputWithTheFieldsMessageAndCreatesNothing) {
  TestServer s;
  // The change edits the JSON body in place. The expected text is checked twice, as the overall
  // message and under its field, where a nested field is one flat key such as "address.zipCode".
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::string field, message;
  };
  // Several cases sit just past a limit: "Ab1!xyz" has 7 characters where 8 are needed, and the
  // long name has 201 where 200 are allowed. Wrong JSON types have messages of their own, apart
  // from those for missing or invalid values.
  const std::vector<Case> cases = {
      {"no name", [](json& b) { b.erase("name"); }, "name", "Nome é obrigatório"},
      {"blank name", [](json& b) { b["name"] = "   "; }, "name", "Nome é obrigatório"},
      {"no e-mail", [](json& b) { b.erase("email"); }, "email", "E-mail é obrigatório"},
      {"bad e-mail", [](json& b) { b["email"] = "maria@"; }, "email", "E-mail inválido"},
      {"short password", [](json& b) { b["password"] = "Ab1!xyz"; }, "password",
       "Senha deve ter no mínimo 8 caracteres"},
      {"no profession", [](json& b) { b.erase("professionId"); }, "professionId", "Profissão é obrigatória"},
      {"unknown profession", [](json& b) { b["professionId"] = 3; }, "professionId", "Profissão inválida"},
      {"profession as text", [](json& b) { b["professionId"] = "2"; }, "professionId",
       "O campo professionId deve ser um número inteiro."},
      {"name as number", [](json& b) { b["name"] = 42; }, "name", "O campo name deve ser um texto."},
      {"no address", [](json& b) { b.erase("address"); }, "address", "Endereço é obrigatório"},
      {"address as text", [](json& b) { b["address"] = "Rua X"; }, "address", "O campo address deve ser um objeto."},
      {"no CEP", [](json& b) { b["address"].erase("zipCode"); }, "address.zipCode", "CEP é obrigatório"},
      {"short CEP", [](json& b) { b["address"]["zipCode"] = "0100-00"; }, "address.zipCode", "CEP inválido"},
      {"no street", [](json& b) { b["address"]["street"] = ""; }, "address.street", "Rua/Logradouro é obrigatório"},
      {"no number", [](json& b) { b["address"].erase("number"); }, "address.number", "Número é obrigatório"},
      {"number as number", [](json& b) { b["address"]["number"] = 100; }, "address.number",
       "O campo address.number deve ser um texto."},
      {"no neighbourhood", [](json& b) { b["address"]["neighborhood"] = ""; }, "address.neighborhood",
       "Bairro é obrigatório"},
      {"no city", [](json& b) { b["address"]["city"] = ""; }, "address.city", "Cidade é obrigatória"},
      {"no state", [](json& b) { b["address"]["state"] = ""; }, "address.state", "Estado é obrigatório"},
      {"unknown state", [](json& b) { b["address"]["state"] = "XX"; }, "address.state", "Estado inválido"},
      {"huge name", [](json& b) { b["name"] = std::string(201, 'a'); }, "name",
       "Nome deve ter no máximo 200 caracteres"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round builds a fresh body; a shared one would pile up the faults of earlier cases and
    // change which message comes first.
    auto body = registration("maria@example.com");
    c.change(body);
    auto r = s.post("/api/auth/register", body);
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
    // On a body that is not const, operator[] yields null for a missing key, so a field the server
    // did not name shows up as a plain mismatch.
    EXPECT_EQ(r.body["fields"][c.field], c.message);
  }
  // All cases used this one address, so a single lookup shows that none of them left an account
  // behind.
  EXPECT_FALSE(s.store().accounts().find_credentials("maria@example.com"));
  // Several faults are all named; the message is the first one's.
  auto r = s.post("/api/auth/register", json{{"email", "x"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["message"], "Nome é obrigatório");
  // The five are name, email, password, professionId and address. A missing address counts once,
  // not once for each of its parts.
  EXPECT_EQ(r.body["fields"].size(), 5u) << r.text;
  // The refused attempts must not have reserved the address either, or this would answer 409.
  EXPECT_EQ(s.post("/api/auth/register", registration("maria@example.com")).status, 201);
}

// The password is eight lower-case letters, so length is the whole rule: no digit, capital or
// symbol is demanded. The postal code goes without its hyphen, and complement and phone may be
// left out.
TEST(Registration, AcceptsAnyPasswordOfEightCharactersAndBareCeps) {
  TestServer s;
  auto body = registration("lower@example.com", "abcdefgh");
  body["address"]["zipCode"] = "01001000";
  body["address"].erase("complement");
  body.erase("phone");
  EXPECT_EQ(s.post("/api/auth/register", body).status, 201);
}

// Addresses are compared after lowering their case, so the second spelling meets the first account
// and gets 409 with its own error code.
TEST(Registration, RefusesAnEmailAlreadyInUseWhateverItsCase) {
  TestServer s;
  register_account(s, "maria@example.com");
  auto r = s.post("/api/auth/register", registration("MARIA@example.com"));
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["error"], "email_in_use");
  EXPECT_EQ(r.body["message"], "Este e-mail já está cadastrado.");
}

// Six requests race for one address. Whoever loses must get the same 409 as an ordinary duplicate,
// not a server error from the database.
TEST(Registration, ConcurrentRegistrationsOfOneEmailCreateOneAccount) {
  TestServer s;
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts. Each thread writes its own element, so
  // no lock is needed and nothing moves while they run.
  std::vector<int> statuses(6);
  for (int i = 0; i < 6; ++i)
    threads.emplace_back(
        [&, i] { statuses[i] = s.post("/api/auth/register", registration("same@example.com")).status; });
  // Joining first makes sure that every status has been written before they are counted.
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);
}

TEST(Login, AnswersLikeRegistrationAndRefusesWrongCredentialsAlike) {
  TestServer s;
  register_account(s, "maria@example.com", "Senha#123");
  // Spaces around the address and its case are ignored at sign-in.
  auto ok = s.post("/api/auth/login", {{"email", " Maria@Example.com "}, {"password", "Senha#123"}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["data"]["user"]["email"], "maria@example.com");
  EXPECT_TRUE(ok.body["data"]["session"]["token"].is_string());
  EXPECT_TRUE(ok.body["data"]["refreshToken"].is_string());

  // The wrong password differs from the right one in the case of its first letter, so this also
  // shows that passwords are compared exactly.
  auto wrong = s.post("/api/auth/login", {{"email", "maria@example.com"}, {"password", "senha#123"}});
  auto unknown = s.post("/api/auth/login", {{"email", "nobody@example.com"}, {"password", "Senha#123"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body["message"], "E-mail ou senha incorretos.");
  EXPECT_EQ(unknown.status, wrong.status);
  // The whole bodies must match: any difference would tell a caller which addresses have an
  // account.
  EXPECT_EQ(unknown.body, wrong.body);

  // A missing password is a faulty request, answered 400, and is kept apart from a wrong one,
  // answered 401.
  auto missing = s.post("/api/auth/login", {{"email", "maria@example.com"}});
  EXPECT_EQ(missing.status, 400);
  EXPECT_FALSE(missing.body["message"].get<std::string>().empty());
}

// With three attempts allowed, the three failures are each answered 401 and the fourth request
// gets 429, whatever password it carries.
TEST(Login, TooManyFailuresAreAnswered429UntilTheWindowEnds) {
  TestServer s([](Config& c) {
    c.loginAttempts = 3;
    c.attemptWindow = 600;
  });
  register_account(s, "maria@example.com", "Senha#123");
  register_account(s, "joao@example.com", "Senha#123");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(s.post("/api/auth/login", {{"email", "maria@example.com"}, {"password", "errada"}}).status, 401);
  // Even the right password waits now.
  auto locked = s.post("/api/auth/login", {{"email", "maria@example.com"}, {"password", "Senha#123"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.body["message"], "Muitas tentativas. Aguarde alguns minutos e tente novamente.");
  EXPECT_FALSE(locked.header("Retry-After").empty());
  // Another account from the same address is not held back.
  EXPECT_EQ(s.post("/api/auth/login", {{"email", "joao@example.com"}, {"password", "Senha#123"}}).status, 200);
  // 601 seconds is one past the window of 600, so the earlier failures no longer count.
  s.advance(601);
  EXPECT_EQ(s.post("/api/auth/login", {{"email", "maria@example.com"}, {"password", "Senha#123"}}).status, 200);
}

TEST(AccessToken, IsRefusedOnceExpired) {
  TestServer s([](Config& c) { c.accessTokenTtl = 60; });
  auto a = register_account(s, "maria@example.com");
  // The server's clock keeps running between the steps: a second short of the lifetime leaves
  // room for that, so the first look cannot cross the expiry by itself.
  s.advance(58);
  EXPECT_EQ(s.get("/api/auth/me", a.token).status, 200);
  // 58 and 2 make at least 60 seconds, the whole lifetime, so a token has to be refused as soon as
  // that time is reached.
  s.advance(2);
  auto r = s.get("/api/auth/me", a.token);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"], "invalid_token");
  // The UI tells an expired session by this word.
  EXPECT_NE(r.body["message"].get<std::string>().find("expirada"), std::string::npos);
}

// A token has three parts joined by dots: header, claims and signature. The cases damage or swap
// them one way at a time, and each must end in the same 401 and error code.
TEST(AccessToken, ForgedOrMalformedTokensAreRefused) {
  TestServer s;
  auto a = register_account(s, "a@example.com");
  auto b = register_account(s, "b@example.com");
  // The header runs to the first dot and the signature starts after the last, so both can be
  // joined to other claims.
  const auto header = a.token.substr(0, a.token.find('.'));
  const auto sig = a.token.substr(a.token.rfind('.') + 1);
  const auto now = std::to_string(std::time(nullptr));
  auto payload = [&](const std::string& claims) { return base64url_encode(claims); };
  // The claims name a real account and expire far in the future, so neither an unknown user nor an
  // old date can be the reason for the refusal.
  const std::string b_claims = R"({"sub":")" + std::to_string(b.id) + R"(","iat":)" + now + R"(,"exp":9999999999})";
  SecretKey other{};
  other.fill(7);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"garbage", "garbage"},
      {"another user's id under a's signature", header + "." + payload(b_claims) + "." + sig},
      {"alg none", base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + payload(b_claims) + "."},
      {"HS512 header", base64url_encode(R"({"alg":"HS512","typ":"JWT"})") + "." + payload(b_claims) + "." + sig},
      {"signed with another key", AccessTokens(other, 900).issue(b.id, std::time(nullptr))},
      {"extra segment", a.token + ".x"},
      {"cut signature", a.token.substr(0, a.token.size() - 3)},
  };
  for (const auto& [what, token] : cases) {
    SCOPED_TRACE(what);
    // The header is built by hand and the token argument left empty, so even the empty case sends
    // the word Bearer with nothing after it.
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    auto r = s.get("/api/auth/me", "", h);
    EXPECT_EQ(r.status, 401) << r.text;
    EXPECT_EQ(r.body["error"], "invalid_token");
  }
  // A good token under another scheme is refused, while the scheme name itself may be written in
  // any case, as HTTP allows.
  EXPECT_EQ(s.get("/api/auth/me", "", {{"Authorization", "Basic " + a.token}}).status, 401);
  EXPECT_EQ(s.get("/api/auth/me", "", {{"Authorization", "bearer " + a.token}}).status, 200);
}

TEST(Refresh, BuysANewAccessTokenUntilSignOutRevokesIt) {
  TestServer s([](Config& c) { c.accessTokenTtl = 60; });
  auto a = register_account(s, "maria@example.com");
  // A second session of the same account, used at the end to show that signing out of the first
  // leaves it alone.
  auto second = s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}});
  ASSERT_EQ(second.status, 200);
  s.advance(61);
  // The old access token has to be dead first; otherwise the later 200 would not show that
  // refreshing brought anything new.
  ASSERT_EQ(s.get("/api/auth/me", a.token).status, 401);

  auto r = s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}});
  ASSERT_EQ(r.status, 200) << r.text;
  // Refreshing answers the access token as accessToken, where registration and sign-in put it in
  // session.token.
  const std::string fresh = r.body["data"]["accessToken"];
  auto me = s.get("/api/auth/me", fresh);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body["data"]["email"], a.email);

  EXPECT_EQ(s.post("/api/auth/logout", {{"refreshToken", a.refreshToken}}).status, 200);
  auto after = s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}});
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.body["message"], "Sessão expirada. Faça login novamente.");
  // Signing out ends that session only.
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", second.body["data"]["refreshToken"]}}).status, 200);
}

TEST(Refresh, AnUnusedTokenExpiresAndEachUseExtendsIt) {
  TestServer s([](Config& c) { c.refreshTokenTtl = 3600; });
  auto a = register_account(s, "maria@example.com");
  // Each use spends the token and hands out the next one, which lives a full term.
  std::string token = a.refreshToken;
  // Three steps of 3000 seconds add up to 9000, well over the 3600 a single token lives, so the
  // session survives by being extended at each use.
  for (int i = 0; i < 3; ++i) {
    s.advance(3000);
    auto r = s.post("/api/auth/refresh", {{"refreshToken", token}});
    EXPECT_EQ(r.status, 200) << "use " << i;
    token = r.body["data"]["refreshToken"];
  }
  // Counted from the last use, 3600 seconds is the full lifetime, and the token is refused on
  // reaching it.
  s.advance(3600);
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", token}}).status, 401);
}

// A text that matches no session is answered 401, while a missing token or one of the wrong type
// is a faulty request, answered 400.
TEST(Refresh, UnknownOrMissingTokensAreRefused) {
  TestServer s;
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", "not-a-token"}}).status, 401);
  EXPECT_EQ(s.post("/api/auth/refresh", json::object()).status, 400);
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", 5}}).status, 400);
  EXPECT_EQ(s.post("/api/auth/logout", json::object()).status, 400);
  // Signing out with a token nobody holds changes nothing and tells nothing.
  EXPECT_EQ(s.post("/api/auth/logout", {{"refreshToken", "not-a-token"}}).status, 200);
}

}  // namespace
}  // namespace tarvo::test
