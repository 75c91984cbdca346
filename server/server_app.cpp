#include "server_app.hpp"

#include <algorithm>
#include <sodium.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <stdexcept>
#include <thread>

#include "app/token_secret.hpp"

namespace tarvo {

ServerApp::ServerApp(const Config& config, Clock clock) : config_(config) {
#if defined(__GLIBC__)
  // Blocks of megabytes (list answers, request bodies) are mapped on their own and given back to
  // the system when freed. By default the allocator raises this threshold after the first such
  // free, and then keeps them in its heaps as free room that nothing of that size reuses: the
  // server's memory grew far past the kept answers' budget.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  store_ = store::open_store(config_.database, config_.dbPoolSize);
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
  routes_ = std::make_unique<RoutesService>(*store_, *service_orders_, clock, ro);
  invoicing_ = std::make_unique<InvoicingService>(*store_, clock);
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
  http_ = std::make_unique<http::HttpServer>(h, http::Services{*accounts_, *settings_, *service_orders_, *typologies_,
                                                               *expenses_, *dashboard_, *routes_, *invoicing_});
}

ServerApp::~ServerApp() = default;

int ServerApp::bind() {
  const int port = http_->bind(config_.listenHost, config_.listenPort);
  if (port > 0 && config_.publicUrl.empty()) accounts_->set_public_url(default_public_url(config_.listenHost, port));
  return port;
}
bool ServerApp::run() { return http_->run(); }
void ServerApp::stop() { http_->stop(); }

}  // namespace tarvo
