// Between the GTK backend's files: the main window's page, for events the host hands it.
#pragma once

#include <string>

namespace tarvo::shell {

// Runs `script` in the main view's page; false when there is no main view.
bool run_in_page(const std::string& script);

}  // namespace tarvo::shell
