#include "shell/app_scheme.hpp"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using tarvo::Json;
using tarvo::Reply;
using namespace tarvo::shell;

namespace {

// Must pass the constructor's own check (31 hex digits already throw), or each Fixture would
// throw.
const std::string kNonce = "0123456789abcdef0123456789abcdef";
// The same text answers a wrong view, a wrong origin and a wrong nonce, so the reply does not tell
// which check failed.
const std::string kNotFromPage = "invocation refused: not from the application's page";

// What a backend would have sent: every answer a responder got, in order.
struct Answers {
  // The size is what tests look at: 0 while a request still waits, 1 once answered, and 2 would
  // mean it was answered twice.
  std::vector<Response> got;
};

// The scheme takes ownership of the responder, so the record lives in a shared Answers that the
// test can read whatever becomes of the responder.
class RecordingResponder final : public Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<Answers> to) : to_(std::move(to)) {}
  void respond(Response r) override { to_->got.push_back(std::move(r)); }

 private:
  std::shared_ptr<Answers> to_;
};

// Keeping the Reply leaves the command unfinished until the test calls ok or fail on it, so the
// time before completion can be checked too.
struct Submitted {
  std::string command;
  Json args;
  Reply reply;
};

// The scheme over a small asset table and a command queue that keeps what it is handed.
struct Fixture {
  // `submitted` and `table` stand before `scheme` so that they are built before it and destroyed
  // after it. The scheme's callbacks hold `this`, so a Fixture must not be copied or moved.
  std::vector<Submitted> submitted;
  // Looked up anew on each call, so a test may add or clear entries after the scheme is built.
  std::map<std::string, Asset> table{
      {"/index.html", {"<!doctype html>page", "text/html; charset=utf-8"}},
      {"/assets/app-1a2b.js", {"console.log(1)", "text/javascript; charset=utf-8"}},
  };
  AppScheme scheme{kNonce,
                   [this](std::string command, Json args, Reply reply) {
                     submitted.push_back({std::move(command), std::move(args), std::move(reply)});
                   },
                   [this](std::string_view path) -> std::optional<Asset> {
                     // A plain std::map<std::string, ...> cannot be searched by string_view, hence
                     // the temporary string. An empty optional means there is no such asset.
                     auto it = table.find(std::string(path));
                     if (it == table.end()) return std::nullopt;
                     return it->second;
                   }};
  // Raised by the read_body callbacks, which lets a test prove that a request was refused before
  // its body was touched.
  int body_reads = 0;

  // Serves `request` and returns where its answers go.
  std::shared_ptr<Answers> serve(const SchemeRequest& request) {
    // The record is shared with the responder, so it may be empty on return and fill later.
    auto answers = std::make_shared<Answers>();
    scheme.serve(request, std::make_unique<RecordingResponder>(answers));
    return answers;
  }
  // Sets the method, origin and view that the scheme accepts, so a test can spoil one field and
  // know that it caused the refusal.
  SchemeRequest post(std::string path, std::string body) {
    SchemeRequest r;
    r.method = "POST";
    r.path = std::move(path);
    r.origin = "app://localhost";
    r.from_main_view = true;
    // The body is captured by value but the counter through `this`, so the request must not be
    // used after its Fixture is gone.
    r.read_body = [this, body](std::size_t limit) -> std::optional<std::string> {
      ++body_reads;
      // A body of exactly `limit` bytes is still handed over; one byte more gives no value at all
      // rather than a cut-off text.
      if (body.size() > limit) return std::nullopt;
      return body;
    };
    return r;
  }
  SchemeRequest invocation(const Json& message) { return post("/__host/invoke", message.dump()); }
  // The nonce travels in the JSON body, which is why asking for events is a POST as well.
  SchemeRequest events_request() { return post("/__host/events", Json{{"nonce", kNonce}}.dump()); }
};

// Takes the first header whose name matches exactly, case included. The "(absent)" text keeps a
// missing header apart from an empty one.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers())
    if (n == name) return v;
  return "(absent)";
}

// The request is a function because it has to be built from the fresh Fixture of its own case,
// whose counter its body callback raises.
struct RefusalCase {
  const char* what;
  std::function<SchemeRequest(Fixture&)> request;
  int status;
  std::string body;
  bool body_read;  // whether the refusal came after reading the body
};

