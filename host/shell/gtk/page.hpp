// Between the GTK backend's files: the main window's page, for events the host hands it.
#pragma once

#include <string>

#include "commands/dispatch.hpp"

namespace tarvo::shell {

// Dispatches a CustomEvent named `name` with `detail` on the main view page's window, through the
// page's waiting events request; false when there is no main view.
bool emit_to_page(const std::string& name, Json detail);

}  // namespace tarvo::shell
