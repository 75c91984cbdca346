// The platform-neutral face of the desktop shell. Each platform implements it in its own
// backend folder (shell/gtk/ for Linux); nothing outside shell/ includes toolkit headers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "updater/http.hpp"

namespace tarvo::shell {

struct RunOptions {
  // Started by a WebDriver service: the web context allows automation and the main view is
  // created as controlled by it.
  bool automation = false;
  // Accelerated compositing costs memory and start-up time for a UI of forms and tables.
  bool compositing = false;
};

// In the executable these load the shell library beside it on first use (shell/loader.cpp) and
// forward to it; a library that cannot be loaded makes them throw std::runtime_error. Inside the
// library they are the toolkit's own (shell/gtk/).

// Loads the library now; the reason when it cannot be loaded. (Executable only.)
std::optional<std::string> load();

// A platform that loads the library and starts the toolkit only when first used, for commands
// run from the command line. (Executable only.)
std::unique_ptr<Platform> make_lazy_platform(int* argc, char*** argv);

// Initialises the toolkit; false when no display can be opened.
bool init(int* argc, char*** argv);

// The platform facilities commands use (file manager, URL opener, folder picker).
std::unique_ptr<Platform> make_platform();

// Creates the main window with its web view, loads the UI and runs the event loop until the last
// window closes. Returns the process exit code; 101 when the window or web view cannot be created.
int run(Dispatcher& dispatcher, Platform& platform, const RunOptions& options);

// Runs the event loop until `done` returns true (used by the command-line entry for commands that
// answer later, such as the folder picker).
void iterate_until(const std::function<bool()>& done);

// The updater's HTTPS transport (libcurl, in the library). Blocking; callable from any thread.
std::string http_fetch(const std::string& url, const updater::FetchOptions& options);

}  // namespace tarvo::shell
