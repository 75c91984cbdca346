#pragma once
// The HTTP front: the API under /api, CORS for the UI's origins, and the built UI at "/".
#include <filesystem>
#include <httplib.h>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts_service.hpp"
#include "app/backup_service.hpp"
#include "app/dashboard_service.hpp"
#include "app/expenses_service.hpp"
#include "app/invoicing_service.hpp"
#include "app/routes_service.hpp"
#include "app/service_orders_service.hpp"
#include "app/settings_service.hpp"
#include "app/typologies_service.hpp"
#include "http/front.hpp"

namespace tarvo::http {

struct HttpOptions {
  std::vector<std::string> allowedOrigins;  // beyond app://localhost and loopback http
  std::string uiDir;
  std::size_t maxBodyBytes = 2 * 1024 * 1024;
  std::size_t maxImportBytes = 16 * 1024 * 1024;  // POST /api/os/import and /api/os/import/files
  unsigned threads = 64;
  FrontLimits front;  // its `threads` is set from the one above
};

// app://localhost, http://127.0.0.1[:port], http://localhost[:port], http://[::1][:port],
// and the extra origins, compared exactly.
bool origin_allowed(const std::string& origin, const std::vector<std::string>& extra);

// The services the routes call.
struct Services {
  AccountsService& accounts;
  SettingsService& settings;
  ServiceOrdersService& serviceOrders;
  TypologiesService& typologies;
  ExpensesService& expenses;
  DashboardService& dashboard;
  RoutesService& routes;
  InvoicingService& invoicing;
  BackupService& backups;
  GeocodingService& geocoding;
};

class HttpServer {
 public:
  HttpServer(HttpOptions options, const Services& services);
  // Binds; port 0 takes any free one. Answers the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop().
  bool run();
  void stop();

 private:
  void add_cors(const httplib::Request& req, httplib::Response& res) const;
  std::vector<std::pair<std::string, std::string>> cors_headers(const std::string& origin) const;
  std::size_t body_limit(const std::string& path) const;
  // The checks made from a request's head, before its body is read.
  std::optional<EarlyAnswer> gate(const RequestHead& head) const;
  EarlyAnswer early_answer(int status, const std::string& code, const std::string& message, const RequestHead* head,
                           long retry_after = 0) const;
  EarlyAnswer early_answer(const Refusal& e, const RequestHead* head) const;
  // Whether a path of the UI may be served from the folder: only what resolves inside it.
  bool ui_file_allowed(const std::string& path) const;
  HttpOptions options_;
  std::filesystem::path ui_root_;  // the UI folder, links resolved
  AccountsService& accounts_;
  FrontServer srv_;
};

}  // namespace tarvo::http
