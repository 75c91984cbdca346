#include "http/http_server.hpp"

#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

bool loopback_origin(const std::string& origin) {
  for (std::string_view base : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (origin.compare(0, base.size(), base) != 0) continue;
    std::string_view rest(origin);
    rest.remove_prefix(base.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    rest.remove_prefix(1);
    return rest.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

// Only header names may be echoed back in a preflight answer.
bool header_list(const std::string& s) {
  return s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_, ") ==
         std::string::npos;
}

bool api_path(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

bool import_path(const std::string& path) { return path == "/api/os/import" || path == "/api/os/import/files"; }

std::string too_large_message(bool import, std::size_t max_body) {
  if (import)
    return "O conteúdo a importar passa do limite de " + std::to_string(max_body / (1024 * 1024)) +
           " MiB. Divida-o em partes menores e importe cada uma.";
  return "Corpo da requisição muito grande (máximo de " + std::to_string(max_body / 1024) + " KiB).";
}

std::string error_message(int status, std::size_t max_body, bool import) {
  switch (status) {
    case 400: return "Requisição inválida.";
    case 404: return "Recurso não encontrado.";
    case 405: return "Método não permitido.";
    case 413: return too_large_message(import, max_body);
    case 414: return "Endereço da requisição muito longo.";
    default: return "Erro ao processar a requisição.";
  }
}

std::string error_code(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 413: return "payload_too_large";
    default: return "http_" + std::to_string(status);
  }
}

}  // namespace

bool origin_allowed(const std::string& origin, const std::vector<std::string>& extra) {
  if (origin == "app://localhost" || loopback_origin(origin)) return true;
  for (const auto& o : extra)
    if (o == origin) return true;
  return false;
}

void HttpServer::add_cors(const httplib::Request& req, httplib::Response& res) const {
  const auto origin = req.get_header_value("Origin");
  if (origin.empty() || !origin_allowed(origin, options_.allowedOrigins) || res.has_header("Access-Control-Allow-Origin"))
    return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  res.set_header("Access-Control-Expose-Headers", "Retry-After");
  res.set_header("Vary", "Origin");
}

std::size_t HttpServer::body_limit(const httplib::Request& req) const {
  return import_path(req.path) ? options_.maxImportBytes : options_.maxBodyBytes;
}

HttpServer::HttpServer(HttpOptions options, const Services& services) : options_(std::move(options)) {
  // Without TCP_NODELAY small answers on kept-alive connections wait for delayed ACKs.
  srv_.set_tcp_nodelay(true);
  const unsigned threads = options_.threads;
  srv_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  srv_.set_keep_alive_max_count(100000);
  // httplib has one limit for all; the smaller one of the other calls is checked below.
  srv_.set_payload_max_length(std::max(options_.maxBodyBytes, options_.maxImportBytes));

  srv_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    add_cors(req, res);
    if (api_path(req.path)) {
      // The API serves no resumable downloads: a Range header is ignored, so no answer is ever
      // cut by offsets a client chose. httplib parsed it into the request before routing, and
      // the request object it hands us is its own, not a constant.
      const_cast<httplib::Request&>(req).ranges.clear();
    }
    if (req.method != "OPTIONS") {
      // httplib reads bodies up to the larger limit (and drains bigger ones before its 413):
      // the call's own limit is checked when its body is read.
      const auto limit = body_limit(req);
      set_request_body_limit(limit, too_large_message(import_path(req.path), limit));
      return httplib::Server::HandlerResponse::Unhandled;
    }
    if (!res.has_header("Access-Control-Allow-Origin")) {
      send_error(res, Refusal(RefusalKind::forbidden, "origin_not_allowed", "Origem não permitida."));
      return httplib::Server::HandlerResponse::Handled;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    const auto asked = req.get_header_value("Access-Control-Request-Headers");
    res.set_header("Access-Control-Allow-Headers",
                   !asked.empty() && header_list(asked) ? asked : "Authorization, Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
    return httplib::Server::HandlerResponse::Handled;
  });

  // Errors httplib answers by itself (oversized body, unknown path, bad request line) get
  // the same JSON shape as ours.
  srv_.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                     httplib::Response& res) {
    add_cors(req, res);
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    send_json(res, res.status,
              json{{"message", error_message(res.status, body_limit(req), import_path(req.path))},
                   {"error", error_code(res.status)}});
    return httplib::Server::HandlerResponse::Handled;
  }));

  srv_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send_error(res, internal_error());
  });

  register_auth_routes(srv_, services.accounts);
  register_settings_routes(srv_, services.accounts, services.settings);
  register_service_order_routes(srv_, services.accounts, services.serviceOrders);
  register_typology_routes(srv_, services.accounts, services.typologies);
  register_expense_routes(srv_, services.accounts, services.expenses);
  register_dashboard_routes(srv_, services.accounts, services.dashboard);

  // Browser mode: the built UI on the same origin as the API.
  if (!options_.uiDir.empty()) {
    srv_.set_mount_point("/", options_.uiDir);
    srv_.set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
    srv_.set_file_extension_and_mimetype_mapping("woff2", "font/woff2");
    srv_.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    srv_.set_file_extension_and_mimetype_mapping("map", "application/json");
    srv_.set_file_request_handler([](const httplib::Request& req, httplib::Response& res) {
      // Hashed bundles never change; the page itself is always checked.
      if (req.path.rfind("/assets/", 0) == 0)
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
      else
        res.set_header("Cache-Control", "no-cache");
      res.set_header("X-Content-Type-Options", "nosniff");
    });
  }
  // Anything else: an unknown API path is a 404; any other path is a route of the UI.
  srv_.Get(".*", guarded([this](const httplib::Request& req, httplib::Response& res) {
             if (options_.uiDir.empty() || req.path == "/api" || req.path.rfind("/api/", 0) == 0)
               throw not_found("Recurso não encontrado.");
             std::ifstream in(std::filesystem::path(options_.uiDir) / "index.html", std::ios::binary);
             if (!in) throw not_found("Recurso não encontrado.");
             std::ostringstream page;
             page << in.rdbuf();
             res.set_header("Cache-Control", "no-cache");
             res.set_content(page.str(), "text/html; charset=utf-8");
           }));
}

void HttpServer::Server::widen_backlog() {
  // Calling listen() again on a listening socket sets its backlog.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

int HttpServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? srv_.bind_to_any_port(host) : (srv_.bind_to_port(host, port) ? port : -1);
  if (bound > 0) srv_.widen_backlog();
  return bound;
}

bool HttpServer::run() { return srv_.listen_after_bind(); }

void HttpServer::stop() { srv_.stop(); }

}  // namespace tarvo::http