// The table also pins the order of checks through body_read: address, method, view, origin and
// announced length are settled before the body is read, the nonce and the message's shape after. A
// body that is no JSON object gets 400, while an object without the right nonce gets 403.
TEST(AppScheme, RefusesWhatIsNotTheApplicationsPageAndRunsNothing) {
  const std::string too_large =
      "invocation too large: more than " + std::to_string(kMaxInvocationBytes) + " bytes of JSON; nothing was run";
  // Would be accepted as it stands, so a case that uses it is refused only for what the case
  // changes.
  const Json good{{"command", "app_version"}, {"args", Json::object()}, {"nonce", kNonce}};
  const std::vector<RefusalCase> cases = {
      {"GET of the invocation address",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         r.method = "GET";
         return r;
       },
       405, "invocation refused: method GET is not POST", false},
      {"no method at all",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         r.method = "";
         return r;
       },
       405, "invocation refused: method (none) is not POST", false},
      {"lower-case post is another method",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         r.method = "post";
         return r;
       },
       405, "invocation refused: method post is not POST", false},
      {"GET of the events address",
       [&](Fixture& f) {
         auto r = f.events_request();
         r.method = "GET";
         return r;
       },
       405, "invocation refused: method GET is not POST", false},
      {"another window's view",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         r.from_main_view = false;
         return r;
       },
       403, kNotFromPage, false},
      {"another origin in the main view",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         r.origin = "https://maps.example.com";
         return r;
       },
       403, kNotFromPage, false},
      {"an origin that only starts like the application's",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         r.origin = "app://localhost.example.com";
         return r;
       },
       403, kNotFromPage, false},
      {"the events of another window",
       [&](Fixture& f) {
         auto r = f.events_request();
         r.from_main_view = false;
         return r;
       },
       403, kNotFromPage, false},
      {"a wrong nonce",
       [&](Fixture& f) {
         // Has the right length and only hex digits, so nothing but the comparison with the run's
         // nonce can refuse it.
         return f.invocation({{"command", "app_version"}, {"nonce", "ffffffffffffffffffffffffffffffff"}});
       },
       403, kNotFromPage, true},
      {"no nonce",
       [&](Fixture& f) {
         return f.invocation({{"command", "app_version"}});
       },
       403, kNotFromPage, true},
      {"a nonce of another type",
       [&](Fixture& f) {
         // A number has to count as a wrong nonce (403), not as a malformed message (400) or an
         // uncaught type error.
         return f.invocation({{"command", "app_version"}, {"nonce", 12345}});
       },
       403, kNotFromPage, true},
      {"events with a wrong nonce", [&](Fixture& f) { return f.post("/__host/events", R"({"nonce":"x"})"); }, 403,
       kNotFromPage, true},
      {"an unknown host address", [&](Fixture& f) { return f.post("/__host/shutdown", "{}"); }, 404,
       "no such host address: /__host/shutdown", false},
      {"the host folder itself", [&](Fixture& f) { return f.post("/__host", "{}"); }, 404,
       "no such host address: /__host", false},
      {"the host folder with a slash",
       [&](Fixture& f) {
         auto r = f.post("/__host/", "{}");
         // Even with GET the answer is 404 and not 405: an unknown address is refused before its
         // method matters.
         r.method = "GET";
         return r;
       },
       404, "no such host address: /__host/", false},
      {"a body larger than an invocation may be",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         // One byte more than the limit the scheme reads up to, without holding 64 MiB here.
         r.read_body = [&f](std::size_t limit) -> std::optional<std::string> {
           // Counted before the size check, so a body turned away for its size still counts as
           // read, as this case expects.
           ++f.body_reads;
           if (kMaxInvocationBytes + 1 > limit) return std::nullopt;
           return std::string(kMaxInvocationBytes + 1, ' ');
         };
         return r;
       },
       413, too_large, true},
      {"an announced length beyond the limit",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         // The real body is small, so the 413 can come only from the announced length, and the
         // body stays unread.
         r.content_length = std::to_string(kMaxInvocationBytes + 1);
         return r;
       },
       413, too_large, false},
      {"an announced length beyond any number",
       [&](Fixture& f) {
         auto r = f.invocation(good);
         // Far above the largest 64-bit number (about 1.8e19): a length that overflows must count
         // as too large, not wrap round or be ignored.
         r.content_length = "999999999999999999999999999999";
         return r;
       },
       413, too_large, false},
      {"malformed JSON", [&](Fixture& f) { return f.post("/__host/invoke", "{\"command\": "); }, 400,
       "invalid invocation: expected {command, args}", true},
      {"a command that is not text",
       [&](Fixture& f) {
         // The nonce is right here, so the refusal is about the command's type alone.
         return f.invocation({{"command", 7}, {"nonce", kNonce}});
       },
       400, "invalid invocation: expected {command, args}", true},
      {"a message that is not an object", [&](Fixture& f) { return f.post("/__host/invoke", "[\"app_version\"]"); },
       400, "invalid invocation: expected {command, args}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Fixture for each case starts with no commands and a zero count, so one case cannot
    // hide what another did.
    Fixture f;
    auto answers = f.serve(c.request(f));
    ASSERT_EQ(answers->got.size(), 1u);
    const Response& r = answers->got[0];
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(header(r, "Cache-Control"), "no-store");
    // HTTP wants a 405 to name the methods that do work; the other refusals must not carry the
    // header.
    EXPECT_EQ(header(r, "Allow"), c.status == 405 ? "POST" : "(absent)");
    EXPECT_TRUE(f.submitted.empty());
    // Checks only whether the body was read, not how often.
    EXPECT_EQ(f.body_reads > 0, c.body_read);
  }
}

