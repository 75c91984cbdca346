#pragma once
// The few socket calls the tests make themselves, the same on POSIX and Windows.
#include <chrono>
#include <cstdint>
#include <httplib.h>  // the system's socket headers and socket_t
#include <stdexcept>
#include <string>
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace tarvo::test {

// A blocking TCP connection to 127.0.0.1:port.
inline socket_t connect_loopback(int port) {
  const socket_t fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd == INVALID_SOCKET || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
    throw std::runtime_error("connect failed");
  return fd;
}

inline void close_socket(socket_t fd) {
#ifdef _WIN32
  ::closesocket(fd);
#else
  ::close(fd);
#endif
}

// Bytes sent, or a negative number on a failure (never SIGPIPE).
inline long send_some(socket_t fd, const char* data, std::size_t size) {
#ifdef _WIN32
  return ::send(fd, data, static_cast<int>(std::min<std::size_t>(size, 1u << 30)), 0);
#else
  return static_cast<long>(::send(fd, data, size, MSG_NOSIGNAL));
#endif
}

inline long recv_some(socket_t fd, char* data, std::size_t size) {
#ifdef _WIN32
  return ::recv(fd, data, static_cast<int>(size), 0);
#else
  return static_cast<long>(::recv(fd, data, size, 0));
#endif
}

// True when something (or the end) is there to read within `timeout`.
inline bool readable_within(socket_t fd, std::chrono::milliseconds timeout) {
#ifdef _WIN32
  WSAPOLLFD p{fd, POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, static_cast<int>(timeout.count())) > 0;
#else
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
#endif
}

}  // namespace tarvo::test
