// tarvo-server: the Tarvo API server. See `tarvo-server --help` and docs/server.md.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "app/config.hpp"
#include "server_app.hpp"

namespace {
std::atomic<tarvo::ServerApp*> g_app{nullptr};
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = tarvo::parse_args(args, tarvo::process_environment());
  if (parsed.help) {
    std::cout << tarvo::help_text();
    return 0;
  }
  if (!parsed.config) {
    std::cerr << "tarvo-server: " << parsed.error << "\nTry tarvo-server --help\n";
    return 2;
  }
  const auto& config = *parsed.config;
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C and a service manager's TERM stop the server cleanly: they are taken by sigwait
  // on one thread, so block them before any other thread exists.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Started by a desktop window: when the window ends in any way, killed included, the server
  // stops as on TERM rather than outliving it with the port and the database. The end shows as
  // this process being handed to another parent.
  if (config.parentPid > 0) {
    const auto parent = static_cast<pid_t>(config.parentPid);
    if (getppid() != parent) {
      std::cerr << "tarvo-server: --parent-pid " << parent
                << " is not the process that started this server (it has ended, or the number is wrong)\n";
      return 1;
    }
    std::thread([parent] {
      while (getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      kill(getpid(), SIGTERM);
    }).detach();
  }

  try {
    tarvo::ServerApp app(config);
    const int port = app.bind();
    if (port < 0) {
      std::cerr << "tarvo-server: cannot listen on " << config.listenHost << ":" << config.listenPort
                << " (address in use or not available)\n";
      return 1;
    }
    g_app = &app;
    std::thread([set] {
      // The first signal stops the server; a second one, while it is still stopping, ends it.
      for (bool first = true;; first = false) {
        int sig = 0;
        sigwait(&set, &sig);
        if (!first) std::_Exit(128 + sig);
        if (auto* app = g_app.load()) app->stop();
      }
    }).detach();

    std::cout << "[tarvo-server] database: " << app.store().database().describe() << "\n"
              << "[tarvo-server] mail: " << app.mail_description() << "\n";
    if (config.smtp.url.empty())
      std::cout << "[tarvo-server] recovery mail is written to the outbox folder " << config.outboxDir << "\n";
    if (!config.uiDir.empty()) std::cout << "[tarvo-server] UI: " << config.uiDir << "\n";
    std::cout << "[tarvo-server] listening on http://"
              << (config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]" : config.listenHost)
              << ":" << port << " (API under /api)" << std::endl;
    app.run();
    g_app = nullptr;
    std::cout << "[tarvo-server] stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tarvo-server: " << e.what() << "\n";
    return 1;
  }
}
