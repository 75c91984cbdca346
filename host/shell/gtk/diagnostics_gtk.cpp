#include "shell/gtk/diagnostics_gtk.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tarvo::shell::diagnostics {
namespace {

struct Switches {
  bool console = false;
  bool report_load = false;
  bool floor_page = false;
};

const Switches& switches() {
  static const Switches s = [] {
    Switches out;
    const char* console = std::getenv("TARVO_CONSOLE");
    out.console = console && std::strcmp(console, "1") == 0;
    out.report_load = std::getenv("TARVO_REPORT_LOAD") != nullptr;
    out.floor_page = out.report_load && std::getenv("TARVO_BENCH_FLOOR_PAGE") != nullptr;
    return out;
  }();
  return s;
}

void report_now(const char* what) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "[startup] %s %lld\n", what, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

// The wall-clock moment the UI finished loading, once (bench/host/startup.sh reads it).
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool reported = false;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = true;
  report_now("load-finished");
}

// The page marks its first screen once it has been painted; a script added only for the report
// passes the mark on as the document's title, which reaches the host without a script VM here
// (the host's window title is its own, so nothing shows).
constexpr const char* kPaintedTitle = "tarvo-bench:first-screen-painted";
constexpr const char* kPaintedReporter = R"js((() => {
  const name = 'tarvo:first-screen-painted';
  const report = () => { document.title = 'tarvo-bench:first-screen-painted'; };
  if (performance.getEntriesByName(name).length > 0) return report();
  new PerformanceObserver((list, observer) => {
    if (list.getEntriesByName(name).length === 0) return;
    observer.disconnect();
    report();
  }).observe({ type: 'mark' });
})();)js";

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  static bool reported = false;
  const char* title = webkit_web_view_get_title(view);
  if (reported || !title || std::strcmp(title, kPaintedTitle) != 0) return;
  reported = true;
  report_now("first-screen-painted");
}

// The floor page paints one line and marks it the way the UI marks its first screen: after the
// next animation frame, so the frame holding the content has gone out.
constexpr const char* kFloorPage =
    "<!doctype html><p>Tarvo</p><script>requestAnimationFrame(() => requestAnimationFrame(() => "
    "performance.mark('tarvo:first-screen-painted')));</script>";

}  // namespace

void configure(WebKitSettings* settings) {
  // Support and the desktop suite read the page's console lines on standard output.
  if (switches().console) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

void watch(WebKitWebView* view) {
  if (!switches().report_load) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), nullptr);
  const char* allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* reporter = webkit_user_script_new(kPaintedReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), reporter);
  webkit_user_script_unref(reporter);
}

void load_first_page(WebKitWebView* view, const char* ui_uri) {
  // The floor: this same host showing a one-line page, to compare the UI's start-up with.
  if (switches().floor_page)
    webkit_web_view_load_html(view, kFloorPage, ui_uri);
  else
    webkit_web_view_load_uri(view, ui_uri);
}

}  // namespace tarvo::shell::diagnostics
