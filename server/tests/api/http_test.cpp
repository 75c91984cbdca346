// The HTTP front: malformed and oversized bodies, CORS, the UI in browser mode.
#include <fstream>
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Sends 9 broken bodies to 8 body-taking calls, 72 requests in total, and then checks that
// settings, profile and session are as they were before.
TEST(Http, MalformedBodiesAre400WithAMessageOnEveryCall) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  // The whole answer is compared with this value at the end, so it has to name every field the
  // settings answer holds. A new settings field must be added here too.
  const json saved = {{"companyName", "Empresa"}, {"defaultOsPath", "/dados"}, {"whatsappMessage", "Oi"}};
  ASSERT_EQ(s.put("/api/settings", saved, a.token).status, 200);
  // Taken before the broken calls as the reference for the comparison after them.
  const auto profile = s.get("/api/settings/profile", a.token).body;

  const std::vector<std::pair<std::string, std::string>> calls = {
      {"POST", "/api/auth/register"}, {"POST", "/api/auth/login"},           {"POST", "/api/auth/refresh"},
      {"POST", "/api/auth/logout"},   {"POST", "/api/auth/forgot-password"}, {"POST", "/api/auth/reset-password"},
      {"PUT", "/api/settings"},       {"PUT", "/api/settings/profile"}};
  // Three kinds of body: text that does not parse, valid JSON that is not an object ([], null and
  // a string), and an object whose text holds the bytes FF FE, which UTF-8 never contains.
  const std::vector<std::string> bodies = {
      "", "{", "not json", "[]", "null", "\"text\"", "{\"a\":}", "{\"a\":1}x", "{\"name\":\"\xff\xfe\"}"};
  for (const auto& [method, path] : calls)
    for (const auto& body : bodies) {
      SCOPED_TRACE(method + " " + path + " " + body);
      // The raw send keeps the body byte for byte; a json value could not carry these broken
      // texts. The token goes along so that a missing sign-in cannot be the cause of a refusal.
      auto r = s.send(method, path, body, a.token);
      EXPECT_EQ(r.status, 400) << r.text;
      ASSERT_TRUE(r.body.is_object()) << r.text;
      EXPECT_FALSE(r.body["message"].get<std::string>().empty());
      EXPECT_EQ(r.body["error"], "validation_error");
    }
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"], saved);
  EXPECT_EQ(s.get("/api/settings/profile", a.token).body, profile);
  // A refresh token is spent on use, so this success shows that none of the refused refresh or
  // logout calls consumed it or ended the session.
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}}).status, 200);
}

TEST(Http, OversizedBodiesAre413AndChangeNothing) {
  // 4096 bytes is the "4 KiB" of the message below, and the 5000-letter values pass it on their
  // own.
  TestServer s([](Config& c) { c.maxBodyBytes = 4096; });
  auto a = register_account(s, "maria@example.com");
  const json big = {{"companyName", "Empresa"}, {"whatsappMessage", std::string(5000, 'x')}};
  auto r = s.put("/api/settings", big, a.token);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body["error"], "payload_too_large");
  EXPECT_EQ(r.body["message"], "Corpo da requisição muito grande (máximo de 4 KiB).");
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"]["companyName"], "Silva Engenharia");

  auto reg = registration("big@example.com");
  reg["companyName"] = std::string(5000, 'y');
  EXPECT_EQ(s.post("/api/auth/register", reg).status, 413);
  // Asks the store directly: no account came of the refused call, so there is nothing to sign in
  // with.
  EXPECT_FALSE(s.store().accounts().find_credentials("big@example.com"));
}

TEST(Http, UnknownApiPathsAre404InTheSameShape) {
  TestServer s;
  // No token is sent, and the answer is still 404 rather than 401. DELETE on /api/settings is a
  // known path with a method it does not take, which is answered as an unknown path and not as
  // 405.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/api/nothing"}, {"POST", "/api/nothing"}, {"GET", "/"}, {"DELETE", "/api/settings"}}) {
    SCOPED_TRACE(method + " " + path);
    auto r = s.send(method, path, method == "GET" ? "" : "{}");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body["message"], "Recurso não encontrado.");
  }
}

