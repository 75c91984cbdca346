#pragma once
// The server's settings, from flags and TARVO_* environment variables (flags win).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/geocoder_options.hpp"
#include "security/passwords.hpp"

namespace tarvo {

struct SmtpSettings {
  std::string url;  // smtp://host:587 (STARTTLS when offered) or smtps://host:465
  std::string user;
  std::string password;
  std::string from;
};

struct Config {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8787;
  std::string database;         // sqlite:PATH or postgresql://…
  std::string uiDir;            // built UI served at "/"; empty: API only
  std::string tokenSecretFile;  // empty: the secret is kept in the database
  std::int64_t accessTokenTtl = 15 * 60;
  std::int64_t refreshTokenTtl = 30 * 24 * 3600;
  std::int64_t resetTtl = 15 * 60;
  SmtpSettings smtp;
  std::string outboxDir;
  std::vector<std::string> allowedOrigins;  // in addition to the app's and loopback ones
  std::string publicUrl;                    // base of the reset link; empty: http://HOST:PORT as bound
  unsigned threads = 64;
  std::size_t dbPoolSize = 16;
  std::size_t maxBodyBytes = 2 * 1024 * 1024;
  // Imports carry whole files of orders: 5,000 orders of about 1 KiB each fit.
  std::size_t maxImportBytes = 16 * 1024 * 1024;
  // Request bodies being received at once, all connections together; at least the largest body.
  std::size_t bodyBudgetBytes = 64 * 1024 * 1024;
  int loginAttempts = 10;     // failed sign-ins per e-mail and address in one window
  int resetAttempts = 10;     // reset and recovery requests per address in one window
  int registerAttempts = 10;  // registrations per address in one window
  int accountLockAfter = 10;  // failed sign-ins of one account that lock it
  // The connection front (http/front.hpp).
  std::size_t maxConnections = 4096;
  std::int64_t headerTimeout = 10, readTimeout = 10, bodyTimeout = 60, keepAliveTimeout = 5;  // seconds
  std::size_t keepAliveMax = 1000;
  std::size_t maxHeaders = 100;
  std::size_t maxHeaderBytes = 32 * 1024;
  std::int64_t attemptWindow = 15 * 60;
  // The office's local time, for "today" in deadline states: Brasília (no daylight saving).
  int utcOffsetMinutes = -180;
  // Routes: an OSRM-compatible engine (empty: the straight-line model), how long one call may
  // take, and the base of the directions link.
  std::string routingUrl;
  long routingTimeoutMs = 4000;
  std::string mapsUrl = "https://www.google.com/maps/dir/?api=1";
  // Addresses to coordinates (app/geocoding.hpp): the provider, its address, key and pace.
  GeocoderOptions geocoder;
  // The process that started this server and whose end stops it (0: none).
  long parentPid = 0;
  // Backups of a SQLite database: the folder given by flag (empty: the one chosen in the app,
  // else DATA/Backups), the data folder, and a test-only pause inside each backup.
  std::string backupDir;
  std::string dataDir;
  long backupTestPauseMs = 0;
  HashStrength hashStrength = HashStrength::interactive;  // not a flag: tests lower it
};

// The Windows build has no SMTP client (libcurl): its recovery mail goes to the outbox.
inline constexpr const char* kNoSmtpOnWindows =
    "--smtp-url is not available on Windows: recovery mail is written to the outbox folder (--outbox)";

struct ParsedArgs {
  std::optional<Config> config;  // nullopt with help or error
  bool help = false;
  std::string error;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup process_environment();

// Reads flags and environment; fills the defaults that depend on the user's data folder.
ParsedArgs parse_args(const std::vector<std::string>& args, const EnvLookup& env);
std::string help_text();
// http://HOST:PORT of a listen address, a wildcard host being reached on loopback.
std::string default_public_url(const std::string& host, int port);
// $XDG_DATA_HOME/com.tarvo.desktop, else ~/.local/share/com.tarvo.desktop; on Windows
// %LOCALAPPDATA%\com.tarvo.desktop.
std::string default_data_dir(const EnvLookup& env);

}  // namespace tarvo
