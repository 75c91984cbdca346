// The listening socket is bound exclusively: a second server on the same address fails to start
// instead of sharing it, which is how the desktop app and the run command tell that one runs.
#include <gtest/gtest.h>

#include "http/net.hpp"
#include "raw_socket.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {

int option(socket_t s, int name) {
  int value = 0;
  socklen_t len = sizeof(value);
  if (::getsockopt(s, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &len) != 0) return -1;
  return value;
}

TEST(Listen, ASecondServerOnTheSameAddressDoesNotStart) {
  TestServer first;
  Config c = first.config();
  c.listenPort = first.port();
  ServerApp second(c);
  EXPECT_LT(second.bind(), 0);
  EXPECT_EQ(first.get("/api/auth/me").status, 401) << "the first server still answers";
}

// What the bind above cannot show under Wine, which refuses the second bind whatever the
// options: on Windows SO_REUSEADDR would let it succeed, so the socket must ask for
// SO_EXCLUSIVEADDRUSE and never SO_REUSEADDR; on Linux, never SO_REUSEPORT.
TEST(Listen, TheListeningSocketAsksForAnExclusiveAddress) {
  const socket_t s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  http::net::bind_exclusively(s);
#ifdef _WIN32
  EXPECT_EQ(option(s, SO_EXCLUSIVEADDRUSE), 1);
  EXPECT_EQ(option(s, SO_REUSEADDR), 0);
#else
  EXPECT_EQ(option(s, SO_REUSEPORT), 0);
#endif
  close_socket(s);
}

}  // namespace
}  // namespace tarvo::test
