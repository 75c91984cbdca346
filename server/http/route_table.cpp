/*
 * Registers handlers with the HTTP server and keeps the fixed head of their patterns in two lists,
 * one for open routes and one for session routes. Everything goes through add, which refuses
 * clashing heads before it records or registers anything. needs_session answers from the recorded
 * session heads alone, so it knows just the routes added by then.
 */
#include <stdexcept>
#include <string_view>

#include "http/routes.hpp"

namespace tarvo::http {
namespace {

// The fixed start of a route's pattern, up to its first pattern character, without a final "/":
// "/api/os" of "/api/os/(\d+)/status", the whole path of a pattern without any.
std::string head_of(const std::string& pattern) {
  // Without a pattern character, find_first_of gives npos and substr keeps everything. The loop
  // below spares a lone "/": cut to nothing, it would be a head that every path starting with "/"
  // lies under.
  auto head = pattern.substr(0, pattern.find_first_of("()[]{}.*+?\\^$|"));
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  return head;
}

// Whether `path` is `head` or lies below it ("/api/os/7", not "/api/osx").
bool under(std::string_view path, std::string_view head) {
  return path.substr(0, head.size()) == head && (path.size() == head.size() || path[head.size()] == '/');
}

}  // namespace

RouteTable& RouteTable::add(Method method, const std::string& pattern, httplib::Server::Handler h, bool session) {
  const auto head = head_of(pattern);
  // Each kind is held against the other's heads, so the order of adding does not matter. With the
  // session head "/api/os", an open "/api/os/7" or "/api/os" throws; a session route below an open
  // head passes.
  for (const auto& other : session ? open_heads_ : session_heads_) {
    if (session ? under(other, head) : under(head, other))
      throw std::logic_error("the open route " + (session ? other : head) + " lies under the session route " +
                             (session ? head : other));
  }
  (session ? session_heads_ : open_heads_).push_back(head);
  switch (method) {
    case Method::get: srv_.Get(pattern, std::move(h)); break;
    case Method::post: srv_.Post(pattern, std::move(h)); break;
    case Method::put: srv_.Put(pattern, std::move(h)); break;
    case Method::patch: srv_.Patch(pattern, std::move(h)); break;
    case Method::del: srv_.Delete(pattern, std::move(h)); break;
  }
  return *this;
}

bool RouteTable::needs_session(const std::string& path) const {
  // Neither method nor full pattern counts: the session head "/api/os" covers "/api/os/x/y" too.
  for (const auto& head : session_heads_)
    if (under(path, head)) return true;
  return false;
}

// The handler's type picks the overload, and with it the session flag.
RouteTable& RouteTable::Get(const std::string& p, httplib::Server::Handler h) {
  return add(Method::get, p, std::move(h), false);
}
RouteTable& RouteTable::Get(const std::string& p, SessionHandler h) {
  return add(Method::get, p, std::move(h.handler), true);
}
RouteTable& RouteTable::Post(const std::string& p, httplib::Server::Handler h) {
  return add(Method::post, p, std::move(h), false);
}
RouteTable& RouteTable::Post(const std::string& p, SessionHandler h) {
  return add(Method::post, p, std::move(h.handler), true);
}
RouteTable& RouteTable::Put(const std::string& p, httplib::Server::Handler h) {
  return add(Method::put, p, std::move(h), false);
}
RouteTable& RouteTable::Put(const std::string& p, SessionHandler h) {
  return add(Method::put, p, std::move(h.handler), true);
}
RouteTable& RouteTable::Patch(const std::string& p, httplib::Server::Handler h) {
  return add(Method::patch, p, std::move(h), false);
}
RouteTable& RouteTable::Patch(const std::string& p, SessionHandler h) {
  return add(Method::patch, p, std::move(h.handler), true);
}
RouteTable& RouteTable::Delete(const std::string& p, httplib::Server::Handler h) {
  return add(Method::del, p, std::move(h), false);
}
RouteTable& RouteTable::Delete(const std::string& p, SessionHandler h) {
  return add(Method::del, p, std::move(h.handler), true);
}

}  // namespace tarvo::http
