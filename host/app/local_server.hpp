// The installed app works on its own: when the UI's API address is the local default and nothing
// answers there, the window starts tarvo-server (embedded SQLite in the per-user data folder)
// and stops it when the window closes or the host is told to end. A server someone else started
// is left alone.
#pragma once

#include <memory>
#include <string>

namespace tarvo {

// The API address the UI calls when built without one.
inline constexpr const char* kLocalApiBase = "http://127.0.0.1:8787/api";
inline constexpr const char* kLocalListen = "127.0.0.1:8787";

class LocalServer {
 public:
  // Starts the server when `api_base` is the local default and nothing listens at its address;
  // nullptr when nothing was started (someone answers, another address, no server program).
  // `exe_dir` is where the host runs from: the package installs tarvo-server beside it (on
  // Windows tarvo-server.exe, started from there by its full path and never from the search path).
  static std::unique_ptr<LocalServer> start_if_needed(const std::string& api_base, const std::string& exe_dir);

  // Stops the server: TERM, and KILL when it has not ended within 5 s. On Windows the server runs
  // in a job object that ends it (TerminateJobObject, and by the system when this process ends in
  // any way, killed included); SQLite's journal keeps every committed write.
  ~LocalServer();

  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

 private:
#ifdef _WIN32
  LocalServer(void* job, void* process) : job_(job), process_(process) {}
  void* job_;      // HANDLE of the job object holding the server
  void* process_;  // HANDLE of the server's process
#else
  explicit LocalServer(int pid) : pid_(pid) {}
  int pid_;
#endif
};

}  // namespace tarvo
