/*
 * Passes connections between one reader thread and a pool of workers, so that a worker is busy
 * only with a request that has fully arrived. The accept loop queues each socket and wakes the
 * reader, which gathers bytes, parses the head, applies gate and limits, and either refuses or
 * hands the connection over. The worker lets httplib answer from memory, then queues the
 * connection back. Each connection has one owner at a time, so its fields need no lock; the queues
 * and stop flag share a mutex. Limits and callbacks are read unlocked, so they must be set before
 * serve().
 */
#include "http/front.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#ifndef _WIN32
#include <netdb.h>
#endif
#include <utility>

namespace tarvo::http {

using SteadyClock = std::chrono::steady_clock;

namespace {

// After an early answer the rest of the request is read and dropped for this long (and at
// most this much), so that the client, still sending, sees the answer instead of a reset
// connection, while a flood costs little.
constexpr std::chrono::milliseconds kDrainTime{2000};
constexpr std::size_t kDrainBytes = 1u << 20;
// Longest request target; httplib's own limit.
constexpr std::size_t kMaxTarget = 8192;

// ASCII header names compare without case. The casts matter because tolower is undefined for
// negative char values.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once, left to right: "%41" gives 4*16+1 = 65, "A", and "%2541" gives "%41", not "A". An
// incomplete or non-hex escape is copied unchanged, and "+" stays a plus.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

const char* reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// advance() maps the failures to 400, 414, 431 and 411 in this order.
enum class Parse { ok, bad, target_too_long, too_many_headers, length_required };

// The head without its final empty line.
Parse parse_head(std::string_view head, std::size_t max_headers, RequestHead& out) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const auto nl = head.find('\n');
    auto line = head.substr(0, nl);
    // Lines may end in "\r\n" or a bare "\n"; both give the same text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    head.remove_prefix(nl + 1);
  }
  if (lines.empty()) return Parse::bad;
  const auto request_line = lines.front();
  const auto sp1 = request_line.find(' ');
  const auto sp2 = request_line.rfind(' ');
  // Equal positions mean a single space, as in "GET /", so the version is missing.
  if (sp1 == std::string_view::npos || sp2 == sp1) return Parse::bad;
  out.method = std::string(request_line.substr(0, sp1));
  out.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
  const auto version = request_line.substr(sp2 + 1);
  if (out.method.empty() || !std::all_of(out.method.begin(), out.method.end(), token_char)) return Parse::bad;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Parse::bad;
  if (out.target.size() > kMaxTarget) return Parse::target_too_long;
  // The first and last spaces bound the target, so "GET /a b HTTP/1.1" yields "/a b" and is
  // refused here.
  if (out.target.empty() || out.target.find(' ') != std::string::npos) return Parse::bad;
  // Without a "?" find gives npos and substr takes the whole target. "/a%20b?x=1" gives the path
  // "/a b"; cutting before decoding keeps an encoded "%3F" inside the path.
  out.path = percent_decode(std::string_view(out.target).substr(0, out.target.find('?')));
  if (lines.size() - 1 > max_headers) return Parse::too_many_headers;

  std::optional<std::size_t> length;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto line = lines[i];
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Parse::bad;
    const auto name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), token_char)) return Parse::bad;  // also refuses folded lines
    const auto value = trim_ows(line.substr(colon + 1));
    if (iequals(name, "Content-Length")) {
      // Fifteen digits fit easily in unsigned long long, so stoull cannot throw. Signs, blanks and
      // lists such as "5, 5" fail the digit test.
      if (value.empty() || value.size() > 15 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return Parse::bad;
      const std::size_t n = std::stoull(std::string(value));
      // Repeated lengths are accepted only if they agree in value; two different ones would leave
      // the end of the body ambiguous.
      if (length && *length != n) return Parse::bad;
      length = n;
    } else if (iequals(name, "Transfer-Encoding")) {
      // Request bodies come with their length; an unframed one cannot be bounded before reading.
      return Parse::length_required;
    }
    out.headers.emplace_back(std::string(name), std::string(value));
  }
  // No Content-Length means no body, so whatever follows the head belongs to the next request.
  out.contentLength = length.value_or(0);
  return Parse::ok;
}

