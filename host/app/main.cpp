// Start-up of the desktop host, and the command-line entry `tarvo invoke`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "app/identity.hpp"
#include "commands/dispatch.hpp"
#include "shell/shell.hpp"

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
  // WebKitWebDriver starts the browser with --automation.
  c->options.automation = has_flag(argc, argv, "--automation");
  const char* comp = std::getenv("TARVO_COMPOSITING");
  c->options.compositing = comp && std::strcmp(comp, "1") == 0;
  return c;
}

int invoke_cli(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: tarvo invoke <command> ['<json arguments>']\n";
    return 1;
  }
  std::string name = argv[2];
  Json args = Json::object();
  if (argc == 4) {
    args = Json::parse(argv[3], nullptr, false);
    if (args.is_discarded()) {
      std::cerr << "invalid arguments for command " << name << ": not valid JSON\n";
      return 1;
    }
  }
  // Folder and file commands run without the toolkit; the platform loads it for the others
  // (the picker also needs a display).
  auto platform = tarvo::shell::make_lazy_platform(&argc, &argv);
  tarvo::Dispatcher dispatcher(*platform);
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

  // Returns when the last window closes.
  return tarvo::shell::run(*context->dispatcher, *context->platform, context->options);
}
