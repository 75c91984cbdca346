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

// The wall-clock moment the UI finished loading, once (bench/host/startup.sh reads it).
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool reported = false;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = true;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "[startup] load-finished %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

}  // namespace

void configure(WebKitSettings* settings) {
  // Support and the desktop suite read the page's console lines on standard output.
  if (switches().console) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

void watch(WebKitWebView* view) {
  if (switches().report_load) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void load_first_page(WebKitWebView* view, const char* ui_uri) {
  // The floor: this same host showing a one-line page, to compare the UI's start-up with.
  if (switches().floor_page)
    webkit_web_view_load_html(view, "<!doctype html><p>Tarvo</p>", ui_uri);
  else
    webkit_web_view_load_uri(view, ui_uri);
}

}  // namespace tarvo::shell::diagnostics
