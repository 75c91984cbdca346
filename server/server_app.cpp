#include "server_app.hpp"

#include <algorithm>
#include <filesystem>
#include <sodium.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <stdexcept>
#include <thread>

#include "app/token_secret.hpp"
#include "domain/backup_retention.hpp"
#include "store/files.hpp"

namespace tarvo {

// Beside the database (for the default one, the per-user data folder): copies of two databases
// never share a folder, where a restore could pick the other's.
std::string backup_folder(const Config& config) {
  if (!config.backupDir.empty()) return config.backupDir;
  const auto db = store::path_from_utf8(store::sqlite_path_of(config.database));
  return chosen_backup_folder(backup_choice_file(config), store::utf8_of(db.parent_path() / "Backups"));
}

std::string backup_choice_file(const Config& config) {
  // Only this computer's own server takes a folder from the app: one given by flag stays, and an
  // office server's folder is its administrator's.
  if (!config.backupDir.empty() || store::sqlite_path_of(config.database).empty()) return "";
  const auto& h = config.listenHost;
  if (h != "127.0.0.1" && h != "::1" && h != "localhost") return "";
  return store::utf8_of(store::path_from_utf8(store::sqlite_path_of(config.database)).parent_path() /
                        "backup-folder.txt");
}

ServerApp::ServerApp(const Config& config, Clock clock) : config_(config) {
#if defined(__GLIBC__)
  // Blocks of megabytes (list answers, request bodies) are mapped on their own and given back to
  // the system when freed. By default the allocator raises this threshold after the first such
  // free, and then keeps them in its heaps as free room that nothing of that size reuses: the
  // server's memory grew far past the kept answers' budget.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  BackupOptions bo;
  bo.databasePath = store::sqlite_path_of(config_.database);
  if (!bo.databasePath.empty()) {
    lock_ = store::DatabaseLock::take(bo.databasePath, false);
    if (!lock_)
      throw std::runtime_error("the database " + bo.databasePath +
                               " is being backed up or restored from the command line; start the server when it ends");
    bo.folder = backup_folder(config_);
    bo.choiceFile = backup_choice_file(config_);
    bo.failureFile = (std::filesystem::path(bo.databasePath).parent_path() /
                      (std::filesystem::path(bo.databasePath).filename().string() + ".backup-failure.json"))
                         .string();
    const auto& h = config_.listenHost;
    bo.restoreAllowed = h == "127.0.0.1" || h == "::1" || h == "localhost";
  }
  bo.utcOffsetMinutes = config_.utcOffsetMinutes;
  bo.pauseAfterCopy = std::chrono::milliseconds(config_.backupTestPauseMs);
  // A database about to change its schema is copied first: a failed or unwanted update can be
  // undone by restoring it.
  const auto before_migrating = [&](int from, int to) {
    if (bo.databasePath.empty()) return;
    const auto dest =
        std::filesystem::path(bo.folder) / backup_file_name(clock(), config_.utcOffsetMinutes, "antes-da-atualizacao");
    try {
      store::write_backup(bo.databasePath, dest);
    } catch (const std::exception& e) {
      throw std::runtime_error("the database must be backed up before its schema goes from version " +
                               std::to_string(from) + " to " + std::to_string(to) +
                               ", and the backup failed: " + e.what());
    }
  };
  store_ = store::open_store(config_.database, config_.dbPoolSize, before_migrating);
  backups_ = std::make_unique<BackupService>(*store_, bo, clock);
  const SecretKey key = load_token_secret(config_.tokenSecretFile, *store_);
  if (config_.smtp.url.empty()) {
    mailer_ = make_outbox_mailer(config_.outboxDir, config_.smtp.from);
  } else {
    mailer_ = make_smtp_mailer(config_.smtp);
  }
  mail_description_ = mailer_->describe();
  // Argon2id with 64 MiB each: no more at once than there are cores.
  hasher_ = std::make_unique<PasswordHasher>(config_.hashStrength, std::max(2u, std::thread::hardware_concurrency()));
  AccountsOptions opts;
  opts.accessTokenTtl = config_.accessTokenTtl;
  opts.refreshTokenTtl = config_.refreshTokenTtl;
  opts.resetTtl = config_.resetTtl;
  opts.loginAttempts = config_.loginAttempts;
  opts.resetAttempts = config_.resetAttempts;
  opts.attemptWindow = config_.attemptWindow;
  opts.registerAttempts = config_.registerAttempts;
  opts.accountLockAfter = config_.accountLockAfter;
  opts.publicUrl = config_.publicUrl;
  accounts_ = std::make_unique<AccountsService>(*store_, *hasher_, *mailer_, key, opts, clock);
  backups_->on_restored([a = accounts_.get()] { a->forget_all(); });
  settings_ = std::make_unique<SettingsService>(*store_, clock);
  typologies_ = std::make_unique<TypologiesService>(*store_, clock);
  service_orders_ = std::make_unique<ServiceOrdersService>(*store_, clock, config_.utcOffsetMinutes);
  expenses_ = std::make_unique<ExpensesService>(*store_, clock);
  dashboard_ = std::make_unique<DashboardService>(*store_, clock, config_.utcOffsetMinutes);
  RoutesOptions ro;
  ro.mapsBaseUrl = config_.mapsUrl;
  ro.routingUrl = config_.routingUrl;
  ro.routingTimeout = std::chrono::milliseconds(config_.routingTimeoutMs);
  ro.ordering.threads = OrderingPool::threads_for(std::thread::hardware_concurrency());
  // Route writes waiting for or holding an ordering turn never take more than a quarter of the
  // request threads.
  ro.ordering.maxTurns = ro.ordering.maxWaiting = std::max<std::size_t>(8, config_.threads / 4);
  routes_ = std::make_unique<RoutesService>(*store_, *service_orders_, clock, ro);
  invoicing_ = std::make_unique<InvoicingService>(*store_, clock);
  // Orders and the profile are placed on the map by the server: written addresses go to the
  // geocoding queue, the route's start is located when it has no coordinates.
  geocoding_ = std::make_unique<GeocodingService>(*store_, clock, config_.geocoder);
  service_orders_->on_orders_written(
      [g = geocoding_.get()](UserId user, std::vector<std::int64_t> ids) { g->orders_written(user, std::move(ids)); });
  settings_->on_profile_saved([g = geocoding_.get()](const Address& a) { g->warm(a); });
  routes_->set_geocoder(geocoding_.get());
  http::HttpOptions h;
  h.allowedOrigins = config_.allowedOrigins;
  h.uiDir = config_.uiDir;
  h.maxBodyBytes = config_.maxBodyBytes;
  h.maxImportBytes = config_.maxImportBytes;
  h.threads = config_.threads;
  h.front.maxConnections = config_.maxConnections;
  // A budget below the largest body would refuse that body for ever.
  h.front.maxHeldBodyBytes = std::max({config_.bodyBudgetBytes, config_.maxBodyBytes, config_.maxImportBytes});
  h.front.headerTimeout = std::chrono::seconds(config_.headerTimeout);
  h.front.readTimeout = std::chrono::seconds(config_.readTimeout);
  h.front.bodyTimeout = std::chrono::seconds(config_.bodyTimeout);
  h.front.keepAliveTimeout = std::chrono::seconds(config_.keepAliveTimeout);
  h.front.keepAliveMax = config_.keepAliveMax;
  h.front.maxHeaders = config_.maxHeaders;
  h.front.maxHeaderBytes = config_.maxHeaderBytes;
  http_ = std::make_unique<http::HttpServer>(
      h, http::Services{*accounts_, *settings_, *service_orders_, *typologies_, *expenses_, *dashboard_, *routes_,
                        *invoicing_, *backups_, *geocoding_});
}

ServerApp::~ServerApp() {
  // The queue writes through the services: it stops before they go.
  if (geocoding_) geocoding_->stop();
}

int ServerApp::bind() {
  const int port = http_->bind(config_.listenHost, config_.listenPort);
  if (port > 0 && config_.publicUrl.empty()) accounts_->set_public_url(default_public_url(config_.listenHost, port));
  return port;
}
bool ServerApp::run() {
  geocoding_->start();
  return http_->run();
}
void ServerApp::stop() {
  http_->stop();
  geocoding_->stop();
}

}  // namespace tarvo