std::string format_answer(const EarlyAnswer& a, bool head_only) {
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
  out += "Content-Type: application/json; charset=utf-8\r\n";
  // For HEAD this still states the size of the body that is left out.
  out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [k, v] : a.headers) out += k + ": " + v + "\r\n";
  out += "\r\n";
  if (!head_only) out += a.body;
  return out;
}

// Sends all of `text` that the socket takes now; an answer that does not fit is cut short.
void send_now(socket_t fd, std::string_view text) {
  // Does not wait for a full socket, because the reader thread runs this and a wait here would
  // stall the other connections.
  std::size_t n = 0;
  while (!text.empty() && net::send_some(fd, text.data(), text.size(), n) == net::Outcome::done && n > 0)
    text.remove_prefix(n);
}

void address_of(socket_t fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // On failure ip and port keep the values the caller gave them.
  if (r != 0) return;
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  // The numeric flags avoid a DNS lookup, which could block the worker.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof(host), serv, sizeof(serv),
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

// One complete request, read from memory; the answer goes to the socket.
class BufferedStream final : public httplib::Stream {
 public:
  // `in` is a view of the connection's buffer, so the buffer must not change while the stream
  // exists. It ends with the current request, which keeps httplib from reading into a pipelined
  // one.
  BufferedStream(socket_t fd, std::string_view in, std::chrono::milliseconds write_timeout)
      : fd_(fd), in_(in), timeout_(static_cast<int>(write_timeout.count())) {}
  bool is_readable() const override { return pos_ < in_.size(); }
  bool is_writable() const override { return net::wait_writable(fd_, timeout_); }
  ssize_t read(char* ptr, size_t size) override {
    // At the end this copies nothing and returns 0, which httplib sees as the end of the stream.
    const auto n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  // Returns either the full size or -1, never a partial count. The timeout applies to each wait
  // for room, not to the whole answer.
  ssize_t write(const char* ptr, size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      std::size_t w = 0;
      const auto outcome = net::send_some(fd_, ptr + done, size - done, w);
      if (outcome == net::Outcome::done && w > 0) {
        done += w;
      } else if (outcome == net::Outcome::interrupted) {
        continue;
      } else if (outcome == net::Outcome::again) {
        if (!is_writable()) return -1;  // the client stopped reading
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  socket_t fd_;
  std::string_view in_;
  std::size_t pos_ = 0;
  int timeout_;
};

// httplib's accept loop hands each socket to its task queue; the front takes it at once.
class InlineQueue final : public httplib::TaskQueue {
 public:
  // Runs on the accepting thread, which is short work here: process_and_close_socket only queues
  // the socket.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

std::string RequestHead::header(std::string_view name) const {
  // A missing header and an empty one both give "", and repeated headers yield the first.
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

// Owned in turn by conns_, work_, a worker and returning_. Moving the unique_ptr moves the right
// to touch the fields.
struct FrontServer::Conn {
  // A request goes idle, head, body and then to a worker; draining follows a refusal and ends in
  // closing.
  enum class State { idle, head, body, draining };
  socket_t fd = INVALID_SOCKET;
  std::string buf;
  std::size_t scanned = 0;  // the search for the head's end resumes here
  std::size_t need = 0;     // head and body bytes of the current request
  State state = State::idle;
  // `since` marks the start of the current phase and `progress` the last bytes received, so a slow
  // but steady sender is bounded by the first and a stalled one by the second.
  SteadyClock::time_point since, progress;
  std::size_t served = 0;
  bool fresh = true;  // no request answered yet
  bool eof = false;   // the client will send nothing more
  bool head_only = false;
  std::size_t drained = 0;
  std::size_t held = 0;  // body budget taken by the current request
};

FrontServer::FrontServer() {
  new_task_queue = [] { return new InlineQueue; };
}

FrontServer::~FrontServer() {
  stop_front();
  if (reader_.joinable()) reader_.join();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
}

void FrontServer::set_limits(const FrontLimits& limits) {
  limits_ = limits;
  // httplib writes these into its Keep-Alive header.
  set_keep_alive_max_count(limits.keepAliveMax);
  // httplib counts whole seconds: 5000 ms gives 5, and 500 ms would give 0, so it is raised to 1.
  set_keep_alive_timeout(std::max<time_t>(1, limits.keepAliveTimeout.count() / 1000));
}

void FrontServer::set_gate(std::function<std::optional<EarlyAnswer>(const RequestHead&)> gate) {
  gate_ = std::move(gate);
}

// Called without an emptiness test, unlike the gate, so it must be set before serve().
void FrontServer::set_refusal(std::function<EarlyAnswer(int, const RequestHead*)> refusal) {
  refusal_ = std::move(refusal);
}

void FrontServer::widen_backlog() {
  // Calling listen() again on a listening socket sets its backlog.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool FrontServer::serve() {
  // Created before any thread starts, since the reader and the accept loop both use it without a
  // check.
  poller_ = net::make_poller();
  if (!poller_) return false;
  reader_ = std::thread([this] { reader_loop(); });
  for (unsigned i = 0; i < std::max(1u, limits_.threads); ++i) workers_.emplace_back([this] { worker_loop(); });
  const bool ok = listen_after_bind();
  // Once accepting ends, the threads must be told to stop before they are joined, or the joins
  // would wait forever.
  stop_front();
  reader_.join();
  for (auto& w : workers_) w.join();
  workers_.clear();
  return ok;
}

void FrontServer::stop_front() {
  {
    // Setting the flag under the mutex keeps a worker from missing the notification between
    // testing its condition and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  if (poller_) poller_->wake();
}

bool FrontServer::process_and_close_socket(socket_t sock) {
  {
    std::lock_guard lock(mutex_);
    // Testing the flag and queueing under one lock ensures that a socket is either queued or
    // closed just below.
    if (!stopping_) {
      incoming_.push_back(sock);
      sock = INVALID_SOCKET;
    }
  }
  if (sock != INVALID_SOCKET) {
    net::close_socket(sock);
    return false;
  }
  poller_->wake();
  return true;
}

void FrontServer::arm(Conn& c) { poller_->add(c.fd); }

void FrontServer::release(Conn& c) {
  // The exchange leaves held at 0, so a second call, such as a close after a refusal, gives
  // nothing back twice.
  if (c.held) held_.fetch_sub(std::exchange(c.held, 0));
}

void FrontServer::close_conn(socket_t fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  release(*it->second);
  // Leaves the poller before closing: once closed, the number may be given to a newly accepted
  // socket.
  poller_->remove(fd);
  net::close_socket(fd);
  conns_.erase(it);
}

void FrontServer::evict_one() {
  // The connection that has waited longest for its client's next byte gives way.
  Conn* oldest = nullptr;
  // Connections being answered are not in conns_, so they can be neither counted nor evicted here.
  for (auto& [fd, c] : conns_)
    if (!oldest || c->progress < oldest->progress) oldest = c.get();
  if (oldest) close_conn(oldest->fd);
}

void FrontServer::reader_loop() {
  std::vector<socket_t> ready;
  auto next_sweep = SteadyClock::now();
  for (;;) {
    ready.clear();
    const bool woken = poller_->wait(ready, 100);
    bool stop = false;
    if (woken) {
      std::deque<socket_t> incoming;
      std::deque<std::unique_ptr<Conn>> returning;
      {
        // Swapping keeps the lock short; the sockets are set up after it is released.
        std::lock_guard lock(mutex_);
        incoming.swap(incoming_);
        returning.swap(returning_);
        stop = stopping_;
      }
      const auto now = SteadyClock::now();
      for (socket_t s : incoming) {
        net::set_nonblocking(s);
        net::set_no_delay(s);
        if (conns_.size() >= limits_.maxConnections) evict_one();
        auto c = std::make_unique<Conn>();
        c->fd = s;
        c->since = c->progress = now;
        arm(*c);
        conns_.emplace(s, std::move(c));
      }
      for (auto& c : returning) {
        c->since = c->progress = now;
        Conn& ref = *c;
        arm(ref);
        conns_.emplace(ref.fd, std::move(c));
        // Bytes already in the buffer raise no new readable event, so without this call a buffered
        // request would wait for more input.
        advance(ref);  // a pipelined request may be here already
      }
    }
    for (socket_t fd : ready) {
      // Looked up again because eviction or an earlier step in this pass may have closed the
      // connection.
      auto it = conns_.find(fd);
      if (it != conns_.end()) on_readable(*it->second);
    }
    if (stop) break;

    const auto now = SteadyClock::now();
    if (now < next_sweep) continue;
    next_sweep = now + std::chrono::milliseconds(100);
    // Collected first and closed afterwards, as closing erases from conns_ and would break the
    // loop over it.
    std::vector<socket_t> expired_idle, expired_request, drained;
    for (auto& [fd, c] : conns_) {
      switch (c->state) {
        case Conn::State::idle:
          // With the default limits a new connection has 10 s to send its first byte, but one
          // already served has 5 s.
          if (now - c->since > (c->fresh ? limits_.headerTimeout : limits_.keepAliveTimeout))
            expired_idle.push_back(fd);
          break;
        case Conn::State::head:
          if (now - c->since > limits_.headerTimeout) expired_request.push_back(fd);
          break;
        case Conn::State::body:
          // By default a body fails after a 10 s pause or 60 s in total, whichever comes first.
          if (now - c->progress > limits_.readTimeout || now - c->since > limits_.bodyTimeout)
            expired_request.push_back(fd);
          break;
        case Conn::State::draining:
          if (now - c->since > kDrainTime) drained.push_back(fd);
          break;
      }
    }
    for (socket_t fd : expired_idle) close_conn(fd);
    for (socket_t fd : drained) close_conn(fd);
    for (socket_t fd : expired_request) {
      auto it = conns_.find(fd);
      if (it != conns_.end()) refuse(*it->second, refusal_(408, nullptr));
    }
  }
  for (auto& [fd, c] : conns_) {
    release(*c);
    net::close_socket(fd);
  }
  conns_.clear();
  // Sockets queued after the last swap are closed here. work_ is left alone, since the workers
  // still answer what it holds.
  std::lock_guard lock(mutex_);
  for (socket_t s : incoming_) net::close_socket(s);
  incoming_.clear();
  for (auto& c : returning_) net::close_socket(c->fd);
  returning_.clear();
}

void FrontServer::on_readable(Conn& c) {
  char chunk[16 * 1024];
  const socket_t fd = c.fd;
  for (;;) {
    // Never more than the current request (and the head of a pipelined one) is held.
    const bool draining = c.state == Conn::State::draining;
    // The extra byte lets a head pass the limit so that advance() can refuse it; stopping exactly
    // at the limit would leave it waiting. The cap is tested before each read, so one chunk may
    // overshoot it.
    const std::size_t cap = c.state == Conn::State::body ? c.need + limits_.maxHeaderBytes : limits_.maxHeaderBytes + 1;
    if (!draining && c.buf.size() >= cap) break;
    std::size_t r = 0;
    const auto outcome = net::recv_some(fd, chunk, sizeof(chunk), r);
    if (outcome == net::Outcome::done && r > 0) {
      c.progress = SteadyClock::now();
      if (!draining) {
        c.buf.append(chunk, r);
      } else if ((c.drained += r) > kDrainBytes) {
        // Treated as the end of input, which closes the connection below.
        c.eof = true;
        break;
      }
      continue;
    }
    if (outcome == net::Outcome::interrupted) continue;
    if (outcome == net::Outcome::again) break;
    c.eof = true;  // closed, half-closed or failed
    break;
  }
  if (c.state == Conn::State::draining) {
    if (c.eof) close_conn(fd);
    return;
  }
  advance(c);
  // advance() may have handed the connection to a worker; look it up again.
  auto it = conns_.find(fd);
  // The map and pointer are tested before c is read, because it may already belong to a worker or
  // be destroyed. A client that closed with its request incomplete gets no answer.
  if (it != conns_.end() && it->second.get() == &c && c.eof && c.state != Conn::State::draining) close_conn(fd);
}

// The states follow one another within a single call, so a request that arrived whole goes from
// idle to a worker at once. Any refusal must be followed by a return, as refuse() may destroy c.
void FrontServer::advance(Conn& c) {
  if (c.state == Conn::State::idle) {
    // Blank lines before a request line are allowed.
    std::size_t skip = 0;
    while (skip < c.buf.size() && (c.buf[skip] == '\r' || c.buf[skip] == '\n')) ++skip;
    if (skip) c.buf.erase(0, skip);
    // Blank lines alone leave the state idle, so they do not restart its timer.
    if (c.buf.empty()) return;
    c.state = Conn::State::head;
    c.since = SteadyClock::now();
    c.scanned = 0;
  }
  if (c.state == Conn::State::head) {
    std::size_t end = std::string::npos, head_len = 0;
    for (std::size_t i = c.scanned; i < c.buf.size(); ++i) {
      if (c.buf[i] != '\n') continue;
      // Finds the newline that ends the last header line. In "GET / HTTP/1.1\r\nHost: a\r\n\r\n"
      // it is at 24, giving head_len 25 and end 27.
      if (i + 1 < c.buf.size() && c.buf[i + 1] == '\n') {
        end = i + 2;
        head_len = i + 1;
        break;
      }
      if (i + 2 < c.buf.size() && c.buf[i + 1] == '\r' && c.buf[i + 2] == '\n') {
        end = i + 3;
        head_len = i + 1;
        break;
      }
    }
    if (end == std::string::npos) {
      // Only the last two bytes can be a newline whose followers have not arrived. A 40-byte
      // buffer ending in "\n\r" resumes at 38, so a slow head is not searched from its start each
      // time.
      c.scanned = c.buf.size() >= 2 ? c.buf.size() - 2 : 0;
      if (c.buf.size() > limits_.maxHeaderBytes) refuse(c, refusal_(431, nullptr));
      return;
    }
    // A complete head can also be too long when its last part arrives in one read.
    if (end > limits_.maxHeaderBytes) return refuse(c, refusal_(431, nullptr));
    RequestHead head;
    switch (parse_head(std::string_view(c.buf).substr(0, head_len), limits_.maxHeaders, head)) {
      case Parse::ok: break;
      case Parse::bad: return refuse(c, refusal_(400, nullptr));
      case Parse::target_too_long: return refuse(c, refusal_(414, &head));
      case Parse::too_many_headers: return refuse(c, refusal_(431, &head));
      case Parse::length_required: return refuse(c, refusal_(411, &head));
    }
    c.head_only = head.method == "HEAD";
    if (gate_)
      if (auto early = gate_(head)) return refuse(c, *early);
    if (iequals(head.header("Expect"), "100-continue")) {
      // The client waits for this before sending the body; httplib must not send it again.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      if (head.contentLength > 0) send_now(c.fd, kContinue);
      std::size_t pos = 0;
      while (pos < end) {
        const auto nl = c.buf.find('\n', pos);
        if (nl == std::string::npos || nl >= end) break;
        if (nl - pos >= 7 && iequals(std::string_view(c.buf).substr(pos, 7), "Expect:")) {
          c.buf.erase(pos, nl + 1 - pos);
          // Removing the line shifts the rest, so the head's end moves back by the same number of
          // bytes and need stays right.
          end -= nl + 1 - pos;
          break;
        }
        pos = nl + 1;
      }
    }
    // Memory for bodies is shared: when what the connections are sending adds up to the budget,
    // a new body is refused from its head (503, try again shortly) instead of being read.
    if (head.contentLength > 0) {
      // Checking and then adding is not a race: only the reader adds, while workers only subtract.
      // With 60 MiB held of 64, a 5 MiB body is refused.
      if (held_.load() + head.contentLength > limits_.maxHeldBodyBytes) return refuse(c, refusal_(503, &head));
      held_.fetch_add(head.contentLength);
      c.held = head.contentLength;
    }
    // A 27-byte head with a 10-byte body needs 37 bytes. Without a body this equals end, so the
    // test below succeeds at once.
    c.need = end + head.contentLength;
    // The body lands in one allocation of its size, not in a string doubling as it grows.
    c.buf.reserve(c.need + limits_.maxHeaderBytes);
    c.state = Conn::State::body;
    c.since = c.progress = SteadyClock::now();
  }
  if (c.state == Conn::State::body && c.buf.size() >= c.need) {
    const socket_t fd = c.fd;
    // Unregistered before the handover, so the reader gets no events for a socket that a worker is
    // using.
    poller_->remove(fd);
    auto node = conns_.extract(fd);
    {
      std::lock_guard lock(mutex_);
      // After this push a worker may already have freed the connection, so c must not be touched
      // again.
      work_.push_back(std::move(node.mapped()));
    }
    work_cv_.notify_one();
  }
}

void FrontServer::refuse(Conn& c, const EarlyAnswer& a) {
  // The body will not be kept, so its share of the budget is freed before the drain begins.
  release(c);
  const auto text = format_answer(a, c.head_only);
  send_now(c.fd, text);
  // Closing only the sending side tells the client that the answer is complete while its remaining
  // bytes can still be read and dropped.
  net::shutdown_write(c.fd);
  c.state = Conn::State::draining;
  c.since = SteadyClock::now();
  c.buf.clear();
  c.buf.shrink_to_fit();
  if (c.eof) close_conn(c.fd);
}

void FrontServer::worker_loop() {
  for (;;) {
    std::unique_ptr<Conn> c;
    {
      std::unique_lock lock(mutex_);
      work_cv_.wait(lock, [&] { return stopping_ || !work_.empty(); });
      // Empty work here means stopping; requests queued before the stop are still answered.
      if (work_.empty()) return;
      c = std::move(work_.front());
      work_.pop_front();
    }
    serve_request(std::move(c));
  }
}

void FrontServer::serve_request(std::unique_ptr<Conn> c) {
  bool stopping;
  {
    std::lock_guard lock(mutex_);
    stopping = stopping_;
  }
  // served grows only when the first two tests fail. With keepAliveMax 1000, the thousandth
  // request is the last, and httplib is told so it can announce the close.
  const bool last = c->eof || stopping || ++c->served >= limits_.keepAliveMax;
  bool closed = false;
  bool ok = false;
  {
    BufferedStream strm(c->fd, std::string_view(c->buf).substr(0, c->need), limits_.writeTimeout);
    try {
      // If this throws, ok stays false and the socket is closed, since part of an answer may
      // already have gone out.
      ok = process_request(strm, last, closed, nullptr);
    } catch (const std::exception& e) {
      std::cerr << "[http] request failed: " << e.what() << "\n";
    }
  }
  // Freed only now because the body stayed in memory while httplib was answering.
  release(*c);
  if (!ok || closed || last) {
    net::shutdown_write(c->fd);
    net::close_socket(c->fd);
    return;
  }
  // Keeps the pipelined bytes: with 60 in the buffer and need 37, the next request starts with the
  // remaining 23.
  c->buf.erase(0, c->need);
  if (c->buf.capacity() > 4 * limits_.maxHeaderBytes) c->buf.shrink_to_fit();  // the body's room is not kept
  c->need = 0;
  c->scanned = 0;
  c->state = Conn::State::idle;
  c->fresh = false;
  {
    std::lock_guard lock(mutex_);
    // Once stopping is set the reader may have emptied this queue for good, so the connection
    // stays in c and is closed below.
    if (!stopping_) {
      returning_.push_back(std::move(c));
    }
  }
  if (c) {
    net::close_socket(c->fd);
    return;
  }
  poller_->wake();
}

}  // namespace tarvo::http
