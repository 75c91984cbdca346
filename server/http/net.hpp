#pragma once
// What the connection front asks of the system's sockets, one side per system: epoll and an
// eventfd on Linux (http/platform/net_posix.cpp), WSAPoll and a loopback socket pair on Windows
// (http/platform/net_win32.cpp). Everything above it (limits, deadlines, parsing) is shared.
#include <cstddef>
#include <httplib.h>  // socket_t, INVALID_SOCKET
#include <memory>
#include <vector>

namespace tarvo::http::net {

// Waits on many sockets at once for input or a hang-up; another thread may wake it. add,
// remove and wait are called from one thread only.
class Poller {
 public:
  virtual ~Poller() = default;
  virtual void add(socket_t s) = 0;
  virtual void remove(socket_t s) = 0;
  // Waits at most `timeout_ms`; `ready` gets the sockets with something to read (or closed).
  // Answers true when wake() was called since the last wait.
  virtual bool wait(std::vector<socket_t>& ready, int timeout_ms) = 0;
  // Any thread.
  virtual void wake() = 0;
};

// nullptr when the system refuses one.
std::unique_ptr<Poller> make_poller();

// The options of the listening socket: an exclusive bind, so that a second server on the same
// address fails to start instead of sharing it (the desktop app tells a running server by this).
void bind_exclusively(socket_t s);

void set_nonblocking(socket_t s);
void set_no_delay(socket_t s);
void close_socket(socket_t s);
void shutdown_write(socket_t s);

enum class Outcome { done, again, interrupted, failed };
// Sends or receives what it can without blocking a non-blocking socket, and never raises
// SIGPIPE. `n` gets the bytes moved (0 from recv: the peer closed).
Outcome send_some(socket_t s, const char* data, std::size_t size, std::size_t& n);
Outcome recv_some(socket_t s, char* data, std::size_t size, std::size_t& n);
// True when the socket can take more within `timeout_ms` (false on a timeout or an error).
bool wait_writable(socket_t s, int timeout_ms);

}  // namespace tarvo::http::net
