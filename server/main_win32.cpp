// tarvo-server on Windows: the same start as main.cpp, with Windows' own ways of being told to
// stop (console control events: Ctrl+C, Ctrl+Break, the console closing, log-off, shut-down)
// and of reading its arguments (the wide command line, as UTF-8).
#include <windows.h>
// after windows.h
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <shellapi.h>
#include <string>
#include <thread>
#include <vector>

#include "app/config.hpp"
#include "backup_command.hpp"
#include "server_app.hpp"

namespace {

HANDLE g_stop_requested = nullptr;  // manual-reset event: stop now
HANDLE g_stopped = nullptr;         // set once the server has stopped
std::atomic<int> g_requests{0};
std::atomic<tarvo::ServerApp*> g_app{nullptr};

std::string utf8(const wchar_t* w) {
  const int wlen = static_cast<int>(std::wcslen(w));
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, wlen, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w, wlen, out.data(), n, nullptr, nullptr);
  return out;
}

// The first request stops the server; a second one, while it is still stopping, ends it.
BOOL WINAPI on_console_event(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (g_requests.fetch_add(1) > 0) std::_Exit(130);
      ::SetEvent(g_stop_requested);
      // For these three the system ends the process as soon as the handler returns: wait (a
      // little less than the 5 s it grants) for the database to be closed.
      if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(g_stopped, 4500);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; wargv && i < argc; ++i) args.push_back(utf8(wargv[i]));
  if (wargv) ::LocalFree(wargv);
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
  g_stop_requested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_stop_requested || !g_stopped || !::SetConsoleCtrlHandler(on_console_event, TRUE)) {
    std::cerr << "tarvo-server: cannot set up the stop requests (error " << ::GetLastError() << ")\n";
    return 1;
  }
  // Started by a desktop window: when the window ends in any way, the server stops as on Ctrl+C
  // rather than outliving it with the port and the database. (The window also starts it in a job
  // object that ends it with the window.)
  if (config.parentPid > 0) {
    HANDLE parent = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(config.parentPid));
    if (!parent) {
      std::cerr << "tarvo-server: --parent-pid " << config.parentPid << " is not a running process\n";
      return 1;
    }
    std::thread([parent] {
      ::WaitForSingleObject(parent, INFINITE);
      ::CloseHandle(parent);
      ::SetEvent(g_stop_requested);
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
    std::thread([] {
      ::WaitForSingleObject(g_stop_requested, INFINITE);
      if (auto* a = g_app.load()) a->stop();
    }).detach();

    std::cout << "[tarvo-server] database: " << app.store().database().describe() << "\n"
              << "[tarvo-server] mail: " << app.mail_description() << "\n";
    std::cout << "[tarvo-server] recovery mail is written to the outbox folder " << config.outboxDir << "\n";
    if (!config.uiDir.empty()) std::cout << "[tarvo-server] UI: " << config.uiDir << "\n";
    std::cout << "[tarvo-server] listening on http://"
              << (config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]" : config.listenHost)
              << ":" << port << " (API under /api)" << std::endl;
    app.backups().start_daily();
    app.run();
    app.backups().stop();
    g_app = nullptr;
    std::cout << "[tarvo-server] stopped" << std::endl;
    ::SetEvent(g_stopped);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tarvo-server: " << e.what() << "\n";
    return 1;
  }
}
