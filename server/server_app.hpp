#pragma once
// The whole server assembled from a Config: store, secret, mail, services and HTTP.
#include <memory>
#include <optional>

#include "app/accounts_service.hpp"
#include "app/backup_service.hpp"
#include "app/config.hpp"
#include "app/dashboard_service.hpp"
#include "app/expenses_service.hpp"
#include "app/geocoding.hpp"
#include "app/invoicing_service.hpp"
#include "app/mailer.hpp"
#include "app/routes_service.hpp"
#include "app/service_orders_service.hpp"
#include "app/settings_service.hpp"
#include "app/typologies_service.hpp"
#include "http/http_server.hpp"
#include "store/backup.hpp"
#include "store/store.hpp"

namespace tarvo {

// Where a SQLite server keeps its backups, and the file holding a folder chosen in the app
// (empty when the folder cannot be chosen there).
std::string backup_folder(const Config& config);
std::string backup_choice_file(const Config& config);

class ServerApp {
 public:
  // Opens and migrates the database; throws with a readable message when it cannot.
  explicit ServerApp(const Config& config, Clock clock = system_clock());
  ~ServerApp();
  // Binds the listen address (port 0: any free port) and answers the port, or -1.
  int bind();
  bool run();
  void stop();

  store::Store& store() { return *store_; }
  BackupService& backups() { return *backups_; }
  const std::string& mail_description() const { return mail_description_; }

 private:
  Config config_;
  std::optional<store::DatabaseLock> lock_;  // a SQLite database's, held while the server lives
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<BackupService> backups_;
  std::unique_ptr<Mailer> mailer_;
  std::string mail_description_;
  std::unique_ptr<PasswordHasher> hasher_;
  std::unique_ptr<AccountsService> accounts_;
  std::unique_ptr<SettingsService> settings_;
  std::unique_ptr<TypologiesService> typologies_;
  std::unique_ptr<ServiceOrdersService> service_orders_;
  std::unique_ptr<ExpensesService> expenses_;
  std::unique_ptr<DashboardService> dashboard_;
  std::unique_ptr<RoutesService> routes_;
  std::unique_ptr<InvoicingService> invoicing_;
  std::unique_ptr<GeocodingService> geocoding_;
  std::unique_ptr<http::HttpServer> http_;
};

}  // namespace tarvo
