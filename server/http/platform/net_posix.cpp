// The front's sockets on Linux: epoll, with an eventfd to wake the waiting thread.
#include "http/net.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::http::net {
namespace {

// Owns the epoll instance and the eventfd and closes both at its end; sockets passed to add() stay
// the caller's to close.
class EpollPoller final : public Poller {
 public:
  EpollPoller(int epoll, int wake) : epoll_(epoll), wake_(wake) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  }
  ~EpollPoller() override {
    ::close(epoll_);
    ::close(wake_);
  }
  void add(socket_t s) override {
    epoll_event ev{};
    // EPOLLRDHUP also reports a peer that closed only its sending side; epoll reports errors and
    // full hang-ups without being asked.
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = s;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, s, &ev);
  }
  void remove(socket_t s) override { ::epoll_ctl(epoll_, EPOLL_CTL_DEL, s, nullptr); }
  bool wait(std::vector<socket_t>& ready, int timeout_ms) override {
    // An error gives -1 and a timeout 0: either way the loop is skipped, `ready` keeps what it
    // held and the answer is false. With 300 sockets ready, at most 256 are reported now and the
    // others by a later wait.
    const int n = ::epoll_wait(epoll_, events_, kEvents, timeout_ms);
    bool woken = false;
    for (int i = 0; i < n; ++i) {
      if (events_[i].data.fd == wake_) {
        // One read resets the counter to zero, so three wake() calls before it count as one. Left
        // unread, the eventfd would end every later wait at once.
        std::uint64_t v;
        (void)!::read(wake_, &v, sizeof(v));
        woken = true;
      } else {
        ready.push_back(events_[i].data.fd);
      }
    }
    return woken;
  }
  void wake() override {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof(one));
  }

 private:
  static constexpr int kEvents = 256;
  int epoll_;
  int wake_;
  epoll_event events_[kEvents];
};

// Reads errno, so it must run straight after the failing call, before another call can change it.
Outcome outcome_of_error() {
  if (errno == EINTR) return Outcome::interrupted;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return Outcome::again;
  return Outcome::failed;
}

}  // namespace

std::unique_ptr<Poller> make_poller() {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Either one may fail alone, so the one that did open is closed before giving up.
  if (epoll < 0 || wake < 0) {
    if (epoll >= 0) ::close(epoll);
    if (wake >= 0) ::close(wake);
    return nullptr;
  }
  return std::make_unique<EpollPoller>(epoll, wake);
}

void bind_exclusively(socket_t s) {
  // Without SO_REUSEPORT (httplib's default) a second bind fails. SO_REUSEADDR only lets a
  // restart reuse a port whose old connections are in TIME_WAIT.
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void set_nonblocking(socket_t s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL, 0) | O_NONBLOCK); }

void set_no_delay(socket_t s) {
  int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

void close_socket(socket_t s) { ::close(s); }

void shutdown_write(socket_t s) { ::shutdown(s, SHUT_WR); }

Outcome send_some(socket_t s, const char* data, std::size_t size, std::size_t& n) {
  n = 0;
  // A short send is still `done`: with 10000 bytes given and 4000 taken, `n` is 4000 and the rest
  // is left to the caller.
  const auto w = ::send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (w < 0) return outcome_of_error();
  n = static_cast<std::size_t>(w);
  return Outcome::done;
}

Outcome recv_some(socket_t s, char* data, std::size_t size, std::size_t& n) {
  n = 0;
  // No MSG_DONTWAIT here: unless set_nonblocking() was called on the socket, this waits for input.
  const auto r = ::recv(s, data, size, 0);
  if (r < 0) return outcome_of_error();
  n = static_cast<std::size_t>(r);
  return Outcome::done;
}

bool wait_writable(socket_t s, int timeout_ms) {
  pollfd p{s, POLLOUT, 0};
  return ::poll(&p, 1, timeout_ms) > 0 && !(p.revents & (POLLERR | POLLHUP));
}

}  // namespace tarvo::http::net
