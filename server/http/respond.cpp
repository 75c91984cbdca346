#include "http/respond.hpp"

#include <iostream>

namespace tarvo::http {

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Text from the database is UTF-8; replace rather than fail should any slip through.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void send_data(httplib::Response& res, const json& data, const std::string& message, int status) {
  send_json(res, status, json{{"data", data}, {"message", message}});
}

void send_data_text(httplib::Response& res, const std::function<void(std::string&)>& write, const std::string& message,
                    int status) {
  std::string body = "{\"data\":";
  write(body);
  body += ",\"message\":";
  body += json(message).dump(-1, ' ', false, json::error_handler_t::replace);
  body += '}';
  res.status = status;
  res.body = std::move(body);
  res.set_header("Content-Type", "application/json; charset=utf-8");
}

namespace {
struct ClientGone {};
}  // namespace

void send_data_stream(httplib::Response& res, StreamWriter write, std::function<void(std::string&&)> keep,
                      std::size_t reserve) {
  constexpr std::size_t kChunk = 64 * 1024;
  res.status = 200;
  res.set_chunked_content_provider("application/json; charset=utf-8", [write = std::move(write), keep = std::move(keep),
                                                                       reserve](std::size_t, httplib::DataSink& sink) {
    std::string out;
    out.reserve(kChunk + 8 * 1024);
    std::string whole;
    if (keep) whole.reserve(reserve);
    out += "{\"data\":";
    const auto send = [&] {
      if (!sink.write(out.data(), out.size())) return false;
      if (keep) whole += out;
      out.clear();
      return true;
    };
    const auto flush = [&] {
      if (out.size() >= kChunk && !send()) throw ClientGone{};
    };
    try {
      write(out, flush);
      out += ",\"message\":\"\"}";
      if (!send()) return false;
      // Kept before the answer ends: a client that asks again as soon as it has read this one
      // is answered from what was kept, not from a second read of the rows.
      if (keep) keep(std::move(whole));
      sink.done();
      return true;
    } catch (const ClientGone&) {
      return false;
    } catch (const std::exception& e) {
      std::cerr << "[http] streamed answer cut short: " << e.what() << "\n";
      return false;
    }
  });
}

int http_status(RefusalKind kind) {
  switch (kind) {
    case RefusalKind::invalid: return 400;
    case RefusalKind::unauthenticated: return 401;
    case RefusalKind::forbidden: return 403;
    case RefusalKind::not_found: return 404;
    case RefusalKind::conflict: return 409;
    case RefusalKind::too_large: return 413;
    case RefusalKind::rate_limited: return 429;
    case RefusalKind::unavailable: return 503;
    case RefusalKind::internal: break;
  }
  return 500;
}

void send_shared_bytes(httplib::Response& res, std::shared_ptr<const std::string> bytes,
                       const std::string& content_type) {
  const std::size_t size = bytes->size();
  res.set_content_provider(size, content_type,
                           [bytes = std::move(bytes)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             const std::size_t size = bytes->size();
                             if (offset > size || length > size - offset) return false;
                             return sink.write(bytes->data() + offset, length);
                           });
}

void send_error(httplib::Response& res, const Refusal& e) {
  json body{{"message", e.what()}, {"error", e.code}};
  if (!e.fields.empty()) {
    json fields = json::object();
    for (const auto& [f, m] : e.fields) fields[f] = m;
    body["fields"] = fields;
  }
  if (e.retryAfter > 0) res.set_header("Retry-After", std::to_string(e.retryAfter));
  send_json(res, http_status(e.kind), body);
}

httplib::Server::Handler guarded(Handler h) {
  return [h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    try {
      h(req, res);
    } catch (const Refusal& e) {
      send_error(res, e);
    } catch (const std::exception& e) {
      std::cerr << "[http] " << req.method << " " << req.path << " failed: " << e.what() << "\n";
      send_error(res, internal_error());
    }
  };
}

}  // namespace tarvo::http
