#include "http/http_server.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/validation.hpp"
#include "http/request.hpp"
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
  return s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_, ") == std::string::npos;
}

bool api_path(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

// The largest body of a call under /api/auth/.
constexpr std::size_t kAuthBodyBytes = 64 * 1024;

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
    case 408: return "Tempo esgotado ao receber a requisição.";
    case 411: return "Envie o corpo da requisição com o cabeçalho Content-Length.";
    case 413: return too_large_message(import, max_body);
    case 414: return "Endereço da requisição muito longo.";
    case 503: return "O servidor está recebendo muitos envios agora. Tente novamente em instantes.";
    default: return "Erro ao processar a requisição.";
  }
}

std::string error_code(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 408: return "request_timeout";
    case 411: return "length_required";
    case 413: return "payload_too_large";
    case 431: return "headers_too_large";
    default: return "http_" + std::to_string(status);
  }
}

// The UI in browser mode loads only its own scripts; outside services (postal code, geocoding,
// routing, map tiles, the embedded map) are build settings, so they are allowed by scheme.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: http: https:; font-src 'self' data:; connect-src 'self' http: https:; "
    "frame-src http: https:; worker-src 'self' blob:; object-src 'none'; base-uri 'self'; "
    "form-action 'self'; frame-ancestors 'none'";

// Text in the address must be UTF-8 without NUL, as everything stored is.
void check_request_text(const httplib::Request& req) {
  const auto bad = [](const std::string& s) { return !valid_utf8(s) || s.find('\0') != std::string::npos; };
  if (bad(req.path)) throw invalid("Endereço da requisição inválido: use texto UTF-8 sem caracteres nulos.");
  for (const auto& [k, v] : query_pairs(req))
    if (bad(k) || bad(v)) {
      const auto msg =
          "Parâmetro " + (valid_utf8(k) ? k : std::string("?")) + " inválido: use texto UTF-8 sem caracteres nulos.";
      throw invalid(msg, {{valid_utf8(k) && k.find('\0') == std::string::npos ? k : "query", msg}});
    }
}

}  // namespace

bool origin_allowed(const std::string& origin, const std::vector<std::string>& extra) {
  if (origin == "app://localhost" || loopback_origin(origin)) return true;
  for (const auto& o : extra)
    if (o == origin) return true;
  return false;
}

std::vector<std::pair<std::string, std::string>> HttpServer::cors_headers(const std::string& origin) const {
  if (origin.empty() || !origin_allowed(origin, options_.allowedOrigins)) return {};
  return {{"Access-Control-Allow-Origin", origin},
          {"Access-Control-Allow-Credentials", "true"},
          {"Access-Control-Expose-Headers", "Retry-After"},
          {"Vary", "Origin"}};
}

void HttpServer::add_cors(const httplib::Request& req, httplib::Response& res) const {
  if (res.has_header("Access-Control-Allow-Origin")) return;
  for (const auto& [k, v] : cors_headers(req.get_header_value("Origin"))) res.set_header(k, v);
}

std::size_t HttpServer::body_limit(const std::string& path) const {
  if (import_path(path)) return options_.maxImportBytes;
  // Signing in, registering and recovering a password send a few fields: kilobytes, and these
  // calls are open to anyone.
  if (path.rfind("/api/auth/", 0) == 0) return std::min(options_.maxBodyBytes, kAuthBodyBytes);
  return options_.maxBodyBytes;
}

EarlyAnswer HttpServer::early_answer(const Refusal& e, const RequestHead* head) const {
  return early_answer(http_status(e.kind), e.code, e.what(), head, e.retryAfter);
}

EarlyAnswer HttpServer::early_answer(int status, const std::string& code, const std::string& message,
                                     const RequestHead* head, long retry_after) const {
  EarlyAnswer a;
  a.status = status;
  a.body = json{{"message", message}, {"error", code}}.dump(-1, ' ', false, json::error_handler_t::replace);
  if (head) a.headers = cors_headers(head->header("Origin"));
  a.headers.emplace_back("Cache-Control", "no-store");
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (retry_after > 0) a.headers.emplace_back("Retry-After", std::to_string(retry_after));
  return a;
}

std::optional<EarlyAnswer> HttpServer::gate(const RequestHead& head) const {
  const auto limit = body_limit(head.path);
  if (head.contentLength > limit)
    return early_answer(
        Refusal(RefusalKind::too_large, "payload_too_large", too_large_message(import_path(head.path), limit)), &head);
  // A body meant for a call that needs a session is read only once the token is known good.
  const bool writes = head.method == "POST" || head.method == "PUT" || head.method == "PATCH";
  if (head.contentLength > 0 && writes && routes_.needs_session(head.path)) {
    if (!accounts_.token_valid(bearer_of(head.header("Authorization")))) return early_answer(session_invalid(), &head);
  }
  return std::nullopt;
}

