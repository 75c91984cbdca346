// The window's local server on Windows: tarvo-server.exe beside tarvo.exe, started without a
// console window inside a job object that the system closes, ending the server, when this
// process ends in any way.
#include <winsock2.h>
#include <ws2tcpip.h>
// after winsock2.h
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app/local_server.hpp"
#include "platform/files.hpp"

namespace tarvo {
namespace {

constexpr unsigned short kPort = 8787;

// True when something accepts a connection on 127.0.0.1:8787 within `timeout_ms`: a server runs
// there. (A failed bind would not tell: it fails for other reasons too.)
bool answers(int timeout_ms) {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  u_long nonblocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonblocking);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ok = true;
  } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
    // WSAPoll does not report a refused connection on every Windows version: select does.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (::select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable)) {
      int err = 0;
      int len = sizeof err;
      ok = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
    }
  }
  ::closesocket(s);
  return ok;
}

std::wstring quoted(const std::wstring& program) { return L"\"" + program + L"\""; }

}  // namespace

std::unique_ptr<LocalServer> LocalServer::start_if_needed(const std::string& api_base, const std::string& exe_dir) {
  std::string base = api_base.empty() ? kLocalApiBase : api_base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base != kLocalApiBase) return nullptr;
  if (answers(300)) return nullptr;

  // Only beside the host, by its full path: never a tarvo-server.exe from the search path or the
  // current folder.
  std::wstring dir = platform::utf16_from_utf8(exe_dir);
  while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  const std::wstring program = dir + L"\\tarvo-server.exe";
  const DWORD attributes = ::GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "[server] no tarvo-server.exe in %s\n", exe_dir.c_str());
    return nullptr;
  }
  // A program path holds no quote (Windows refuses the character in names): plain quotes suffice.
  std::wstring command = quoted(program) + L" --listen " + platform::utf16_from_utf8(kLocalListen) + L" --parent-pid " +
                         std::to_wstring(::GetCurrentProcessId());

  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) {
    std::fprintf(stderr, "[server] cannot create a job object (error %lu)\n", ::GetLastError());
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    std::fprintf(stderr, "[server] cannot set up the job object (error %lu)\n", ::GetLastError());
    ::CloseHandle(job);
    return nullptr;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that not even its first instant runs outside it.
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, dir.c_str(), &si,
                        &pi)) {
    std::fprintf(stderr, "[server] cannot start tarvo-server.exe (error %lu)\n", ::GetLastError());
    ::CloseHandle(job);
    return nullptr;
  }
  if (!::AssignProcessToJobObject(job, pi.hProcess)) {
    std::fprintf(stderr, "[server] cannot put tarvo-server.exe in a job object (error %lu)\n", ::GetLastError());
    ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(job);
    return nullptr;
  }
  ::ResumeThread(pi.hThread);
  ::CloseHandle(pi.hThread);
  std::unique_ptr<LocalServer> server(new LocalServer(job, pi.hProcess));

  // The first screen calls the API at once: wait until the server listens (or gives up).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (answers(100)) {
      std::fprintf(stderr, "[server] started tarvo-server.exe on %s (pid %lu)\n", kLocalListen, pi.dwProcessId);
      return server;
    }
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      ::GetExitCodeProcess(pi.hProcess, &code);
      std::fprintf(stderr, "[server] tarvo-server.exe ended at start (code %lu)\n", code);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "[server] tarvo-server.exe does not answer on %s yet\n", kLocalListen);
  return server;
}

LocalServer::~LocalServer() {
  ::TerminateJobObject(job_, 0);
  ::WaitForSingleObject(process_, 5000);
  ::CloseHandle(process_);
  ::CloseHandle(job_);
}

}  // namespace tarvo
