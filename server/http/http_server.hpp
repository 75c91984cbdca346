#pragma once
// The HTTP front: the API under /api, CORS for the UI's origins, and the built UI at "/".
#include <httplib.h>

#include <string>
#include <vector>

#include "app/accounts_service.hpp"
#include "app/dashboard_service.hpp"
#include "app/expenses_service.hpp"
#include "app/invoicing_service.hpp"
#include "app/service_orders_service.hpp"
#include "app/settings_service.hpp"
#include "app/typologies_service.hpp"

namespace tarvo::http {

struct HttpOptions {
  std::vector<std::string> allowedOrigins;  // beyond app://localhost and loopback http
  std::string uiDir;
  std::size_t maxBodyBytes = 2 * 1024 * 1024;
  std::size_t maxImportBytes = 16 * 1024 * 1024;  // POST /api/os/import and /api/os/import/files
  unsigned threads = 64;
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
  InvoicingService& invoicing;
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
  // httplib listens with a backlog of 5: a burst of new connections (a browser opening
  // several, a load balancer, a benchmark) overflows it and the kernel drops handshakes,
  // which clients see as one-second stalls. Its socket is reached here to widen it.
  class Server : public httplib::Server {
   public:
    void widen_backlog();
  };
  void add_cors(const httplib::Request& req, httplib::Response& res) const;
  std::size_t body_limit(const httplib::Request& req) const;
  HttpOptions options_;
  Server srv_;
};

}  // namespace tarvo::http
