// The rules of the app:// scheme, without any toolkit: which request gets which answer (the UI's
// assets, the bridge's invocations and events, the refusals), the bridge script the page runs and
// the events kept for the page. Each window backend (shell/gtk/, later WebView2) only turns its
// engine's request into a SchemeRequest and writes the Response back.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dispatch.hpp"

namespace tarvo::shell {

// The page reaches the host with a POST of the invocation's JSON to an address of its own origin;
// the answer is the response. No script value ever crosses into the host.
inline constexpr std::string_view kHostPrefix = "/__host/";
inline constexpr std::string_view kInvokePath = "/__host/invoke";
// The host's events for the page (dropped files, update progress) answer the page's one waiting
// POST to this address, which the page sends again after each answer.
inline constexpr std::string_view kEventsPath = "/__host/events";
// Events kept while the page has no request waiting (it is loading, or handling the last answer);
// a page that never asks again does not make the host keep more than these.
inline constexpr std::size_t kMaxQueuedEvents = 64;
// The largest invocation is a whole file's content (write_file, write_month_file: at most 32 MiB).
// As JSON text it may double when every character needs a two-character escape (quotes,
// backslashes, line breaks), and the path and envelope come on top.
inline constexpr std::size_t kMaxInvocationBytes = 2 * 32 * 1024 * 1024 + 64 * 1024;

// One request of the scheme, as the backend's engine hands it over.
struct SchemeRequest {
  std::string method;                         // "GET", "POST"…; empty when the engine names none
  std::string path;                           // the URL's path, with query and fragment when the engine keeps them
  std::optional<std::string> origin;          // the Origin header, when sent
  std::optional<std::string> content_length;  // the Content-Length header as sent, when sent
  // The request came from the main window's view (the only one with the bridge).
  bool from_main_view = false;
  // Reads the body up to `limit` bytes; nullopt when it holds more. Called at most once.
  std::function<std::optional<std::string>(std::size_t limit)> read_body;
};

struct Response {
  int status = 200;
  std::string reason;
  std::string content_type;
  // Assets may be revalidated ("no-cache"); the host's answers are never kept ("no-store").
  std::string cache_control;
  std::string body;
  // Every header to send, Content-Type and Cache-Control included.
  std::vector<std::pair<std::string, std::string>> headers() const;
};

// Where a request's answer goes. Answered at most once: the scheme guarantees it, so a backend's
// responder may finish its engine's request without checking. The page may have gone by then
// (reloaded, window closed); finishing a request the engine has dropped must be harmless.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(Response response) = 0;
};

// The UI's file at exactly `path` ("/index.html"); nullopt when there is none (the compiled-in
// asset table in the shell library; a small table in the tests).
struct Asset {
  std::string body;
  std::string content_type;
};
using AssetSource = std::function<std::optional<Asset>(std::string_view path)>;

// Hands an invocation to the command queue (InvocationQueue::push); the reply may come later.
using Submit = std::function<void(std::string command, Json args, Reply reply)>;

class AppScheme {
 public:
  // `nonce`: the run's secret, written into the bridge script; hexadecimal, at least 32 digits
  // (std::invalid_argument otherwise, since it is placed in script text).
  AppScheme(std::string nonce, Submit submit, AssetSource assets);
  AppScheme(const AppScheme&) = delete;
  AppScheme& operator=(const AppScheme&) = delete;

  // Answers `request` through `responder`, now or later (an invocation answers when its command
  // completes, the events request when there are events).
  void serve(const SchemeRequest& request, std::unique_ptr<Responder> responder);

  // Queues an event for the page (the oldest one goes beyond kMaxQueuedEvents) and answers the
  // page's waiting events request, if any.
  void emit(const std::string& name, Json detail);

  // The script defined in the application's page at document start: window.__TARVO__.invoke and
  // the events loop. It acts only in the top frame of app://localhost.
  std::string bridge_script() const;

  const std::string& nonce() const { return nonce_; }
  std::size_t queued_events() const { return queued_.size(); }

 private:
  class Once;
  std::optional<Json> page_message(const SchemeRequest& request, const std::shared_ptr<Once>& answer);
  bool carries_nonce(const Json& message) const;
  void serve_invocation(const SchemeRequest& request, std::shared_ptr<Once> answer);
  void serve_events(const SchemeRequest& request, std::shared_ptr<Once> answer);
  void answer_events(const std::shared_ptr<Once>& waiting);

  std::string nonce_;
  Submit submit_;
  AssetSource assets_;
  std::shared_ptr<Once> waiting_;  // the page's request for the next events
  Json queued_ = Json::array();
};

}  // namespace tarvo::shell
