// Starts tarvo-server.exe through the window's own LocalServer, for scripts/test-windows.sh:
//   local-server-probe.exe DIR MODE
// DIR holds tarvo-server.exe. It prints "started" (or "not started"), then the status line that
// GET /api/auth/me answers on 127.0.0.1:8787, then ends as MODE says: "return" (normally, the
// LocalServer's destructor runs) or "terminate" (TerminateProcess on itself: no destructor, as
// when the window is killed or crashes). The script then checks that the server is gone.
#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/local_server.hpp"
#include "platform/files.hpp"

namespace {

std::string status_line() {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(8787);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const char request[] = "GET /api/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(s, request, static_cast<int>(sizeof request - 1), 0);
    char buf[512];
    int n;
    while (answer.find("\r\n") == std::string::npos && (n = ::recv(s, buf, sizeof buf, 0)) > 0) answer.append(buf, n);
  }
  ::closesocket(s);
  return answer.substr(0, answer.find("\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = tarvo::platform::utf8_arguments(argc, argv);
  if (args.size() != 3 || (args[2] != "return" && args[2] != "terminate")) {
    std::fprintf(stderr, "usage: local-server-probe DIR return|terminate\n");
    return 2;
  }
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  auto server = tarvo::LocalServer::start_if_needed("", args[1]);
  std::printf("%s\n", server ? "started" : "not started");
  std::printf("answer: %s\n", status_line().c_str());
  std::fflush(stdout);
  if (args[2] == "terminate") ::TerminateProcess(::GetCurrentProcess(), 3);
  return 0;
}
