// Start-up of the desktop host, and the command-line entry `tarvo invoke`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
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
#include "app/server_choice.hpp"
#include "app/update_backup.hpp"
#include "app/update_settings.hpp"
#include "updater/commands.hpp"
#include "updater/system.hpp"
#endif

namespace {

using tarvo::Json;

#ifndef TARVO_PORTABLE_CLI
// The API server of this run: the office server saved by the user, else this computer's, which
// the window starts (unless the environment says someone else runs it) and stops around an
// update's install, since the database must be copied with no server using it.
class ApiServer {
 public:
  ApiServer() : choice_(tarvo::load_server_choice(tarvo::server_choice_file())) {
    const char* local = std::getenv("TARVO_LOCAL_SERVER");
    starts_local_ = !choice_.office() && !(local && std::strcmp(local, "0") == 0);
    const std::string exe = tarvo::updater::sys::executable_path();
    exe_dir_ = exe.substr(0, exe.find_last_of("/\\"));
  }

  bool office() const { return choice_.office(); }
  std::string api_base() const {
    if (office()) return choice_.office_api_base;
    const std::string built = TARVO_API_BASE_URL;
    return built.empty() ? tarvo::kLocalApiBase : built;
  }

  void start() {
    std::lock_guard lock(mutex_);
    if (starts_local_ && !server_) server_ = tarvo::LocalServer::start_if_needed(api_base(), exe_dir_);
  }
  void stop() {
    std::lock_guard lock(mutex_);
    server_.reset();
  }

  // The copy of the local database before an install; nothing to copy with an office server.
  void backup_before_update() {
    if (office()) return;
    stop();
    try {
      tarvo::backup_before_update(tarvo::find_server_program(exe_dir_));
    } catch (...) {
      start();
      throw;
    }
  }

  tarvo::ServerCommandSettings command_settings() const {
    return {tarvo::server_choice_file(), api_base(), office(), &tarvo::shell::http_fetch};
  }

 private:
  tarvo::ServerChoice choice_;
  bool starts_local_ = false;
  std::string exe_dir_;
  std::mutex mutex_;
  std::unique_ptr<tarvo::LocalServer> server_;
};

tarvo::updater::Settings settings_with_backup(tarvo::updater::Settings s, const std::shared_ptr<ApiServer>& api) {
  s.before_install = [api] { api->backup_before_update(); };
  s.after_install = [api] { api->start(); };
  return s;
}
#endif

// What the window runs with: the platform facilities, the command table (which is also the
// capability set: an operation outside it is refused) and the options read from the environment.
struct Context {
  std::unique_ptr<tarvo::Platform> platform;
  std::unique_ptr<tarvo::Dispatcher> dispatcher;
  tarvo::shell::RunOptions options;
#ifndef TARVO_PORTABLE_CLI
  std::shared_ptr<ApiServer> api;
#endif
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
  c->api = std::make_shared<ApiServer>();
  tarvo::updater::register_commands(*c->dispatcher,
                                    std::make_shared<const tarvo::updater::Updater>(
                                        settings_with_backup(tarvo::update_settings(argc, argv), c->api)));
  tarvo::register_server_commands(*c->dispatcher, c->api->command_settings());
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
  // No window: nothing runs a server here, so an install's copy needs none stopped.
  auto api = std::make_shared<ApiServer>();
  tarvo::updater::register_commands(dispatcher, std::make_shared<const tarvo::updater::Updater>(
                                                    settings_with_backup(tarvo::update_settings(argc, argv), api)));
  tarvo::register_server_commands(dispatcher, api->command_settings());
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
  // With an office server chosen, none is started: the page asks the host for that address
  // before its first request.
  context->api->start();
  if (context->api->office())
    std::fprintf(stderr, "[server] using the office server %s\n", context->api->api_base().c_str());
#endif

  // Returns when the last window closes.
  int code = tarvo::shell::run(*context->dispatcher, *context->platform, context->options);
#ifndef TARVO_PORTABLE_CLI
  context->api->stop();
  // An installed update replaced the program: start the new one in this process, same arguments.
  if (auto exe = tarvo::updater::take_restart_request()) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string why = tarvo::updater::sys::replace_process(*exe, args);
    std::fprintf(stderr, "[updater] %s\n", why.c_str());
  }
#endif
  return code;
}
