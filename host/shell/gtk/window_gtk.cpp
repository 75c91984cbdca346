// The main window on GTK 3 + WebKitGTK 4.1: the app:// scheme served from the asset table, the
// page's bridge over that same scheme, navigation policy and WebDriver automation.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <sodium.h>
#include <string>
#include <string_view>
#include <utility>
#include <webkit2/webkit2.h>

#include "app/identity.hpp"
#include "commands/dropped_files.hpp"
#include "commands/invocation_queue.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/page.hpp"
#include "shell/shell.hpp"

namespace tarvo::shell {
namespace {

namespace id = tarvo::identity;

struct Host {
  InvocationQueue* queue = nullptr;
  GtkWidget* main_window = nullptr;
  WebKitWebView* main_view = nullptr;
  std::string nonce;
  int open_windows = 0;
};

Host g_host;

const std::string& origin_prefix() {
  static const std::string prefix = std::string(id::kOrigin) + "/";
  return prefix;
}

bool is_app_uri(const char* uri) { return uri && std::string(uri).rfind(origin_prefix(), 0) == 0; }

// ---- bridge ---------------------------------------------------------------------------------

// The page reaches the host with a POST of the invocation's JSON to this address of its own
// origin; the answer is the response. No script value ever crosses into this process, so the host
// never starts a script engine of its own.
constexpr std::string_view kHostPrefix = "/__host/";
constexpr std::string_view kInvokePath = "/__host/invoke";
// The host's events for the page (dropped files, update progress) answer the page's one waiting
// POST to this address, which the page sends again after each answer.
constexpr std::string_view kEventsPath = "/__host/events";
// Events kept while the page has no request waiting (it is loading, or handling the last answer);
// a page that never asks again does not make the host keep more than these.
constexpr std::size_t kMaxQueuedEvents = 64;

// The largest invocation is a whole file's content (write_file, write_month_file: at most 32 MiB).
// As JSON text it may double when every character needs a two-character escape (quotes,
// backslashes, line breaks), and the path and envelope come on top.
constexpr std::size_t kMaxInvocationBytes = 2 * 32 * 1024 * 1024 + 64 * 1024;

const char* const kNotFromPage = "invocation refused: not from the application's page";

// Answers a request of the app:// scheme with `text` as its body. Assets may be revalidated
// ("no-cache"); the host's answers are never kept ("no-store").
void finish_request(WebKitURISchemeRequest* request, guint status, const char* reason, const char* content_type,
                    std::string text, const char* cache_control = "no-store") {
  auto* body = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_response_set_status(response, status, reason);
  // fetch() reads the type from the headers; without it an XHR/fetch sees no content type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", cache_control);
  if (status == 405) soup_message_headers_append(headers, "Allow", "POST");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void refuse_request(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& why) {
  finish_request(request, status, reason, "text/plain; charset=utf-8", why);
}

// A request kept from its arrival until the host answers it (the command completes, or events are
// there to hand over). The page may be gone by then (reloaded, window closed): finishing a request
// the engine has dropped is harmless, and a request is answered once whatever happens meanwhile.
class KeptRequest {
 public:
  explicit KeptRequest(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  KeptRequest(const KeptRequest&) = delete;
  KeptRequest& operator=(const KeptRequest&) = delete;
  ~KeptRequest() {
    if (request_) g_object_unref(request_);
  }

  void ok(const Json& result) {
    // A file name that is not UTF-8 must not end the host: such bytes become U+FFFD.
    answer(200, "OK", "application/json; charset=utf-8", result.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  void fail(const std::string& why) { answer(400, "Bad Request", "text/plain; charset=utf-8", why); }

 private:
  void answer(guint status, const char* reason, const char* content_type, std::string text) {
    if (!request_) return;
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    finish_request(request, status, reason, content_type, std::move(text));
    g_object_unref(request);
  }

  WebKitURISchemeRequest* request_;
};

// The request's body, read up to `limit` bytes; nullopt when it holds more.
std::optional<std::string> read_body(WebKitURISchemeRequest* request, std::size_t limit) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char chunk[64 * 1024];
  bool too_large = false;
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    if (body.size() + static_cast<std::size_t>(n) > limit) {
      too_large = true;
      break;
    }
    body.append(chunk, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  if (too_large) return std::nullopt;
  return body;
}

// The engine announces no length for a fetch body today; should it ever, a body that says it is
// too large is refused without reading any of it.
bool announced_too_large(WebKitURISchemeRequest* request, std::size_t limit) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return false;
  const char* length = soup_message_headers_get_one(headers, "Content-Length");
  if (!length) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long announced = std::strtoull(length, &end, 10);
  return errno == ERANGE || (end != length && announced > limit);
}

struct EventChannel {
  std::shared_ptr<KeptRequest> waiting;  // the page's request for the next events
  Json queued = Json::array();
};
EventChannel g_events;

void answer_events(const std::shared_ptr<KeptRequest>& waiting) {
  Json events = std::exchange(g_events.queued, Json::array());
  waiting->ok(events);
}

// The page's message to a reserved address, after the checks every such request passes: a POST
// of the application's page, not larger than an invocation may be. nullopt when the request has
// been answered with a refusal.
std::optional<Json> page_message(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0) {
    refuse_request(request, 405, "Method Not Allowed",
                   "invocation refused: method " + std::string(method ? method : "(none)") + " is not POST");
    return std::nullopt;
  }
  // Another window (a link opened in a plain view) shares the scheme but never the bridge. A frame
  // of another origin inside the main view is told apart by the nonce it cannot know, and, when
  // the engine names it, by its origin.
  if (!g_host.queue || !g_host.main_view || webkit_uri_scheme_request_get_web_view(request) != g_host.main_view) {
    refuse_request(request, 403, "Forbidden", kNotFromPage);
    return std::nullopt;
  }
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin && std::strcmp(origin, id::kOrigin) != 0) {
      refuse_request(request, 403, "Forbidden", kNotFromPage);
      return std::nullopt;
    }
  }
  const std::string too_large =
      "invocation too large: more than " + std::to_string(kMaxInvocationBytes) + " bytes of JSON; nothing was run";
  if (announced_too_large(request, kMaxInvocationBytes)) {
    refuse_request(request, 413, "Content Too Large", too_large);
    return std::nullopt;
  }
  std::optional<std::string> body = read_body(request, kMaxInvocationBytes);
  if (!body) {
    refuse_request(request, 413, "Content Too Large", too_large);
    return std::nullopt;
  }
  return Json::parse(*body, nullptr, false);
}

bool carries_nonce(const Json& message) {
  return message.is_object() && message.contains("nonce") && message["nonce"] == g_host.nonce;
}

void serve_invocation(WebKitURISchemeRequest* request) {
  std::optional<Json> message = page_message(request);
  if (!message) return;
  if (!message->is_object() || !message->contains("command") || !(*message)["command"].is_string()) {
    refuse_request(request, 400, "Bad Request", "invalid invocation: expected {command, args}");
    return;
  }
  if (!carries_nonce(*message)) {
    refuse_request(request, 403, "Forbidden", kNotFromPage);
    return;
  }
  Json args = message->contains("args") ? std::move((*message)["args"]) : Json::object();
  auto pending = std::make_shared<KeptRequest>(request);
  Reply reply{[pending](const Json& result) { pending->ok(result); },
              [pending](const std::string& why) { pending->fail(why); }};
  g_host.queue->push((*message)["command"].get<std::string>(), std::move(args), std::move(reply));
}

void serve_events(WebKitURISchemeRequest* request) {
  std::optional<Json> message = page_message(request);
  if (!message) return;
  if (!carries_nonce(*message)) {
    refuse_request(request, 403, "Forbidden", kNotFromPage);
    return;
  }
  // A page asks again only once it has its answer: a request still waiting belongs to a page that
  // has gone (reloaded), and is let go.
  if (auto stale = std::exchange(g_events.waiting, nullptr)) stale->ok(Json::array());
  auto waiting = std::make_shared<KeptRequest>(request);
  if (!g_events.queued.empty())
    answer_events(waiting);
  else
    g_events.waiting = std::move(waiting);
}

// A request for the reserved addresses: only POSTs of the application's page reach the command
// queue or the events. Nothing here is ever answered with an asset.
void serve_host_request(WebKitURISchemeRequest* request, std::string_view path) {
  if (path == kInvokePath)
    serve_invocation(request);
  else if (path == kEventsPath)
    serve_events(request);
  else
    refuse_request(request, 404, "Not Found", "no such host address: " + std::string(path));
}

std::string bridge_script(const std::string& nonce) {
  // The nonce lives only in this closure: a frame of another origin cannot read it, so it cannot
  // speak to the host even though it can send requests to the invocation address. What the page's
  // own scripts may replace later (fetch, JSON) is taken now, before any of them runs.
  return "(function(){\n"
         "  if (window.__TARVO__ || typeof window.fetch !== 'function') return;\n"
         "  var post = window.fetch.bind(window), stringify = JSON.stringify, parse = JSON.parse;\n"
         "  var address = '" +
         std::string(id::kOrigin) + std::string(kInvokePath) + "', events = '" + std::string(id::kOrigin) +
         std::string(kEventsPath) +
         "';\n"
         "  var dispatch = window.dispatchEvent.bind(window), Custom = window.CustomEvent;\n"
         "  var nonce = '" +
         nonce +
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

// ---- app:// scheme -------------------------------------------------------------------------

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path ? raw_path : "/";
  if (path.substr(0, kHostPrefix.size()) == kHostPrefix || path == kHostPrefix.substr(0, kHostPrefix.size() - 1)) {
    serve_host_request(request, path);
    return;
  }
  auto served = assets::serve(path);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset table is empty");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_request(request, 200, "OK", served->content_type.c_str(), std::move(served->body), "no-cache");
}

// ---- windows ----------------------------------------------------------------------------------

void on_window_destroy(GtkWidget* w, gpointer) {
  if (w == g_host.main_window) {
    g_host.main_window = nullptr;
    g_host.main_view = nullptr;
  }
  if (--g_host.open_windows == 0) gtk_main_quit();
}

GtkWidget* new_window(const char* title, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
  ++g_host.open_windows;
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  return window;
}

// A link the host's opener could not open: shown in a window of its own, with a web view that has
// no bridge (its own content manager), so the page it shows can never reach the host.
void open_in_plain_window(WebKitWebContext* context, const char* uri) {
  GtkWidget* window = new_window(uri, 1024, 720);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(window);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    std::string u = uri ? uri : "";
    if (u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0)
      open_in_plain_window(webkit_web_view_get_context(view), uri);
    return TRUE;
  }
  if (is_app_uri(uri) || (uri && std::string(uri) == "about:blank")) return FALSE;
  // The main view never leaves the application's origin: no other page may see the bridge.
  g_printerr("[navigation] blocked: %s\n", uri ? uri : "(null)");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return g_host.main_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, id::kProductName);
  webkit_application_info_set_version(info, TARVO_VERSION_MAJOR, TARVO_VERSION_MINOR, TARVO_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// ---- dropped files -----------------------------------------------------------------------------

// WebKitGTK gives the page File objects without content for dropped files, so the drop is caught
// here as well: the web view still handles it (drop-zone highlighting), and the host hands the page
// each file's name and bytes in a "tarvo:files-dropped" event.
struct DropState {
  GdkDragContext* context = nullptr;  // the drag the cached URIs belong to (not owned)
  std::vector<std::string> paths;
  bool dropped = false;
};
DropState g_drop;

void deliver_drop(WebKitWebView* view) {
  if (g_drop.paths.empty()) return;
  Json files = read_dropped_files(g_drop.paths);
  g_drop = DropState{};
  if (files.empty() || view != g_host.main_view) return;
  emit_to_page("tarvo:files-dropped", std::move(files));
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  if (g_drop.context != context) g_drop = DropState{context, {}, false};
  g_drop.paths.clear();
  for (gchar** u = uris; *u; ++u) {
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      g_drop.paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (g_drop.dropped) deliver_drop(WEBKIT_WEB_VIEW(widget));
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint, gpointer) {
  if (g_drop.context == context && !g_drop.paths.empty()) {
    deliver_drop(WEBKIT_WEB_VIEW(widget));
  } else {
    // The data arrives after the drop: deliver it from the data handler.
    g_drop = DropState{context, {}, true};
  }
  return FALSE;  // the web view goes on with its own handling
}

// For the start-up benchmark: the wall-clock moment the UI finished loading, once.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool reported = false;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = true;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "[startup] load-finished %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

std::string random_nonce() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace

bool emit_to_page(const std::string& name, Json detail) {
  if (!g_host.main_view) return false;
  // Not evaluate_javascript: running a script from here makes the engine start a script VM in this
  // process for its result, even when nobody asks for it.
  if (g_events.queued.size() >= kMaxQueuedEvents) g_events.queued.erase(g_events.queued.begin());
  g_events.queued.push_back(Json{{"name", name}, {"detail", std::move(detail)}});
  if (auto waiting = std::exchange(g_events.waiting, nullptr)) answer_events(waiting);
  return true;
}

int run(Dispatcher& dispatcher, Platform&, const RunOptions& options) {
  if (sodium_init() < 0) {
    std::fprintf(stderr, "failed to initialise the random source\n");
    return 101;
  }
  InvocationQueue queue(dispatcher, [](std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  });
  g_host.queue = &queue;
  g_host.nonce = random_nonce();

  // The web view's profile (local storage above all) lives in per-user folders named after the
  // identifier, so the session survives restarts and updates.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id::kIdentifier, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id::kIdentifier, nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context) {
    std::fprintf(stderr, "unable to create the web view context\n");
    return 101;
  }
  // One page, served from memory: no back-forward or large resource caches to keep.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, id::kScheme, serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, id::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, id::kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"app://localhost/*", nullptr};
  std::string script = bridge_script(g_host.nonce);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, options.compositing
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  // Support and the desktop suite read the page's console lines on standard output.
  if (const char* c = std::getenv("TARVO_CONSOLE"); c && std::strcmp(c, "1") == 0)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  GtkWidget* window = new_window(id::kWindowTitle, id::kWindowWidth, id::kWindowHeight);
  gtk_widget_set_name(window, id::kWindowLabel);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (!view) {
    std::fprintf(stderr, "unable to create the web view\n");
    return 101;
  }
  g_host.main_window = window;
  g_host.main_view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  if (std::getenv("TARVO_REPORT_LOAD")) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_window_maximize(GTK_WINDOW(window));
  // Benchmarks only (both variables set, as bench/host/startup.sh does): a one-line page instead
  // of the UI, so the UI's start-up can be compared with this same host's floor.
  if (std::getenv("TARVO_REPORT_LOAD") && std::getenv("TARVO_BENCH_FLOOR_PAGE"))
    webkit_web_view_load_html(view, "<!doctype html><p>Tarvo</p>", "app://localhost/");
  else
    webkit_web_view_load_uri(view, "app://localhost/");
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));

  // A session's end or `kill` ends the host with a signal: leave the loop as a closed window
  // does, so what the caller stops afterwards (the local server) does not outlive the host.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  gtk_main();
  g_host.queue = nullptr;
  g_events = EventChannel{};
  g_object_unref(context);
  return 0;
}

}  // namespace tarvo::shell
