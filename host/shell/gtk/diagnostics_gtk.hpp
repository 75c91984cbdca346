// Switches for support and the benchmarks, read once from the environment and kept out of the
// window's start: the page's console lines on standard output (TARVO_CONSOLE=1), the moments the
// UI finished loading and painted its first screen on standard error (TARVO_REPORT_LOAD=1) and,
// for the start-up benchmark only,
// a one-line page in place of the UI (TARVO_BENCH_FLOOR_PAGE=1, honoured only with
// TARVO_REPORT_LOAD=1, so never in normal use).
#pragma once

#include <webkit2/webkit2.h>

namespace tarvo::shell::diagnostics {

// Applies the switches that are settings of the web view.
void configure(WebKitSettings* settings);

// Connects what watches the main view (the load-finished and first-screen reports).
void watch(WebKitWebView* view);

// Loads the main view's first page: the UI at `ui_uri`, or the benchmark's floor page.
void load_first_page(WebKitWebView* view, const char* ui_uri);

}  // namespace tarvo::shell::diagnostics