bool HttpServer::ui_file_allowed(const std::string& path) const {
  // httplib follows symbolic links: one inside the folder could serve any file the server can read.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path candidate = ui_root_ / fs::path(path).relative_path();
  if (!path.empty() && path.back() == '/') candidate /= "index.html";
  if (!fs::exists(candidate, ec)) return true;  // not a file: the UI's page answers
  const auto real = fs::canonical(candidate, ec);
  if (ec) return false;
  const auto rel = real.lexically_relative(ui_root_);
  if (rel.empty() || *rel.begin() == "..") return real == ui_root_;
  return fs::is_regular_file(real, ec) || fs::is_directory(real, ec);
}

HttpServer::HttpServer(HttpOptions options, const Services& services)
    : options_(std::move(options)), accounts_(services.accounts) {
  if (!options_.uiDir.empty()) {
    std::error_code ec;
    ui_root_ = std::filesystem::canonical(options_.uiDir, ec);
    if (ec) ui_root_ = std::filesystem::absolute(options_.uiDir);
  }
  // Without TCP_NODELAY small answers on kept-alive connections wait for delayed ACKs.
  srv_.set_tcp_nodelay(true);
  // Bind exclusively. httplib's default adds SO_REUSEPORT, with which a second server on the same
  // address also "listens" and the kernel shares the requests between two servers and databases;
  // the desktop app and the run command tell whether a server is already there by a failed bind.
  // How each system does that is in http/net.hpp.
  srv_.set_socket_options(net::bind_exclusively);
  auto limits = options_.front;
  limits.threads = options_.threads;
  srv_.set_limits(limits);
  srv_.set_gate([this](const RequestHead& head) { return gate(head); });
  srv_.set_refusal([this](int status, const RequestHead* head) {
    std::string message =
        error_message(status, head ? body_limit(head->path) : options_.maxBodyBytes, head && import_path(head->path));
    if (status == 431)
      message = "Cabeçalhos da requisição muito grandes (máximo de " + std::to_string(options_.front.maxHeaders) +
                " cabeçalhos e " + std::to_string(options_.front.maxHeaderBytes / 1024) + " KiB).";
    return early_answer(status, error_code(status), message, head, status == 503 ? 2 : 0);
  });
  // The front refuses larger bodies from the head; this is httplib's own backstop.
  srv_.set_payload_max_length(std::max(options_.maxBodyBytes, options_.maxImportBytes));

  srv_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    add_cors(req, res);
    res.set_header("X-Content-Type-Options", "nosniff");
    if (api_path(req.path)) {
      // Answers hold tokens and private records.
      res.set_header("Cache-Control", "no-store");
      // The API serves no resumable downloads: a Range header is ignored, so no answer is ever
      // cut by offsets a client chose. httplib parsed it into the request before routing, and
      // the request object it hands us is its own, not a constant.
      const_cast<httplib::Request&>(req).ranges.clear();
    } else if (!options_.uiDir.empty()) {
      res.set_header("Content-Security-Policy", kContentSecurityPolicy);
      res.set_header("X-Frame-Options", "DENY");
      if (!ui_file_allowed(req.path)) {
        send_error(res, not_found("Recurso não encontrado."));
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.method != "OPTIONS") {
      if (api_path(req.path)) {
        try {
          check_request_text(req);
        } catch (const Refusal& e) {
          send_error(res, e);
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      // httplib reads bodies up to the larger limit (and drains bigger ones before its 413):
      // the call's own limit is checked when its body is read.
      const auto limit = body_limit(req.path);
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
  srv_.set_error_handler(
      httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
        add_cors(req, res);
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send_json(res, res.status,
                  json{{"message", error_message(res.status, body_limit(req.path), import_path(req.path))},
                       {"error", error_code(res.status)}});
        return httplib::Server::HandlerResponse::Handled;
      }));

  srv_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) { send_error(res, internal_error()); });

  register_auth_routes(routes_, services.accounts);
  register_settings_routes(routes_, services.accounts, services.settings);
  register_service_order_routes(routes_, services.accounts, services.serviceOrders);
  register_typology_routes(routes_, services.accounts, services.typologies);
  register_expense_routes(routes_, services.accounts, services.expenses);
  register_dashboard_routes(routes_, services.accounts, services.dashboard);
  register_route_routes(routes_, services.accounts, services.routes);
  register_invoicing_routes(routes_, services.accounts, services.invoicing);
  register_backup_routes(routes_, services.accounts, services.backups);
  register_geocoding_routes(routes_, services.accounts, services.geocoding);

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

int HttpServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? srv_.bind_to_any_port(host) : (srv_.bind_to_port(host, port) ? port : -1);
  if (bound > 0) srv_.widen_backlog();
  return bound;
}

bool HttpServer::run() { return srv_.serve(); }

void HttpServer::stop() { srv_.stop(); }

}  // namespace tarvo::http
