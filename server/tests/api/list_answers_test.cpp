// The service-order list is kept between requests: every kind of write must show in the next
// list at once, the kept answer must never cross users or filters, and its gzip form must be the
// same answer.
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

#include "http/list_cache.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Inflates one gzip stream in 64 KiB pieces and returns the text. The loop runs while inflate
// reports Z_OK. Input that is empty or ends early stops it with an error code instead of
// Z_STREAM_END, so the test fails but the function still returns what it had decoded. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
std::string gunzip(const std::string& data) {
  z_stream z{};
  // 15 is the largest window and the added 16 makes zlib accept a gzip wrapper only, so a bare
  // deflate or zlib body fails here.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the space left over, so the difference is what this round produced; the last
    // round rarely fills the buffer.
    out.append(buf, sizeof buf - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Customer names in the order the list gives them. The query goes into the URL as it stands, so it
// brings its own "?" and percent-encoding.
std::vector<std::string> customers(TestServer& s, const std::string& token, const std::string& query = "") {
  std::vector<std::string> out;
  const auto reply = s.get("/api/os" + query, token);
  for (const auto& o : reply.body["data"]) out.push_back(o["customer"]);
  return out;
}

TEST(ListAnswers, EveryWriteShowsInTheNextList) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  const auto id =
      s.post("/api/os", {{"customer", "Primeira"}, {"typologyId", 1}}, a.token).body["data"]["id"].get<std::int64_t>();
  const auto path = "/api/os/" + std::to_string(id);
  // This read also puts a list in the cache before the first write; without it the edit step could
  // pass on a list that was never kept.
  ASSERT_EQ(customers(s, a.token), std::vector<std::string>{"Primeira"});

  struct Step {
    const char* what;
    std::function<void()> write;
    std::function<void(const json& list)> check;
  };
  // The steps build on each other and must stay in this order. Until "create" there is a single
  // order, so l[0] is the one at path; after that only sizes are checked: 2 after create, 3 after
  // import, 2 after delete.
  const std::vector<Step> steps = {
      {"edit",
       [&] {
         s.put(path, {{"customer", "Editada"}}, a.token);
       },
       [](const json& l) { EXPECT_EQ(l[0]["customer"], "Editada"); }},
      {"status",
       [&] {
         s.patch(path + "/status", {{"status", "Em Andamento"}}, a.token);
       },
       [](const json& l) { EXPECT_EQ(l[0]["status"], "Em Andamento"); }},
      {"pause", [&] { s.post(path + "/pause-deadline", json::object(), a.token); },
       [](const json& l) { EXPECT_FALSE(l[0]["deadlinePausedAt"].is_null()); }},
      {"typology colour",
       [&] {
         // This writes to the typology, not to the order, yet the list embeds its colour, so the
         // kept list must go stale here too. The order was created with typologyId 1 for this.
         s.put("/api/typologies/1",
               {{"code", "A413"}, {"name", "Urbano"}, {"deadlineDays", 5}, {"colorHex", "#00AA55"}}, a.token);
       },
       [](const json& l) { EXPECT_EQ(l[0]["userTypology"]["colorHex"], "#00AA55"); }},
      {"create",
       [&] {
         s.post("/api/os", {{"customer", "Segunda"}}, a.token);
       },
       [](const json& l) { EXPECT_EQ(l.size(), 2u); }},
      {"import",
       [&] {
         s.post("/api/os/import", {{"content", "OS: 77\nCliente: Importada"}}, a.token);
       },
       [](const json& l) { EXPECT_EQ(l.size(), 3u); }},
      {"delete", [&] { s.del(path, a.token); }, [](const json& l) { EXPECT_EQ(l.size(), 2u); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.write();
    // Besides checking the write, this read leaves a list kept for the next step to outdate.
    step.check(s.get("/api/os", a.token).body["data"]);
  }
}

TEST(ListAnswers, KeptAnswersStayWithTheirUserAndFilter) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  auto b = register_account(s, "bia@example.com");
  s.post("/api/os", {{"customer", "Silva da Ana"}}, a.token);
  s.post("/api/os", {{"customer", "Souza da Ana"}}, a.token);
  s.post("/api/os", {{"customer", "Silva da Bia"}}, b.token);
  for (int round = 0; round < 2; ++round) {  // the second round is answered from what was kept
    SCOPED_TRACE(round);
    EXPECT_EQ(customers(s, a.token).size(), 2u);
    // Bia also has a "Silva", so a search answer that crossed users would show here.
    EXPECT_EQ(customers(s, a.token, "?search=silva"), std::vector<std::string>{"Silva da Ana"});
    EXPECT_EQ(customers(s, b.token), std::vector<std::string>{"Silva da Bia"});
    EXPECT_EQ(customers(s, a.token, "?status=Conclu%C3%ADda").size(), 0u);
  }
}

TEST(ListAnswers, TheGzipFormIsTheSameAnswer) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  for (int i = 0; i < 30; ++i) s.post("/api/os", {{"customer", "Cliente " + std::to_string(i)}}, a.token);
  const auto plain = s.get("/api/os", a.token);
  // A client of our own that leaves the answer as it came over the wire.
  httplib::Client c("127.0.0.1", s.port());
  c.set_decompress(false);
  // br comes first and gzip has a lower weight, yet gzip is the form expected back.
  auto packed = c.Get("/api/os", {{"Authorization", "Bearer " + a.token}, {"Accept-Encoding", "br, gzip;q=0.8"}});
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
  // Vary tells caches between server and client not to give the gzip form to a client that did not
  // ask for it.
  EXPECT_NE(packed->get_header_value("Vary").find("Accept-Encoding"), std::string::npos);
  EXPECT_LT(packed->body.size(), plain.text.size() / 3);
  EXPECT_TRUE(gunzip(packed->body) == plain.text) << "the gzip form differs from the plain answer";
  // A weight of 0 refuses gzip outright, even though the gzip form of this same list was served
  // just before.
  auto refused = c.Get("/api/os", {{"Authorization", "Bearer " + a.token}, {"Accept-Encoding", "gzip;q=0"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->get_header_value("Content-Encoding"), "");
  EXPECT_TRUE(refused->body == plain.text);
}

// A Range header must never cut an API answer, let alone send bytes beyond it: the kept answer,
// its gzip form and a fresh answer are each asked for with ranges past the end, suffix ranges
// and several ranges at once, and must come back whole with 200.
TEST(ListAnswers, RangeHeadersNeverCutOrOverrunAnAnswer) {
  TestServer s;
  auto a = register_account(s, "ana@example.com");
  for (int i = 0; i < 20; ++i) s.post("/api/os", {{"customer", "Cliente " + std::to_string(i)}}, a.token);
  const std::string plain = s.get("/api/os", a.token).text;  // now kept
  // Makes sure that ranges such as "bytes=100-" start inside the answer and would really cut it if
  // they were honoured.
  ASSERT_GT(plain.size(), 100u);

  httplib::Client c("127.0.0.1", s.port());
  c.set_decompress(false);
  const std::vector<std::string> ranges = {"bytes=0-1000000", "bytes=-1000000", "bytes=100-",
                                           "bytes=0-10,20-30,40-1000000", "bytes=5000000-5000010"};
  struct Way {
    const char* what;
    std::string path;
    std::string encoding;
  };
  // The "kept" way must run before "fresh", whose writes add orders and would make the list differ
  // from plain.
  const std::vector<Way> ways = {{"kept", "/api/os", ""},
                                 {"kept gzip", "/api/os", "gzip"},
                                 {"fresh", "/api/os?search=cliente", ""},
                                 {"plain json", "/api/auth/me", ""}};
  for (const auto& way : ways) {
    for (const auto& range : ranges) {
      SCOPED_TRACE(std::string(way.what) + " " + range);
      // A fresh answer each time: another write makes the list be read again.
      if (std::string(way.what) == "fresh") s.post("/api/os", {{"customer", "Outro"}}, a.token);
      httplib::Headers h{{"Authorization", "Bearer " + a.token}, {"Range", range}};
      if (!way.encoding.empty()) h.emplace("Accept-Encoding", way.encoding);
      auto r = c.Get(way.path, h);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_FALSE(r->has_header("Content-Range"));
      std::string body = r->body;
      // The reply's own header decides whether to unpack, not what was asked for.
      if (r->get_header_value("Content-Encoding") == "gzip") body = gunzip(body);
      // With exceptions off, a bad parse gives a discarded value. Both a cut body and stray bytes
      // after the closing brace end up that way.
      const auto parsed = json::parse(body, nullptr, false);
      ASSERT_FALSE(parsed.is_discarded()) << "not one whole JSON answer: " << body.substr(0, 200);
      EXPECT_TRUE(parsed.contains("data"));
      // Only the "kept" way gets here: the gzip way has an encoding and the fresh one has a query
      // in its path.
      if (way.path == "/api/os" && way.encoding.empty()) {
        EXPECT_TRUE(body == plain);
      }
    }
  }
}

TEST(AcceptsGzip, ReadsTheHeaderAsClientsWriteIt) {
  // Names match as whole tokens in either case, so "GZIP" counts and "xgzip" does not; "*" stands
  // for gzip too, and an empty header means no gzip.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"gzip, deflate, br", true},
      {"GZIP", true},
      {"br;q=1.0, gzip;q=0.5", true},
      {"*", true},
      {"gzip;q=0", false},
      {"deflate, br", false},
      {"", false},
      {"xgzip", false},
  };
  for (const auto& [header, expected] : cases) EXPECT_EQ(http::accepts_gzip(header), expected) << header;
}

}  // namespace
}  // namespace tarvo::test
