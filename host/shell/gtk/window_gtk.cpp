// The main window on GTK 3 + WebKitGTK 4.1: the app:// scheme's requests handed to its portable
// rules (shell/app_scheme), navigation policy, dropped files and WebDriver automation.
#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <sodium.h>
#include <string>
#include <string_view>
#include <utility>
#include <webkit2/webkit2.h>

#include "commands/dropped_files.hpp"
#include "commands/invocation_queue.hpp"
#include "common/identity.hpp"
#include "shell/app_scheme.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/diagnostics_gtk.hpp"
#include "shell/gtk/page.hpp"
#include "shell/shell.hpp"

namespace tarvo::shell {
namespace {

namespace id = tarvo::identity;

struct Host {
  AppScheme* scheme = nullptr;  // the app:// rules of this run
  GtkWidget* main_window = nullptr;
  WebKitWebView* main_view = nullptr;
  int open_windows = 0;
};

Host g_host;

const std::string& origin_prefix() {
  static const std::string prefix = std::string(id::kOrigin) + "/";
  return prefix;
}

bool is_app_uri(const char* uri) { return uri && std::string(uri).rfind(origin_prefix(), 0) == 0; }

// ---- app:// scheme: the engine's requests handed to the portable rules (shell/app_scheme) ----

// Finishes one engine request; kept from its arrival until the rules answer it (a command that
// completes later, the page's events request).
class GtkResponder final : public Responder {
 public:
  explicit GtkResponder(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  GtkResponder(const GtkResponder&) = delete;
  GtkResponder& operator=(const GtkResponder&) = delete;
  ~GtkResponder() override { g_object_unref(request_); }

  void respond(Response r) override {
    auto* body = new std::string(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.reason.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers()) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request_, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

 private:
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

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  if (!g_host.scheme) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the window has closed");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  SchemeRequest r{method ? method : "",
                  path ? path : "/",
                  header(request, "Origin"),
                  header(request, "Content-Length"),
                  g_host.main_view && webkit_uri_scheme_request_get_web_view(request) == g_host.main_view,
                  [request](std::size_t limit) { return read_body(request, limit); }};
  g_host.scheme->serve(r, std::make_unique<GtkResponder>(request));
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

std::string random_nonce() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace

bool emit_to_page(const std::string& name, Json detail) {
  if (!g_host.main_view || !g_host.scheme) return false;
  // Not evaluate_javascript: running a script from here makes the engine start a script VM in this
  // process for its result, even when nobody asks for it.
  g_host.scheme->emit(name, std::move(detail));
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
  AppScheme scheme(
      random_nonce(),
      [&queue](std::string command, Json args, Reply reply) {
        queue.push(std::move(command), std::move(args), std::move(reply));
      },
      [](std::string_view path) -> std::optional<Asset> {
        auto served = assets::find_served(path);
        if (!served) return std::nullopt;
        return Asset{std::move(served->body), std::move(served->content_type)};
      });
  g_host.scheme = &scheme;
  // Requests that arrive after this run (the engine ending) are refused, not served by a gone scheme.
  struct Uninstall {
    ~Uninstall() { g_host.scheme = nullptr; }
  } uninstall;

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
  webkit_web_context_register_uri_scheme(context, id::kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, id::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, id::kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"app://localhost/*", nullptr};
  std::string script = scheme.bridge_script();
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
  diagnostics::configure(settings);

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
  diagnostics::watch(view);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_window_maximize(GTK_WINDOW(window));
  diagnostics::load_first_page(view, origin_prefix().c_str());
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
  g_object_unref(context);
  return 0;
}

}  // namespace tarvo::shell
