#pragma once
#include <functional>
#include <httplib.h>
#include <string>
#include <vector>

#include "app/accounts_service.hpp"
#include "app/backup_service.hpp"
#include "app/dashboard_service.hpp"
#include "app/expenses_service.hpp"
#include "app/geocoding.hpp"
#include "app/invoicing_service.hpp"
#include "app/routes_service.hpp"
#include "app/service_orders_service.hpp"
#include "app/settings_service.hpp"
#include "app/typologies_service.hpp"

namespace tarvo::http {

using UserHandler = std::function<void(UserId user, const httplib::Request&, httplib::Response&)>;
// A route's handler that needs a session; only `authenticated` makes one, so the route table
// knows which routes need one from the handlers it is given.
struct SessionHandler {
  httplib::Server::Handler handler;
};
// A handler for the signed-in user: the bearer token is checked first (401 without a live one),
// then `h` runs guarded as any other.
SessionHandler authenticated(const AccountsService& accounts, UserHandler h);

// The API's routes: each is registered on the server as it is added, and the table keeps the
// fixed head of every route that needs a session ("/api/os" of "/api/os/(\d+)/status"), so that
// the server can tell from a request's head alone that its body may wait for a good token.
class RouteTable {
 public:
  explicit RouteTable(httplib::Server& srv) : srv_(srv) {}

  // Open routes (signing in, registering) take a plain handler, the others an authenticated one.
  // An open route under a session route's head, or the other way round, is a programming error
  // (std::logic_error): its callers would be refused before their handler runs.
  RouteTable& Get(const std::string& pattern, httplib::Server::Handler h);
  RouteTable& Get(const std::string& pattern, SessionHandler h);
  RouteTable& Post(const std::string& pattern, httplib::Server::Handler h);
  RouteTable& Post(const std::string& pattern, SessionHandler h);
  RouteTable& Put(const std::string& pattern, httplib::Server::Handler h);
  RouteTable& Put(const std::string& pattern, SessionHandler h);
  RouteTable& Patch(const std::string& pattern, httplib::Server::Handler h);
  RouteTable& Patch(const std::string& pattern, SessionHandler h);
  RouteTable& Delete(const std::string& pattern, httplib::Server::Handler h);
  RouteTable& Delete(const std::string& pattern, SessionHandler h);

  // Whether `path` is, or lies below, the head of a route that needs a session.
  bool needs_session(const std::string& path) const;

 private:
  enum class Method { get, post, put, patch, del };
  RouteTable& add(Method method, const std::string& pattern, httplib::Server::Handler h, bool session);
  httplib::Server& srv_;
  std::vector<std::string> session_heads_;
  std::vector<std::string> open_heads_;
};

// One function per family of calls, each registering its routes under /api.
void register_auth_routes(RouteTable& srv, AccountsService& accounts);
void register_settings_routes(RouteTable& srv, AccountsService& accounts, SettingsService& settings);
void register_service_order_routes(RouteTable& srv, AccountsService& accounts, ServiceOrdersService& orders);
void register_typology_routes(RouteTable& srv, AccountsService& accounts, TypologiesService& typologies);
void register_expense_routes(RouteTable& srv, AccountsService& accounts, ExpensesService& expenses);
void register_dashboard_routes(RouteTable& srv, AccountsService& accounts, DashboardService& dashboard);
void register_route_routes(RouteTable& srv, AccountsService& accounts, RoutesService& routes);
void register_invoicing_routes(RouteTable& srv, AccountsService& accounts, InvoicingService& invoicing);
void register_backup_routes(RouteTable& srv, AccountsService& accounts, BackupService& backups);
void register_geocoding_routes(RouteTable& srv, AccountsService& accounts, GeocodingService& geocoding);

}  // namespace tarvo::http
