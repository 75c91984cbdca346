// Between the WebView2 backend's files: the UI thread's message queue and the main window's page.
#pragma once

#include <functional>
#include <string>

#include "commands/dispatch.hpp"

namespace tarvo::shell::win {

// Runs `fn` on the UI thread (the one that called init) after `delay_ms`; callable from any
// thread. False when the UI thread's queue is gone (the function is then dropped).
bool post_to_ui(std::function<void()> fn, unsigned delay_ms = 0);

// Dispatches a CustomEvent named `name` with `detail` on the main window's page, through the
// page's waiting events request; false when there is no main view.
bool emit_to_page(const std::string& name, Json detail);

// Opens `url` with the system's handler when its scheme is on the allow-list; the reason otherwise.
std::optional<std::string> open_allowed_url(const std::string& url);

}  // namespace tarvo::shell::win
