// tarvo-server: the Tarvo API server. See `tarvo-server --help` and docs/server.md.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/config.hpp"
#include "backup_command.hpp"
#include "server_app.hpp"

namespace {

std::mutex g_app_mutex;
tarvo::ServerApp* g_app = nullptr;  // under g_app_mutex, while it runs
std::atomic<bool> g_stop{false};

void set_app(tarvo::ServerApp* app) {
  std::lock_guard lock(g_app_mutex);
  g_app = app;
}

// Whether HOST:PORT can be bound now. Checked before the database is opened or created, so
// that a server that cannot listen leaves nothing behind; the real bind follows at once.
bool address_free(const std::string& host, int port) {
  if (port == 0) return true;
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
  const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  int yes = 1;
  // As the server binds: SO_REUSEADDR only, so a listener already there makes this fail.
  const bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                  ::bind(fd, found->ai_addr, found->ai_addrlen) == 0;
  if (fd >= 0) close(fd);
  freeaddrinfo(found);
  return ok;
}

int cannot_listen(const tarvo::Config& config) {
  std::cerr << "tarvo-server: cannot listen on " << config.listenHost << ":" << config.listenPort
            << " (address in use or not available)\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Ctrl+C and a service manager's (or the desktop window's) TERM stop the server cleanly at any
  // moment, start-up included: they are blocked before anything else happens and taken by
  // sigwait on one thread. Until the server runs they only mark the stop, which start-up
  // checks between its steps; once it runs they stop it (again until it has stopped, since a
  // stop asked in the instant before the loop starts would otherwise be missed).
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread([set] {
    int sig = 0;
    sigwait(&set, &sig);
    g_stop = true;
    // A second signal while stopping ends the process at once.
    std::thread([set] {
      int again = 0;
      sigwait(&set, &again);
      std::_Exit(128 + again);
    }).detach();
    for (;;) {
      {
        std::lock_guard lock(g_app_mutex);
        if (g_app) g_app->stop();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }).detach();

  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "backup" || args[0] == "restore"))
    return tarvo::backup_command(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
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
  if (!address_free(config.listenHost, config.listenPort)) return cannot_listen(config);
  const auto stopped_early = [] {
    std::cout << "[tarvo-server] stopped" << std::endl;
    return 0;
  };
  if (g_stop) return stopped_early();

  try {
    tarvo::ServerApp app(config);
    if (g_stop) return stopped_early();
    const int port = app.bind();
    if (port < 0) return cannot_listen(config);
    set_app(&app);
    struct Unset {
      ~Unset() { set_app(nullptr); }
    } unset;

    std::cout << "[tarvo-server] database: " << app.store().database().describe() << "\n"
              << "[tarvo-server] mail: " << app.mail_description() << "\n";
    if (config.smtp.url.empty())
      std::cout << "[tarvo-server] recovery mail is written to the outbox folder " << config.outboxDir << "\n";
    if (!config.uiDir.empty()) std::cout << "[tarvo-server] UI: " << config.uiDir << "\n";
    std::cout << "[tarvo-server] listening on http://"
              << (config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]" : config.listenHost)
              << ":" << port << " (API under /api)" << std::endl;
    app.backups().start_daily();
    if (!g_stop) app.run();
    app.backups().stop();
    std::cout << "[tarvo-server] stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tarvo-server: " << e.what() << "\n";
    return 1;
  }
}
