// The front's sockets on Windows: WSAPoll over every connection, woken through a loopback TCP
// pair (Windows has no eventfd, and WSAPoll waits on sockets only).
#include "http/net.hpp"

#include <unordered_map>

namespace tarvo::http::net {
namespace {

// A connected pair on 127.0.0.1: bytes written to `writer` make `reader` readable.
bool loopback_pair(socket_t& reader, socket_t& writer) {
  reader = writer = INVALID_SOCKET;
  socket_t listener = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) return false;
  bind_exclusively(listener);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof(addr);
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && ::listen(listener, 1) == 0;
  if (ok) {
    writer = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    ok = writer != INVALID_SOCKET && ::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  if (ok) {
    // Only the connection just made may be taken: another local program could race for the port.
    sockaddr_in peer{}, mine{};
    int plen = sizeof(peer), mlen = sizeof(mine);
    reader = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &plen);
    ok = reader != INVALID_SOCKET && ::getsockname(writer, reinterpret_cast<sockaddr*>(&mine), &mlen) == 0 &&
         peer.sin_port == mine.sin_port && peer.sin_addr.s_addr == mine.sin_addr.s_addr;
  }
  ::closesocket(listener);
  if (!ok) {
    if (reader != INVALID_SOCKET) ::closesocket(reader);
    if (writer != INVALID_SOCKET) ::closesocket(writer);
    reader = writer = INVALID_SOCKET;
    return false;
  }
  set_nonblocking(reader);
  set_nonblocking(writer);
  set_no_delay(writer);
  return true;
}

class WsaPoller final : public Poller {
 public:
  WsaPoller(socket_t reader, socket_t writer) : reader_(reader), writer_(writer) {
    fds_.push_back(WSAPOLLFD{reader_, POLLRDNORM, 0});
  }
  ~WsaPoller() override {
    ::closesocket(reader_);
    ::closesocket(writer_);
  }
  void add(socket_t s) override {
    if (index_.count(s)) return;
    index_.emplace(s, fds_.size());
    fds_.push_back(WSAPOLLFD{s, POLLRDNORM, 0});
  }
  void remove(socket_t s) override {
    auto it = index_.find(s);
    if (it == index_.end()) return;
    const std::size_t i = it->second;
    index_.erase(it);
    if (i + 1 != fds_.size()) {
      fds_[i] = fds_.back();
      index_[fds_[i].fd] = i;
    }
    fds_.pop_back();
  }
  bool wait(std::vector<socket_t>& ready, int timeout_ms) override {
    for (auto& p : fds_) p.revents = 0;
    const int n = ::WSAPoll(fds_.data(), static_cast<ULONG>(fds_.size()), timeout_ms);
    if (n <= 0) return false;
    bool woken = false;
    for (const auto& p : fds_) {
      if (!p.revents) continue;
      if (p.fd == reader_) {
        char drain[256];
        while (::recv(reader_, drain, sizeof(drain), 0) > 0) {
        }
        woken = true;
      } else {
        // POLLHUP and POLLERR come without POLLRDNORM: the read tells the connection's end.
        ready.push_back(p.fd);
      }
    }
    return woken;
  }
  void wake() override {
    const char one = 1;
    // A full pipe already holds a wake-up; nothing is lost when this one is dropped.
    ::send(writer_, &one, 1, 0);
  }

 private:
  socket_t reader_, writer_;
  std::vector<WSAPOLLFD> fds_;  // [0] is the wake-up socket
  std::unordered_map<socket_t, std::size_t> index_;
};

Outcome outcome_of_error() {
  switch (::WSAGetLastError()) {
    case WSAEWOULDBLOCK: return Outcome::again;
    case WSAEINTR: return Outcome::interrupted;
    default: return Outcome::failed;
  }
}

int clamp_size(std::size_t size) { return size > (1u << 30) ? (1 << 30) : static_cast<int>(size); }

}  // namespace

std::unique_ptr<Poller> make_poller() {
  socket_t reader, writer;
  if (!loopback_pair(reader, writer)) return nullptr;
  return std::make_unique<WsaPoller>(reader, writer);
}

void bind_exclusively(socket_t s) {
  // Never SO_REUSEADDR on Windows: there it lets a second socket bind an address that one
  // already listens on. SO_EXCLUSIVEADDRUSE refuses that second bind, whatever its options.
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
}

void set_nonblocking(socket_t s) {
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
}

void set_no_delay(socket_t s) {
  int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
}

void close_socket(socket_t s) { ::closesocket(s); }

void shutdown_write(socket_t s) { ::shutdown(s, SD_SEND); }

Outcome send_some(socket_t s, const char* data, std::size_t size, std::size_t& n) {
  n = 0;
  const int w = ::send(s, data, clamp_size(size), 0);
  if (w == SOCKET_ERROR) return outcome_of_error();
  n = static_cast<std::size_t>(w);
  return Outcome::done;
}

Outcome recv_some(socket_t s, char* data, std::size_t size, std::size_t& n) {
  n = 0;
  const int r = ::recv(s, data, clamp_size(size), 0);
  if (r == SOCKET_ERROR) return outcome_of_error();
  n = static_cast<std::size_t>(r);
  return Outcome::done;
}

bool wait_writable(socket_t s, int timeout_ms) {
  WSAPOLLFD p{s, POLLWRNORM, 0};
  return ::WSAPoll(&p, 1, timeout_ms) > 0 && !(p.revents & (POLLERR | POLLHUP));
}

}  // namespace tarvo::http::net