TEST(AppScheme, AnInvocationReachesTheQueueAndIsAnsweredOnceWhenItsCommandCompletes) {
  Fixture f;
  auto answers = f.serve(
      f.invocation({{"command", "write_file"}, {"args", {{"filePath", "C:\\Avaliações\\a.txt"}}}, {"nonce", kNonce}}));
  ASSERT_EQ(f.submitted.size(), 1u);
  EXPECT_EQ(f.submitted[0].command, "write_file");
  // The command receives just the inner args object; the nonce is not passed on to it.
  EXPECT_EQ(f.submitted[0].args, (Json{{"filePath", "C:\\Avaliações\\a.txt"}}));
  EXPECT_TRUE(answers->got.empty()) << "answered before the command completed";

  // The bytes C3 A3 are a valid ã and must survive, while FF can never occur in UTF-8.
  f.submitted[0].reply.ok(Json{{"ok", true}, {"name", "S\xC3\xA3o \xFF"}});
  f.submitted[0].reply.fail("too late");  // a second answer goes nowhere
  ASSERT_EQ(answers->got.size(), 1u);
  EXPECT_EQ(answers->got[0].status, 200);
  EXPECT_EQ(answers->got[0].content_type, "application/json; charset=utf-8");
  EXPECT_EQ(header(answers->got[0], "Cache-Control"), "no-store");
  // Bytes that are not UTF-8 (a file name on disk) become U+FFFD instead of ending the host.
  EXPECT_EQ(Json::parse(answers->got[0].body), (Json{{"ok", true}, {"name", "São \xEF\xBF\xBD"}}));

  // Without args the command gets an empty object; its failure is the answer's plain text.
  auto failed = f.serve(f.invocation({{"command", "app_version"}, {"nonce", kNonce}}));
  ASSERT_EQ(f.submitted.size(), 2u);
  EXPECT_EQ(f.submitted[1].args, Json::object());
  f.submitted[1].reply.fail("command not allowed: app_version");
  ASSERT_EQ(failed->got.size(), 1u);
  // A failed command shares status 400 with a malformed invocation; the body text tells them
  // apart.
  EXPECT_EQ(failed->got[0].status, 400);
  EXPECT_EQ(failed->got[0].body, "command not allowed: app_version");
  EXPECT_EQ(failed->got[0].content_type, "text/plain; charset=utf-8");
}

TEST(AppScheme, AnInvocationWithoutAnOriginHeaderOrWithAQueryIsServed) {
  // Engines leave the Origin header out of same-origin requests; the nonce still decides.
  Fixture f;
  auto r = f.invocation({{"command", "app_name"}, {"nonce", kNonce}});
  r.origin.reset();
  // The query has to be cut off before the address is compared, or this would be an unknown host
  // address.
  r.path = "/__host/invoke?t=1";
  r.content_length = "40";
  // The returned record can be dropped because the responder holds its own share of it.
  f.serve(r);
  ASSERT_EQ(f.submitted.size(), 1u);
  EXPECT_EQ(f.submitted[0].command, "app_name");
}

struct AssetCase {
  std::string path;
  std::string body;
  std::string content_type;
};