TEST(Http, CorsAnswersOnlyTheUisOrigins) {
  // Only the https origin needs listing; the app scheme and plain http on a loopback host pass
  // without it, with or without a port.
  TestServer s([](Config& c) { c.allowedOrigins = {"https://tarvo.example.com"}; });
  // The refused origins each come close to an allowed one: a loopback name continued into another
  // domain, a port that is not a number, https where http is expected. Comparing only the start of
  // the origin would let several of them in.
  const std::vector<std::pair<std::string, bool>> origins = {
      {"app://localhost", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:8787", true},
      {"http://localhost", true},
      {"http://[::1]:3000", true},
      {"https://tarvo.example.com", true},
      {"https://evil.example", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://localhost:80x", false},
      {"http://localhost.evil.example:8787", false},
      {"https://localhost:8787", false},
      {"app://localhost.evil", false},
      {"null", false},
  };
  for (const auto& [origin, allowed] : origins) {
    SCOPED_TRACE(origin);
    auto pre = s.send("OPTIONS", "/api/auth/login", "", "",
                      {{"Origin", origin},
                       {"Access-Control-Request-Method", "POST"},
                       {"Access-Control-Request-Headers", "content-type, authorization"}});
    // Without a token this is a 401, so the loop also shows that error answers carry the CORS
    // headers.
    auto get = s.get("/api/auth/me", "", {{"Origin", origin}});
    EXPECT_EQ(get.status, 401);
    if (allowed) {
      EXPECT_EQ(pre.status, 204);
      EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), origin);
      EXPECT_EQ(pre.header("Access-Control-Allow-Credentials"), "true");
      EXPECT_NE(pre.header("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
      EXPECT_EQ(pre.header("Access-Control-Allow-Headers"), "content-type, authorization");
      EXPECT_EQ(get.header("Access-Control-Allow-Origin"), origin);
      EXPECT_EQ(get.header("Access-Control-Allow-Credentials"), "true");
    } else {
      EXPECT_EQ(pre.status, 403);
      EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), "");
      // A refused origin still gets its plain answer, only without the header, and it is the
      // browser that then withholds it from the page.
      EXPECT_EQ(get.header("Access-Control-Allow-Origin"), "");
    }
  }
  // Answers httplib makes itself carry the headers too, or the UI could not read them.
  TestServer small([](Config& c) { c.maxBodyBytes = 1024; });
  auto big = small.send("POST", "/api/auth/login", std::string(2000, ' '), "", {{"Origin", "app://localhost"}});
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.header("Access-Control-Allow-Origin"), "app://localhost");
}

TEST(Http, ServesTheUiWithItsPageForEveryPathOutsideTheApi) {
  // The process id keeps two runs on one machine out of each other's directory.
  const auto root = std::filesystem::temp_directory_path() / ("tarvo-ui-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "ui" / "assets");
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the server is asked for it.
  std::ofstream(root / "ui" / "index.html") << "<!doctype html><title>Tarvo</title>";
  std::ofstream(root / "ui" / "assets" / "app-1234.js") << "console.log(1)";
  // Lies beside the served directory, one level above its files, as the target of the climbing
  // paths below.
  std::ofstream(root / "secret.txt") << "not for the web";
  TestServer s([&](Config& c) { c.uiDir = (root / "ui").string(); });

  auto index = s.get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.text, "<!doctype html><title>Tarvo</title>");
  // None of these exists as a file; the page itself is answered so that a reload inside the UI
  // works.
  for (const std::string path : {"/dashboard", "/service-orders", "/reset-password?token=abc"}) {
    SCOPED_TRACE(path);
    auto r = s.get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text, index.text);
    EXPECT_EQ(r.header("Content-Type").rfind("text/html", 0), 0u);
  }
  auto js = s.get("/assets/app-1234.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.text, "console.log(1)");
  EXPECT_NE(js.header("Content-Type").find("javascript"), std::string::npos);
  // With immutable a browser does not ask again while its copy is fresh, so a changed script needs
  // a new file name.
  EXPECT_NE(js.header("Cache-Control").find("immutable"), std::string::npos);
  for (const std::string path : {"/../secret.txt", "/%2e%2e/secret.txt", "/assets/../../secret.txt"}) {
    SCOPED_TRACE(path);
    // Looks only at the text: an error or the UI's page are both fine, as long as the outer file's
    // content is not in it.
    EXPECT_EQ(s.get(path).text.find("not for the web"), std::string::npos);
  }
  // With a UI directory set, an unknown API path must still give the JSON error and not the page.
  auto api = s.get("/api/unknown");
  EXPECT_EQ(api.status, 404);
  EXPECT_EQ(api.body["error"], "not_found");
  // Reached even after a failed check, since EXPECT, unlike ASSERT, does not leave the test.
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarvo::test
