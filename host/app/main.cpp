// Start-up of the desktop host, and the command-line entry `tarvo invoke`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "commands/dispatch.hpp"
#include "common/identity.hpp"
#include "platform/files.hpp"
#include "shell/shell.hpp"
// The command-line build for Windows has the folder commands only: its updater (and the local
// server start) come with the window backend there.
#ifndef TARVO_PORTABLE_CLI
#include "app/local_server.hpp"
#include "app/update_settings.hpp"
#include "updater/commands.hpp"
#include "updater/system.hpp"
#endif

namespace {

using tarvo::Json;

// What the window runs with: the platform facilities, the command table (which is also the
// capability set: an operation outside it is refused) and the options read from the environment.
struct Context {
  std::unique_ptr<tarvo::Platform> platform;
  std::unique_ptr<tarvo::Dispatcher> dispatcher;
  tarvo::shell::RunOptions options;
};

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

// The platform facilities and the command table, with the options read from the environment.
// Built on the main thread: nothing here recurses deeply or needs a stack of its own.
std::unique_ptr<Context> build_context(int argc, char** argv) {
  auto c = std::make_unique<Context>();
  c->platform = tarvo::shell::make_platform();
  c->dispatcher = std::make_unique<tarvo::Dispatcher>(*c->platform);
#ifndef TARVO_PORTABLE_CLI
  tarvo::updater::register_commands(
      *c->dispatcher, std::make_shared<const tarvo::updater::Updater>(tarvo::update_settings(argc, argv)));
#endif
  // WebKitWebDriver starts the browser with --automation.
  c->options.automation = has_flag(argc, argv, "--automation");
  const char* comp = std::getenv("TARVO_COMPOSITING");
  c->options.compositing = comp && std::strcmp(comp, "1") == 0;
  return c;
}

#ifdef _WIN32
// tarvo.exe is a windowed program: started from a console without redirection it has no standard
// output, so the command line borrows the console it was started from.
void attach_parent_console() {
  if (GetStdHandle(STD_OUTPUT_HANDLE) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!std::freopen("CONOUT$", "w", stdout) || !std::freopen("CONOUT$", "w", stderr)) return;
  std::cout.clear();
  std::cerr.clear();
}
#endif

int invoke_cli(int argc, char** argv) {
#ifdef _WIN32
  attach_parent_console();
#endif
  // On Windows argv is in the ANSI code page: JSON with "São José" must be read from the wide
  // command line instead.
  const std::vector<std::string> words = tarvo::platform::utf8_arguments(argc, argv);
  if (words.size() < 3 || words.size() > 4) {
    std::cerr << "usage: tarvo invoke <command> ['<json arguments>']\n";
    return 1;
  }
  std::string name = words[2];
  Json args = Json::object();
  if (words.size() == 4) {
    args = Json::parse(words[3], nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "invalid arguments for command " << name << ": not valid JSON\n";
      return 1;
    }
  }
  // Folder and file commands run without the toolkit; the platform loads it for the others
  // (the picker also needs a display).
  auto platform = tarvo::shell::make_lazy_platform(&argc, &argv);
  tarvo::Dispatcher dispatcher(*platform);
#ifndef TARVO_PORTABLE_CLI
  tarvo::updater::register_commands(
      dispatcher, std::make_shared<const tarvo::updater::Updater>(tarvo::update_settings(argc, argv)));
#endif
  // Operations that answer from another thread need the event loop, started here on this thread.
  if (dispatcher.concurrent(name) && !dispatcher.refusal(name, args)) platform->post_to_main([] {});
  bool answered = false;
  int code = 1;
  dispatcher.invoke(name, args,
                    tarvo::Reply{[&](const Json& result) {
                                   std::cout << result.dump() << "\n";
                                   answered = true;
                                   code = 0;
                                 },
                                 [&](const std::string& text) {
                                   std::cerr << text << "\n";
                                   answered = true;
                                   code = 1;
                                 }});
  try {
    tarvo::shell::iterate_until([&] { return answered; });
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) return invoke_cli(argc, argv);
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0)) {
    std::cout << tarvo::identity::kProductName << " " << tarvo::identity::kVersion << "\n";
    return 0;
  }

  // The toolkit lives in a shared library loaded only for a window, so `tarvo invoke` of a
  // folder command starts without it.
  if (auto why = tarvo::shell::load()) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 101;
  }

  // The toolkit comes up before anything else touches it: the platform facilities below
  // (URL opener, folder picker) need an initialised toolkit, and a missing display is best
  // told before any work is done.
  if (!tarvo::shell::init(&argc, &argv)) {
    std::fprintf(stderr, "unable to open a display for the main window\n");
    return 101;
  }

  std::unique_ptr<Context> context;
  try {
    context = build_context(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to build the application context: %s\n", e.what());
    return 101;
  }

#ifndef TARVO_PORTABLE_CLI
  // The API server the UI calls, when it is the local one and nobody runs it; stopped on close.
  std::unique_ptr<tarvo::LocalServer> server;
  const char* local = std::getenv("TARVO_LOCAL_SERVER");
  if (!(local && std::strcmp(local, "0") == 0)) {
    std::string exe = tarvo::updater::sys::executable_path();
    server = tarvo::LocalServer::start_if_needed(TARVO_API_BASE_URL, exe.substr(0, exe.find_last_of("/\\")));
  }

#endif

  // Returns when the last window closes.
  int code = tarvo::shell::run(*context->dispatcher, *context->platform, context->options);
#ifndef TARVO_PORTABLE_CLI
  server.reset();
  // An installed update replaced the program: start the new one in this process, same arguments.
  if (auto exe = tarvo::updater::take_restart_request()) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string why = tarvo::updater::sys::replace_process(*exe, args);
    std::fprintf(stderr, "[updater] %s\n", why.c_str());
  }
#endif
  return code;
}