// These requests carry neither an origin nor a nonce, since the page must load before it can know
// the nonce. Unknown paths answer 200 with the page, so an address of the UI such as /settings
// survives a reload.
TEST(AppScheme, AssetsAnswerTheirFileAndAnyOtherPathThePage) {
  // Query and fragment are both cut before the lookup: /assets/app-1a2b.js?v=2#x finds the key
  // /assets/app-1a2b.js.
  const std::vector<AssetCase> cases = {
      {"/", "<!doctype html>page", "text/html; charset=utf-8"},
      {"", "<!doctype html>page", "text/html; charset=utf-8"},
      {"/index.html", "<!doctype html>page", "text/html; charset=utf-8"},
      {"/assets/app-1a2b.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/assets/app-1a2b.js?v=2#x", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/settings", "<!doctype html>page", "text/html; charset=utf-8"},
      {"/os/123?tab=fotos", "<!doctype html>page", "text/html; charset=utf-8"},
      {"/assets/missing.js", "<!doctype html>page", "text/html; charset=utf-8"},
      // Only the reserved folder itself is the host's: a name that merely starts alike is the UI's.
      {"/__hostel", "<!doctype html>page", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Fixture f;
    SchemeRequest r;
    r.method = "GET";
    r.path = c.path;
    auto answers = f.serve(r);
    ASSERT_EQ(answers->got.size(), 1u);
    EXPECT_EQ(answers->got[0].status, 200);
    EXPECT_EQ(answers->got[0].body, c.body);
    // The type follows the file actually served: /assets/missing.js gets the page, and so
    // text/html despite its ending.
    EXPECT_EQ(answers->got[0].content_type, c.content_type);
    EXPECT_EQ(header(answers->got[0], "Content-Type"), c.content_type);
    // An asset may be stored but must be checked again before reuse, unlike the host's own
    // answers, which are no-store.
    EXPECT_EQ(header(answers->got[0], "Cache-Control"), "no-cache");
  }
}

TEST(AppScheme, TheHostFolderIsNeverAnAssetEvenWhenTheTableHasOne) {
  Fixture f;
  // Planted entries would be served if the table were asked before the reserved folder is
  // recognised.
  f.table["/__host/invoke"] = {"planted", "text/plain"};
  f.table["/__host/readme.txt"] = {"planted", "text/plain"};
  for (const char* path : {"/__host/invoke", "/__host/readme.txt", "/__host?x"}) {
    SCOPED_TRACE(path);
    SchemeRequest r;
    r.method = "GET";
    r.path = path;
    auto answers = f.serve(r);
    ASSERT_EQ(answers->got.size(), 1u);
    // The exact status is left open because it differs: a GET of /__host/invoke is a 405, an
    // unknown host address a 404.
    EXPECT_NE(answers->got[0].status, 200);
    EXPECT_NE(answers->got[0].body, "planted");
  }
}

TEST(AppScheme, ABrokenAssetTableIsAnErrorAnswerNotAnEmptyPage) {
  Fixture f;
  // With /index.html gone too, /settings misses and so does the page it would fall back to, which
  // leaves only the 500.
  f.table.clear();
  SchemeRequest r;
  r.method = "GET";
  r.path = "/settings";
  auto answers = f.serve(r);
  ASSERT_EQ(answers->got.size(), 1u);
  EXPECT_EQ(answers->got[0].status, 500);
  EXPECT_NE(answers->got[0].body.find("asset table"), std::string::npos);
}

TEST(AppScheme, EventsWaitForThePagesRequestAndAreHandedOverInOrder) {
  Fixture f;
  // Queued before the page asks: answered at once when it does.
  f.scheme.emit("tarvo:files-dropped", Json::array({{{"name", "a.txt"}, {"content", "x"}}}));
  f.scheme.emit("tarvo:update-progress", Json{{"percent", 50}});
  auto first = f.serve(f.events_request());
  // Both queued events travel in this one answer, as an array in the order they were emitted.
  ASSERT_EQ(first->got.size(), 1u);
  EXPECT_EQ(first->got[0].status, 200);
  EXPECT_EQ(Json::parse(first->got[0].body),
            Json::parse(R"([{"name":"tarvo:files-dropped","detail":[{"name":"a.txt","content":"x"}]},
                            {"name":"tarvo:update-progress","detail":{"percent":50}}])"));
  // Handing events over empties the queue; otherwise the next request would get them a second
  // time.
  EXPECT_EQ(f.scheme.queued_events(), 0u);

  // Asked before anything happens: the request waits, and the next event answers it.
  auto second = f.serve(f.events_request());
  EXPECT_TRUE(second->got.empty());
  f.scheme.emit("tarvo:update-progress", Json{{"percent", 100}});
  ASSERT_EQ(second->got.size(), 1u);
  // A single event still comes wrapped in an array, so the page reads both kinds of answer alike.
  EXPECT_EQ(Json::parse(second->got[0].body)[0]["detail"]["percent"], 100);

  // A page that reloaded asks again while its old request still waits: the old one is let go with
  // no events, and the new one gets the next.
  auto stale = f.serve(f.events_request());
  auto fresh = f.serve(f.events_request());
  ASSERT_EQ(stale->got.size(), 1u);
  EXPECT_EQ(stale->got[0].body, "[]");
  EXPECT_TRUE(fresh->got.empty());
  f.scheme.emit("tarvo:files-dropped", Json::array());
  ASSERT_EQ(fresh->got.size(), 1u);
  // The event went to the new request only; the one let go stays at its single answer.
  EXPECT_EQ(stale->got.size(), 1u);
}

TEST(AppScheme, EventsKeptWithoutARequestAreCappedToTheLatest) {
  Fixture f;
  // Ten more than the queue holds, so the events numbered 0 to 9 have to be dropped.
  const int emitted = static_cast<int>(kMaxQueuedEvents) + 10;
  for (int i = 0; i < emitted; ++i) f.scheme.emit("tarvo:update-progress", Json{{"n", i}});
  EXPECT_EQ(f.scheme.queued_events(), kMaxQueuedEvents);
  auto answers = f.serve(f.events_request());
  ASSERT_EQ(answers->got.size(), 1u);
  Json events = Json::parse(answers->got[0].body);
  ASSERT_EQ(events.size(), kMaxQueuedEvents);
  // The difference is 10: the oldest event kept is the eleventh emitted.
  EXPECT_EQ(events.front()["detail"]["n"], emitted - static_cast<int>(kMaxQueuedEvents));
  EXPECT_EQ(events.back()["detail"]["n"], emitted - 1);
}

TEST(AppScheme, TheBridgeScriptCarriesTheNonceAndActsOnlyInTheApplicationsTopFrame) {
  Fixture f;
  const std::string script = f.scheme.bridge_script();
  // The guard comes before anything else the script does.
  const std::string guard =
      "(function(){\n  if (window !== window.top || location.protocol + '//' + location.host !== 'app://localhost') "
      "return;\n";
  // Compares the very start of the script, so anything placed ahead of the guard fails the test.
  EXPECT_EQ(script.substr(0, guard.size()), guard);
  EXPECT_NE(script.find("var nonce = '" + kNonce + "';"), std::string::npos);
  EXPECT_NE(script.find("'app://localhost/__host/invoke'"), std::string::npos);
  EXPECT_NE(script.find("'app://localhost/__host/events'"), std::string::npos);
  EXPECT_NE(script.find("Object.defineProperty(window, '__TARVO__'"), std::string::npos);

  // Two runs, two secrets: the nonce written into the script is the run's own.
  AppScheme other("fedcba9876543210fedcba9876543210", nullptr, nullptr);
  EXPECT_EQ(other.bridge_script().find(kNonce), std::string::npos);
  EXPECT_NE(other.bridge_script().find("fedcba9876543210fedcba9876543210"), std::string::npos);
}

TEST(AppScheme, ANonceThatCouldBreakOutOfTheScriptIsRefused) {
  // In turn: empty, too short, one digit short of 32, a valid start followed by a quote that would
  // end the script's string, and 32 characters with one that is not a hex digit.
  for (const std::string& nonce : {std::string(), std::string("abc"), std::string(31, 'a'),
                                   std::string(32, 'a') + "';alert(1);'", std::string(31, 'a') + "g"}) {
    SCOPED_TRACE(nonce);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_THROW((AppScheme{nonce, nullptr, nullptr}), std::invalid_argument);
  }
  // Twice the usual length passes, so 32 digits is not the only length allowed.
  EXPECT_NO_THROW((AppScheme{std::string(64, 'f'), nullptr, nullptr}));
}

}  // namespace
