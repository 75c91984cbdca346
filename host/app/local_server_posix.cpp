/*
 * Starts the local server as a child process and ties its life to a LocalServer object. A
 * connection probe on the loopback port runs first, and a child is spawned only when it finds no
 * listener; the same probe, repeated, then tells when the child is ready. From the spawn on, the
 * object owns the pid, so destroying it ends and reaps the child.
 */
#include "app/local_server.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvo {
namespace {

constexpr int kPort = 8787;

// True when something accepts a connection on 127.0.0.1:8787 within `timeout_ms`.
bool answers(int timeout_ms) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // Writable only means the attempt has finished; a refused connection also ends the wait, so
    // SO_ERROR decides.
    if (poll(&p, 1, timeout_ms) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  close(fd);
  return ok;
}

std::string find_server(const std::string& exe_dir) {
  // Beside the host (the package), then the build tree's layout, then PATH.
  for (const std::string& candidate : {exe_dir + "/tarvo-server", exe_dir + "/../server/tarvo-server"})
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  // With no slash in the name, posix_spawnp searches PATH; the candidates above contain one and
  // are run as given.
  return "tarvo-server";
}

}  // namespace

std::unique_ptr<LocalServer> LocalServer::start_if_needed(const std::string& api_base, const std::string& exe_dir) {
  std::string base = api_base.empty() ? kLocalApiBase : api_base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base != kLocalApiBase) return nullptr;
  if (answers(300)) return nullptr;

  std::string program = find_server(exe_dir);
  // The server stops by itself when this process ends without stopping it (killed, crashed).
  std::vector<std::string> args{program, "--listen", kLocalListen, "--parent-pid", std::to_string(getpid())};
  // These pointers refer into the strings of `args`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno.
  if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) {
    std::fprintf(stderr, "[server] cannot start %s: %s\n", program.c_str(), std::strerror(rc));
    return nullptr;
  }
  std::unique_ptr<LocalServer> server(new LocalServer(pid));
  // The first screen calls the API at once: wait until the server listens (or gives up).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (answers(100)) {
      std::fprintf(stderr, "[server] started %s on %s (pid %d)\n", program.c_str(), kLocalListen, pid);
      return server;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "[server] %s ended at start (status %d)\n", program.c_str(), status);
      // waitpid has already reaped the child, so its pid may be reused: -1 keeps the destructor
      // from signalling a stranger.
      server->pid_ = -1;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "[server] %s does not answer on %s yet\n", program.c_str(), kLocalListen);
  // A slow server is still handed over, so that the caller's object stops it later.
  return server;
}

LocalServer::~LocalServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 100 rounds of 50 ms make the 5 s of grace; ECHILD means there is no child left to wait for.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace tarvo
