#pragma once
#include <functional>
#include <httplib.h>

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
// A handler for the signed-in user: the bearer token is checked first (401 without a live one),
// then `h` runs guarded as any other.
httplib::Server::Handler authenticated(const AccountsService& accounts, UserHandler h);

// One function per family of calls, each registering its routes under /api.
void register_auth_routes(httplib::Server& srv, AccountsService& accounts);
void register_settings_routes(httplib::Server& srv, AccountsService& accounts, SettingsService& settings);
void register_service_order_routes(httplib::Server& srv, AccountsService& accounts, ServiceOrdersService& orders);
void register_typology_routes(httplib::Server& srv, AccountsService& accounts, TypologiesService& typologies);
void register_expense_routes(httplib::Server& srv, AccountsService& accounts, ExpensesService& expenses);
void register_dashboard_routes(httplib::Server& srv, AccountsService& accounts, DashboardService& dashboard);
void register_route_routes(httplib::Server& srv, AccountsService& accounts, RoutesService& routes);
void register_invoicing_routes(httplib::Server& srv, AccountsService& accounts, InvoicingService& invoicing);
void register_backup_routes(httplib::Server& srv, AccountsService& accounts, BackupService& backups);
void register_geocoding_routes(httplib::Server& srv, AccountsService& accounts, GeocodingService& geocoding);

}  // namespace tarvo::http
