// The connection front under hostile clients: slow and idle connections, header floods, bodies
// refused from their head, pipelining, and the headers every answer carries.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

#include "raw_socket.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {

// A raw TCP connection to the test server, for what no well-behaved client sends.
class Raw {
 public:
  explicit Raw(int port) : fd_(connect_loopback(port)) {}
  ~Raw() { close_socket(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  bool send(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const auto n = send_some(fd_, data.data() + done, data.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Reads until `until` appears, the peer closes, or `limit` passes.
  std::string read_until(const std::string& until, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (buf_.find(until) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (!readable_within(fd_, left)) break;
      char chunk[4096];
      const auto n = recv_some(fd_, chunk, sizeof(chunk));
      if (n <= 0) {
        closed_ = true;
        break;
      }
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
    return buf_;
  }
  // One whole answer (head and Content-Length body), taken off what has arrived.
  std::string answer() {
    read_until("\r\n\r\n");
    const auto head_end = buf_.find("\r\n\r\n");
    if (head_end == std::string::npos) return std::exchange(buf_, {});
    std::size_t length = 0;
    const auto cl = buf_.find("Content-Length: ");
    if (cl != std::string::npos && cl < head_end) length = std::stoul(buf_.substr(cl + 16));
    while (buf_.size() < head_end + 4 + length && !closed_) {
      const auto before = buf_.size();
      read_until(std::string(1, '\x01'), std::chrono::milliseconds(200));
      if (buf_.size() == before) break;
    }
    const auto whole = std::min(buf_.size(), head_end + 4 + length);
    auto out = buf_.substr(0, whole);
    buf_.erase(0, whole);
    return out;
  }
  // True when the server closed the connection within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    read_until(std::string(1, '\x01'), limit);
    return closed_;
  }

 private:
  socket_t fd_;
  std::string buf_;
  bool closed_ = false;
};

int status_of(const std::string& answer) {
  return answer.size() > 12 && answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string body_of(const std::string& answer) {
  const auto p = answer.find("\r\n\r\n");
  return p == std::string::npos ? "" : answer.substr(p + 4);
}

TEST(Front, SlowAndIdleClientsLeaveRoomForRealRequests) {
  // Four workers, and ten times as many connections that send a head a few bytes at a time
  // or nothing at all: none of them holds a worker.
  TestServer s([](Config& c) { c.threads = 4; });
  auto a = register_account(s, "maria@example.com");
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<Raw>(s.port()));
    if (i % 2 == 0) slow.back()->send("GET /api/auth/me HTTP/1.1\r\nHost: x\r\n");
  }
  httplib::Client c("127.0.0.1", s.port());
  c.set_read_timeout(3, 0);  // held by the slow ones, a worker would free up only after 5 s
  for (int i = 0; i < 20; ++i) {
    auto r = c.Get("/api/auth/me", {{"Authorization", "Bearer " + a.token}});
    ASSERT_TRUE(r) << "request " << i << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
  }
}

TEST(Front, AHeadThatDoesNotArriveInTimeIsAnswered408AndClosed) {
  TestServer s([](Config& c) { c.headerTimeout = 1; });
  Raw slow(s.port());
  slow.send("GET /api/auth/me HTTP/1.1\r\nHost: x\r\nX-A: ");
  const auto answer = slow.answer();
  EXPECT_EQ(status_of(answer), 408) << answer;
  EXPECT_NE(body_of(answer).find("Tempo esgotado"), std::string::npos);
  EXPECT_TRUE(slow.closed_within(std::chrono::seconds(5)));

  // An idle kept-alive connection is closed too; one that keeps working is not.
  Raw idle(s.port());
  EXPECT_TRUE(idle.closed_within(std::chrono::seconds(5)));
}

TEST(Front, OversizedHeadsAre431) {
  TestServer s([](Config& c) {
    c.maxHeaders = 20;
    c.maxHeaderBytes = 4096;
  });
  std::string many = "GET /api/auth/me HTTP/1.1\r\n";
  for (int i = 0; i < 21; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
  const std::string huge = "GET /api/auth/me HTTP/1.1\r\nX-Big: " + std::string(5000, 'a') + "\r\n\r\n";
  // A flood that never ends: refused once past the limit, without waiting for its end.
  std::string flood = "GET /api/auth/me HTTP/1.1\r\n";
  for (int i = 0; i < 2000; ++i) flood += "X: 1\r\n";
  for (const auto& request : {many + "\r\n", huge, flood}) {
    Raw r(s.port());
    r.send(request);
    const auto answer = r.answer();
    EXPECT_EQ(status_of(answer), 431) << answer.substr(0, 200);
    EXPECT_NE(body_of(answer).find("Cabeçalhos da requisição muito grandes"), std::string::npos) << answer;
  }
  // Within the limits all is well.
  Raw ok(s.port());
  std::string fine = "GET /api/auth/me HTTP/1.1\r\n";
  for (int i = 0; i < 19; ++i) fine += "X-H" + std::to_string(i) + ": v\r\n";
  ok.send(fine + "\r\n");
  EXPECT_EQ(status_of(ok.answer()), 401);
}

TEST(Front, BodiesAreRefusedFromTheHeadBeforeTheyAreRead) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  struct Case {
    std::string name, path, token;
    std::size_t length;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no token", "/api/settings", "", 1000, 401, "Sessão inválida ou expirada"},
      {"forged token", "/api/os", "abc.def.ghi", 1000, 401, "Sessão inválida ou expirada"},
      {"over the limit", "/api/settings", a.token, 3u << 20, 413, "máximo de 2048 KiB"},
      {"over the import limit", "/api/os/import", a.token, 17u << 20, 413, "16 MiB"},
      {"huge, unauthenticated", "/api/os/import", "", 1u << 30, 413, "16 MiB"},
      // A sign-in, a registration or a recovery needs kilobytes: 64 KiB at most.
      {"sign-in over its own limit", "/api/auth/login", "", 65u << 10, 413, "máximo de 64 KiB"},
      {"registration over its own limit", "/api/auth/register", "", 2u << 20, 413, "máximo de 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Raw r(s.port());
    // Only the head is sent: the answer comes without the body.
    r.send("PUT " + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(c.length) + "\r\n" + (c.token.empty() ? "" : "Authorization: Bearer " + c.token + "\r\n") +
           "Origin: http://localhost:5173\r\n\r\n");
    const auto answer = r.answer();
    EXPECT_EQ(status_of(answer), c.status) << answer;
    EXPECT_NE(body_of(answer).find(c.message), std::string::npos) << answer;
    // The browser can read it.
    EXPECT_NE(answer.find("Access-Control-Allow-Origin: http://localhost:5173"), std::string::npos);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  }
  // A large import within its own limit is read and handled.
  const std::string text(3u << 20, 'x');
  auto r = s.send("POST", "/api/os/import", json{{"content", text}}.dump(), a.token);
  EXPECT_NE(r.status, 413);
  EXPECT_NE(r.status, 401);

  // A body without a length cannot be bounded before it is read.
  Raw chunked(s.port());
  chunked.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  EXPECT_EQ(status_of(chunked.answer()), 411);
}

TEST(Front, BodiesBeingReceivedAtOnceKeepToTheirBudget) {
  // Room for two bodies of 40,000 bytes on their way, not three.
  TestServer s([](Config& c) {
    c.maxBodyBytes = 40000;
    c.maxImportBytes = 40000;
    c.bodyBudgetBytes = 100000;
  });
  auto a = register_account(s, "maria@example.com");
  const std::string body = json{{"companyName", "Empresa"}}.dump() + std::string(40000 - 25, ' ');
  ASSERT_EQ(body.size(), 40000u);
  const std::string head =
      "PUT /api/settings HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Authorization: Bearer " +
      a.token + "\r\nContent-Length: 40000\r\n\r\n";
  std::vector<std::unique_ptr<Raw>> conns;
  for (int i = 0; i < 4; ++i) {
    conns.push_back(std::make_unique<Raw>(s.port()));
    ASSERT_TRUE(conns.back()->send(head + body.substr(0, 100)));
  }
  // Two of the four are refused from their head, at once, with a time to come back; the other
  // two are being received and get no answer yet.
  std::vector<int> refused;
  for (int round = 0; round < 300 && refused.size() < 2; ++round)
    for (int i = 0; i < 4; ++i) {
      if (std::find(refused.begin(), refused.end(), i) != refused.end()) continue;
      if (conns[i]->read_until("\r\n\r\n", std::chrono::milliseconds(50)).find("\r\n\r\n") != std::string::npos)
        refused.push_back(i);
    }
  ASSERT_EQ(refused.size(), 2u);
  for (int i : refused) {
    const auto answer = conns[i]->answer();
    EXPECT_EQ(status_of(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << answer;
    EXPECT_NE(body_of(answer).find("Tente novamente"), std::string::npos) << answer;
  }
  // The two held ones complete and are answered; their room is given back.
  for (int i = 0; i < 4; ++i) {
    if (std::find(refused.begin(), refused.end(), i) != refused.end()) continue;
    ASSERT_TRUE(conns[i]->send(body.substr(100)));
    EXPECT_EQ(status_of(conns[i]->answer()), 200);
  }
  for (int i = 0; i < 3; ++i) {
    auto r = s.send("PUT", "/api/settings", body, a.token);
    EXPECT_EQ(r.status, 200) << r.text;
  }
}

TEST(Front, PipelinedRequestsAreAnsweredInOrder) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  Raw r(s.port());
  const std::string auth = "Authorization: Bearer " + a.token + "\r\n";
  const std::string put_body = R"({"companyName":"Pipeline"})";
  r.send("GET /api/auth/me HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n" +
         "PUT /api/settings HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(put_body.size()) + "\r\n" + auth + "\r\n" + put_body +
         "GET /api/settings HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n");
  const auto first = r.answer(), second = r.answer(), third = r.answer();
  EXPECT_EQ(status_of(first), 200) << first;
  EXPECT_NE(body_of(first).find("maria@example.com"), std::string::npos);
  EXPECT_EQ(status_of(second), 200) << second;
  EXPECT_EQ(status_of(third), 200) << third;
  EXPECT_NE(body_of(third).find("Pipeline"), std::string::npos) << third;
  // The connection stays open for more.
  r.send("GET /api/auth/me HTTP/1.1\r\nHost: x\r\n" + auth + "Connection: close\r\n\r\n");
  EXPECT_EQ(status_of(r.answer()), 200);
  EXPECT_TRUE(r.closed_within(std::chrono::seconds(5)));
}

TEST(Front, AClientThatAsksToContinueGetsItOnceAndItsAnswer) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  Raw r(s.port());
  const std::string body = R"({"companyName":"Continua"})";
  r.send(
      "PUT /api/settings HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\nAuthorization: Bearer " + a.token + "\r\n\r\n");
  EXPECT_EQ(r.read_until("\r\n\r\n").rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u);
  r.answer();
  r.send(body);
  const auto answer = r.answer();
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(s.get("/api/settings", a.token).body["data"]["companyName"], "Continua");
}

TEST(Front, ApiAnswersAreNeverStoredNorSniffed) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  for (const auto& r : {s.post("/api/auth/login", {{"email", a.email}, {"password", a.password}}),
                        s.get("/api/auth/me", a.token), s.get("/api/nothing"), s.get("/api/os", a.token)}) {
    EXPECT_EQ(r.header("Cache-Control"), "no-store") << r.text;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  }
}

TEST(Front, TheUiFolderServesOnlyItsOwnFilesWithAPolicyAgainstFraming) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("tarvo-ui-" + std::to_string(::getpid()));
  fs::create_directories(dir / "assets");
  std::ofstream(dir / "index.html") << "<!doctype html><title>Tarvo</title>";
  std::ofstream(dir / "assets" / "app.js") << "console.log(1)";
  const auto outside = fs::temp_directory_path() / ("tarvo-secret-" + std::to_string(::getpid()));
  fs::create_directories(outside);
  std::ofstream(outside / "passwd") << "root:x:0:0";
  fs::create_symlink(outside / "passwd", dir / "passwd.txt");
  fs::create_directory_symlink(outside, dir / "etc");
  fs::create_symlink(dir / "assets" / "app.js", dir / "inside.js");
  {
    TestServer s([&](Config& c) { c.uiDir = dir.string(); });
    for (const std::string path : {"/passwd.txt", "/etc/passwd"}) {
      auto r = s.get(path);
      EXPECT_EQ(r.status, 404) << path;
      EXPECT_EQ(r.text.find("root:x"), std::string::npos) << path;
    }
    EXPECT_EQ(s.get("/etc/").text.find("root:x"), std::string::npos);  // no file there: the UI's page
    auto js = s.get("/assets/app.js");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.text, "console.log(1)");
    EXPECT_EQ(s.get("/inside.js").text, "console.log(1)");  // a link that stays inside is fine
    for (const auto& r : {s.get("/"), s.get("/service-orders"), js}) {
      EXPECT_NE(r.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
      EXPECT_NE(r.header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
      EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    }
    EXPECT_NE(s.get("/service-orders").text.find("<title>Tarvo</title>"), std::string::npos);
  }
  fs::remove_all(dir);
  fs::remove_all(outside);
}

}  // namespace
}  // namespace tarvo::test
