#pragma once
// The connection front of the server. httplib's own loop gives each connection a worker thread
// for as long as it is open, so a few dozen clients that send slowly, or just stay idle, hold
// every worker. Here one thread waits on all connections (http/net.hpp), reads each request's head
// and body under limits and deadlines, and hands a worker only a complete request, which
// httplib then answers from memory. Pipelined requests are answered in order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/net.hpp"

namespace tarvo::http {

struct FrontLimits {
  std::size_t maxHeaders = 100;                       // header lines of one request
  std::size_t maxHeaderBytes = 32 * 1024;             // request line and headers together
  std::chrono::milliseconds headerTimeout{10'000};    // first byte to the end of the head
  std::chrono::milliseconds readTimeout{10'000};      // longest pause while a body arrives
  std::chrono::milliseconds bodyTimeout{60'000};      // whole body
  std::chrono::milliseconds keepAliveTimeout{5'000};  // idle between requests
  std::chrono::milliseconds writeTimeout{10'000};     // longest pause while an answer is sent
  std::size_t keepAliveMax = 1000;                    // requests on one connection
  std::size_t maxConnections = 4096;                  // beyond it the longest-waiting connection is closed
  std::size_t maxHeldBodyBytes = 64u << 20;           // bodies being received, all connections together
  unsigned threads = 64;                              // workers answering complete requests
};

// What the front knows of a request before reading its body.
struct RequestHead {
  std::string method;
  std::string target;
  std::string path;  // target before "?", percent-decoded
  std::size_t contentLength = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(std::string_view name) const;  // first value, or ""
};

// An answer given from the head alone; the connection is closed after it.
struct EarlyAnswer {
  int status = 400;
  std::string body;  // JSON
  std::vector<std::pair<std::string, std::string>> headers;
};

class FrontServer : public httplib::Server {
 public:
  FrontServer();
  ~FrontServer() override;
  void set_limits(const FrontLimits& limits);
  // Decides from the head alone; nullopt lets the request through to its body.
  void set_gate(std::function<std::optional<EarlyAnswer>(const RequestHead&)> gate);
  // Answers for the front's own refusals (malformed or oversized head, timeouts).
  void set_refusal(std::function<EarlyAnswer(int status, const RequestHead* head)> refusal);
  void widen_backlog();
  // Runs the front's threads around httplib's accept loop.
  bool serve();
  void stop_front();

 private:
  struct Conn;
  bool process_and_close_socket(socket_t sock) override;
  void reader_loop();
  void worker_loop();
  void on_readable(Conn& c);
  void advance(Conn& c);  // parses what has arrived, dispatches or refuses
  void refuse(Conn& c, const EarlyAnswer& a);
  void close_conn(socket_t fd);
  void arm(Conn& c);
  void serve_request(std::unique_ptr<Conn> c);
  void evict_one();
  void release(Conn& c);  // gives back the body budget the connection's request took

  FrontLimits limits_;
  std::function<std::optional<EarlyAnswer>(const RequestHead&)> gate_;
  std::function<EarlyAnswer(int, const RequestHead*)> refusal_;

  std::unique_ptr<net::Poller> poller_;  // woken for new or returning connections
  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::deque<socket_t> incoming_;                // accepted sockets
  std::deque<std::unique_ptr<Conn>> returning_;  // kept alive after an answer
  std::deque<std::unique_ptr<Conn>> work_;       // complete requests
  bool stopping_ = false;
  // Bytes of request bodies being received or answered: taken from the head (its
  // Content-Length, before a byte of the body is read), given back when the request is done.
  std::atomic<std::size_t> held_{0};
  std::unordered_map<socket_t, std::unique_ptr<Conn>> conns_;  // reader thread only
  std::thread reader_;
  std::vector<std::thread> workers_;
};

}  // namespace tarvo::http
