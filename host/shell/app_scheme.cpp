#include "shell/app_scheme.hpp"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "common/identity.hpp"

namespace tarvo::shell {

namespace id = tarvo::identity;

namespace {

const char* const kNotFromPage = "invocation refused: not from the application's page";
const char* const kText = "text/plain; charset=utf-8";

Response text_response(int status, std::string reason, std::string why) {
  return Response{status, std::move(reason), kText, "no-store", std::move(why)};
}

// A body that announces more than `limit` bytes is refused without reading any of it.
bool announced_too_large(const std::optional<std::string>& length, std::size_t limit) {
  if (!length) return false;
  const char* text = length->c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long announced = std::strtoull(text, &end, 10);
  return errno == ERANGE || (end != text && announced > limit);
}

bool is_nonce(const std::string& nonce) {
  if (nonce.size() < 32) return false;
  for (char c : nonce)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Response::headers() const {
  // fetch() reads the type from the headers; without it a fetch sees no content type.
  std::vector<std::pair<std::string, std::string>> out{{"Content-Type", content_type},
                                                       {"Cache-Control", cache_control}};
  if (status == 405) out.emplace_back("Allow", "POST");
  return out;
}

// A responder answered at most once, shared by whoever may answer: the command's reply, the
// events channel, a newer events request that lets an older one go.
class AppScheme::Once {
 public:
  explicit Once(std::unique_ptr<Responder> responder) : responder_(std::move(responder)) {}
  void respond(Response response) {
    if (auto r = std::move(responder_)) r->respond(std::move(response));
  }
  void ok(const Json& result) {
    // A file name that is not UTF-8 must not end the host: such bytes become U+FFFD.
    respond(Response{200, "OK", "application/json; charset=utf-8", "no-store",
                     result.dump(-1, ' ', false, Json::error_handler_t::replace)});
  }
  void refuse(int status, std::string reason, std::string why) {
    respond(text_response(status, std::move(reason), std::move(why)));
  }

 private:
  std::unique_ptr<Responder> responder_;
};

AppScheme::AppScheme(std::string nonce, Submit submit, AssetSource assets)
    : nonce_(std::move(nonce)), submit_(std::move(submit)), assets_(std::move(assets)) {
  if (!is_nonce(nonce_)) throw std::invalid_argument("the bridge's nonce must be at least 32 hexadecimal digits");
}

void AppScheme::serve(const SchemeRequest& request, std::unique_ptr<Responder> responder) {
  auto answer = std::make_shared<Once>(std::move(responder));
  std::string_view path = request.path;
  // Query and fragment never choose between the host's addresses and the assets.
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty()) path = "/";
  // The reserved folder: only POSTs of the application's page reach the command queue or the
  // events. Nothing under it is ever answered with an asset.
  if (path.substr(0, kHostPrefix.size()) == kHostPrefix || path == kHostPrefix.substr(0, kHostPrefix.size() - 1)) {
    if (path == kInvokePath)
      serve_invocation(request, std::move(answer));
    else if (path == kEventsPath)
      serve_events(request, std::move(answer));
    else
      answer->refuse(404, "Not Found", "no such host address: " + std::string(path));
    return;
  }
  // Any path without a file answers the page, so a reload on one of the UI's own addresses
  // ("/settings") shows the UI.
  if (path == "/") path = "/index.html";
  std::optional<Asset> asset = assets_ ? assets_(path) : std::nullopt;
  if (!asset && assets_) asset = assets_("/index.html");
  if (!asset) {
    answer->refuse(500, "Internal Server Error", "the UI's asset table is broken: no index.html");
    return;
  }
  answer->respond(Response{200, "OK", std::move(asset->content_type), "no-cache", std::move(asset->body)});
}

// The page's message to a reserved address, after the checks every such request passes: a POST
// of the application's page, not larger than an invocation may be. nullopt when the request has
// been answered with a refusal.
std::optional<Json> AppScheme::page_message(const SchemeRequest& request, const std::shared_ptr<Once>& answer) {
  if (request.method != "POST") {
    answer->refuse(
        405, "Method Not Allowed",
        "invocation refused: method " + (request.method.empty() ? "(none)" : request.method) + " is not POST");
    return std::nullopt;
  }
  // Another window (a link opened in a plain view) shares the scheme but never the bridge. A frame
  // of another origin inside the main view is told apart by the nonce it cannot know, and, when
  // the engine names it, by its origin.
  if (!request.from_main_view || (request.origin && *request.origin != id::kOrigin)) {
    answer->refuse(403, "Forbidden", kNotFromPage);
    return std::nullopt;
  }
  const std::string too_large =
      "invocation too large: more than " + std::to_string(kMaxInvocationBytes) + " bytes of JSON; nothing was run";
  if (announced_too_large(request.content_length, kMaxInvocationBytes)) {
    answer->refuse(413, "Content Too Large", too_large);
    return std::nullopt;
  }
  std::optional<std::string> body = request.read_body ? request.read_body(kMaxInvocationBytes) : std::string();
  if (!body) {
    answer->refuse(413, "Content Too Large", too_large);
    return std::nullopt;
  }
  return Json::parse(*body, nullptr, false);
}

bool AppScheme::carries_nonce(const Json& message) const {
  return message.is_object() && message.contains("nonce") && message["nonce"] == nonce_;
}

void AppScheme::serve_invocation(const SchemeRequest& request, std::shared_ptr<Once> answer) {
  std::optional<Json> message = page_message(request, answer);
  if (!message) return;
  if (!message->is_object() || !message->contains("command") || !(*message)["command"].is_string()) {
    answer->refuse(400, "Bad Request", "invalid invocation: expected {command, args}");
    return;
  }
  if (!carries_nonce(*message)) {
    answer->refuse(403, "Forbidden", kNotFromPage);
    return;
  }
  Json args = message->contains("args") ? std::move((*message)["args"]) : Json::object();
  Reply reply{[answer](const Json& result) { answer->ok(result); },
              [answer](const std::string& why) { answer->refuse(400, "Bad Request", why); }};
  submit_((*message)["command"].get<std::string>(), std::move(args), std::move(reply));
}

void AppScheme::serve_events(const SchemeRequest& request, std::shared_ptr<Once> answer) {
  std::optional<Json> message = page_message(request, answer);
  if (!message) return;
  if (!carries_nonce(*message)) {
    answer->refuse(403, "Forbidden", kNotFromPage);
    return;
  }
  // A page asks again only once it has its answer: a request still waiting belongs to a page that
  // has gone (reloaded), and is let go.
  if (auto stale = std::exchange(waiting_, nullptr)) stale->ok(Json::array());
  if (!queued_.empty())
    answer_events(answer);
  else
    waiting_ = std::move(answer);
}

void AppScheme::answer_events(const std::shared_ptr<Once>& waiting) {
  Json events = std::exchange(queued_, Json::array());
  waiting->ok(events);
}

void AppScheme::emit(const std::string& name, Json detail) {
  if (queued_.size() >= kMaxQueuedEvents) queued_.erase(queued_.begin());
  queued_.push_back(Json{{"name", name}, {"detail", std::move(detail)}});
  if (auto waiting = std::exchange(waiting_, nullptr)) answer_events(waiting);
}

std::string AppScheme::bridge_script() const {
  const std::string origin(id::kOrigin);
  // The nonce lives only in this closure: a frame of another origin cannot read it, so it cannot
  // speak to the host even though it can send requests to the invocation address. What the page's
  // own scripts may replace later (fetch, JSON) is taken now, before any of them runs. Engines that
  // run document-start scripts in every frame (WebView2) reach the first line in child frames and
  // other origins too; it leaves them alone. The origin is compared as protocol and host, which
  // every engine reports alike for a custom scheme.
  return "(function(){\n"
         "  if (window !== window.top || location.protocol + '//' + location.host !== '" +
         origin +
         "') return;\n"
         "  if (window.__TARVO__ || typeof window.fetch !== 'function') return;\n"
         "  var post = window.fetch.bind(window), stringify = JSON.stringify, parse = JSON.parse;\n"
         "  var address = '" +
         origin + std::string(kInvokePath) + "', events = '" + origin + std::string(kEventsPath) +
         "';\n"
         "  var dispatch = window.dispatchEvent.bind(window), Custom = window.CustomEvent;\n"
         "  var nonce = '" +
         nonce_ +
         "';\n"
         "  function text(e) {\n"
         "    return typeof e === 'string' ? e : (e && typeof e === 'object' && 'message' in e) ? String(e.message) : "
         "String(e);\n"
         "  }\n"
         "  function invoke(command, args) {\n"
         "    var body;\n"
         "    try {\n"
         "      body = stringify({ command: String(command), args: args === undefined ? {} : args, nonce: nonce });\n"
         "    } catch (e) {\n"
         "      return Promise.reject(text(e));\n"
         "    }\n"
         "    return post(address, { method: 'POST', body: body, cache: 'no-store' }).then(function (r) {\n"
         "      return r.text().then(function (t) {\n"
         "        if (!r.ok) throw t;\n"
         "        return parse(t);\n"
         "      });\n"
         "    }).catch(function (e) { throw text(e); });\n"
         "  }\n"
         "  Object.defineProperty(window, '__TARVO__', { value: Object.freeze({ invoke: invoke }),\n"
         "    enumerable: false, configurable: false, writable: false });\n"
         // One request always waits for the host's next events; a refusal (not the application's
         // page) ends it, a lost connection is retried.
         "  function listen() {\n"
         "    post(events, { method: 'POST', body: stringify({ nonce: nonce }), cache: 'no-store' }).then(function (r) "
         "{\n"
         "      if (r.status >= 400 && r.status < 500) return;\n"
         "      if (!r.ok) throw r.status;\n"
         "      return r.text().then(function (t) {\n"
         "        parse(t).forEach(function (e) { dispatch(new Custom(e.name, { detail: e.detail })); });\n"
         "        listen();\n"
         "      });\n"
         "    }).catch(function () { setTimeout(listen, 1000); });\n"
         "  }\n"
         // Started once the page has loaded: a request still waiting must not hold its load back.
         "  if (document.readyState === 'complete') listen(); else window.addEventListener('load', listen, { once: "
         "true });\n"
         "})();\n";
}

}  // namespace tarvo::shell
