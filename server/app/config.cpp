#include "app/config.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>
#ifdef _WIN32
#include <windows.h>
#endif

#include "app/private_file.hpp"
#include "domain/calendar.hpp"

namespace tarvo {
namespace {

struct Option {
  const char* flag;
  const char* env;  // nullptr: flag only
  const char* arg;  // nullptr: no value
  const char* help;
};

const Option kOptions[] = {
    {"--listen", "TARVO_LISTEN", "HOST:PORT", "address to listen on (default 127.0.0.1:8787)"},
    {"--database", "TARVO_DATABASE", "URL",
     "sqlite:PATH or postgresql://user:pass@host:port/db (default sqlite:DATA/tarvo.db)"},
    {"--ui", "TARVO_UI_DIR", "DIR", "built UI to serve at / (browser mode); without it only /api is served"},
    {"--token-secret-file", "TARVO_TOKEN_SECRET_FILE", "FILE",
     "file holding the token-signing secret, created (mode 0600) when absent; without it the secret is "
     "generated once and kept in the database"},
    {"--access-token-ttl", "TARVO_ACCESS_TOKEN_TTL", "SECONDS", "lifetime of access tokens (default 900)"},
    {"--refresh-token-ttl", "TARVO_REFRESH_TOKEN_TTL", "SECONDS",
     "refresh tokens expire after this long unused (default 2592000, 30 days)"},
    {"--reset-ttl", "TARVO_RESET_TTL", "SECONDS", "validity of password-reset codes and links (default 900)"},
    {"--smtp-url", "TARVO_SMTP_URL", "URL",
     "send recovery mail through this server: smtp://host:587 (STARTTLS when offered) or smtps://host:465"},
    {"--smtp-user", "TARVO_SMTP_USER", "NAME", "SMTP user name"},
    {"--smtp-password-file", "TARVO_SMTP_PASSWORD_FILE", "FILE",
     "file holding the SMTP password (or set TARVO_SMTP_PASSWORD)"},
    {"--smtp-from", "TARVO_SMTP_FROM", "ADDRESS", "sender address of recovery mail (default no-reply@localhost)"},
    {"--outbox", "TARVO_OUTBOX", "DIR", "without SMTP, recovery mail is written here (default DATA/outbox)"},
    {"--allow-origin", "TARVO_ALLOW_ORIGINS", "ORIGIN",
     "another UI origin allowed to call the API with credentials (repeatable; the variable takes a "
     "comma-separated list). app://localhost and loopback http origins are always allowed"},
    {"--public-url", "TARVO_PUBLIC_URL", "URL", "base address of the reset link in mail (default http://LISTEN)"},
    {"--threads", "TARVO_THREADS", "N",
     "request threads; each request being answered holds one, idle or slow connections none (default 64)"},
    {"--max-connections", "TARVO_MAX_CONNECTIONS", "N",
     "open connections; past it the one that has waited longest for its client is closed (default 4096)"},
    {"--header-timeout", "TARVO_HEADER_TIMEOUT", "SECONDS",
     "a request's line and headers must arrive within this (default 10)"},
    {"--read-timeout", "TARVO_READ_TIMEOUT", "SECONDS", "longest pause while a request body arrives (default 10)"},
    {"--body-timeout", "TARVO_BODY_TIMEOUT", "SECONDS", "a whole request body must arrive within this (default 60)"},
    {"--keep-alive-timeout", "TARVO_KEEP_ALIVE_TIMEOUT", "SECONDS",
     "an idle connection is closed after this (default 5)"},
    {"--keep-alive-max", "TARVO_KEEP_ALIVE_MAX", "N", "requests answered on one connection (default 1000)"},
    {"--max-headers", "TARVO_MAX_HEADERS", "N",
     "most header lines of a request; more is refused with 431 (default 100)"},
    {"--max-header-bytes", "TARVO_MAX_HEADER_BYTES", "BYTES",
     "most bytes of a request's line and headers; more is refused with 431 (default 32768)"},
    {"--db-pool", "TARVO_DB_POOL", "N", "most database connections (default 16)"},
    {"--max-body", "TARVO_MAX_BODY", "BYTES", "largest request body accepted (default 2097152)"},
    {"--max-import-body", "TARVO_MAX_IMPORT_BODY", "BYTES",
     "largest body of an import of order texts (default 16777216)"},
    {"--body-budget", "TARVO_BODY_BUDGET", "BYTES",
     "request bodies being received at once, all together; a new one beyond it is refused with 503 "
     "(default 67108864, at least the largest body)"},
    {"--login-attempts", "TARVO_LOGIN_ATTEMPTS", "N",
     "failed sign-ins allowed per e-mail and client address per window (default 10)"},
    {"--reset-attempts", "TARVO_RESET_ATTEMPTS", "N",
     "password-recovery requests allowed per client address per window (default 10)"},
    {"--register-attempts", "TARVO_REGISTER_ATTEMPTS", "N",
     "registrations allowed per client address per window (default 10)"},
    {"--account-lock-after", "TARVO_ACCOUNT_LOCK_AFTER", "N",
     "failed sign-ins of one account, from any address, that lock it: 1 minute, doubling with each further "
     "failure up to an hour (default 10)"},
    {"--attempt-window", "TARVO_ATTEMPT_WINDOW", "SECONDS", "length of the attempt window (default 900)"},
    {"--utc-offset", "TARVO_UTC_OFFSET", "+HH:MM",
     "the office's offset from UTC; deadlines are counted in its calendar days (default -03:00, Brasília)"},
    {"--routing-url", "TARVO_ROUTING_URL", "URL",
     "an OSRM-compatible routing engine (http://host:port) for route travel times, distances and road paths; "
     "without it, or when it fails, the straight-line model is used"},
    {"--routing-timeout", "TARVO_ROUTING_TIMEOUT", "MS", "how long a routing-engine call may take (default 4000)"},
    {"--maps-url", "TARVO_MAPS_URL", "URL",
     "base of the directions link of a route (default https://www.google.com/maps/dir/?api=1)"},
    {"--backup-dir", "TARVO_BACKUP_DIR", "DIR",
     "folder for the automatic backups of a SQLite database (default: the one chosen in the app, else "
     "DATA/Backups); given here, the app cannot change it"},
    {"--geocoder", "TARVO_GEOCODER", "NAME",
     "who turns addresses into coordinates: nominatim (no key; the default), openrouteservice (with "
     "--geocoder-key-file; the default when a key is given) or none"},
    {"--geocoder-url", "TARVO_GEOCODER_URL", "URL",
     "base address of the geocoder (default https://nominatim.openstreetmap.org, or "
     "https://api.openrouteservice.org)"},
    {"--geocoder-key-file", "TARVO_GEOCODER_KEY_FILE", "FILE", "file holding the openrouteservice key"},
    {"--geocoder-interval", "TARVO_GEOCODER_INTERVAL", "MS",
     "pause after each geocoder answer before the next request (default 1000: the public service's limit)"},
    {"--geocoder-timeout", "TARVO_GEOCODER_TIMEOUT", "MS", "how long a geocoder call may take (default 8000)"},
    {"--geocoder-user-agent", "TARVO_GEOCODER_USER_AGENT", "TEXT",
     "how the server names itself to the geocoder (default Tarvo/1.0 …)"},
    {"--parent-pid", nullptr, "PID",
     "stop when the process PID that started this server ends (the desktop window passes its own)"},
    {"--help", nullptr, nullptr, "show this text"},
};

template <class T>
bool to_number(const std::string& s, T& out, T min, T max) {
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  out = v;
  return true;
}

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

std::optional<std::string> read_secret_file(const std::string& path) {
  std::ifstream f(path);
  if (!f) return std::nullopt;
  std::string s;
  std::getline(f, s);
  return s;
}

}  // namespace

#ifdef _WIN32
// Windows keeps the environment in UTF-16; its narrow form is in the ANSI code page.
EnvLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    std::wstring wname(name.begin(), name.end());  // variable names are ASCII
    const wchar_t* v = ::_wgetenv(wname.c_str());
    if (!v) return std::nullopt;
    const int wlen = static_cast<int>(std::wcslen(v));
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, v, wlen, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, v, wlen, out.data(), n, nullptr, nullptr);
    return out;
  };
}
#else
EnvLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}
#endif

std::string default_public_url(const std::string& host, int port) {
  const bool any_host = host == "0.0.0.0" || host == "::" || host.empty();
  std::string h = any_host ? "127.0.0.1" : host;
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return "http://" + h + ":" + std::to_string(port);
}

std::string default_data_dir(const EnvLookup& env) {
#ifdef _WIN32
  if (auto x = env("LOCALAPPDATA"); x && !x->empty()) return *x + "\\com.tarvo.desktop";
  if (auto h = env("USERPROFILE"); h && !h->empty()) return *h + "\\AppData\\Local\\com.tarvo.desktop";
  return ".\\com.tarvo.desktop";
#endif
  if (auto x = env("XDG_DATA_HOME"); x && !x->empty()) return *x + "/com.tarvo.desktop";
  if (auto h = env("HOME"); h && !h->empty()) return *h + "/.local/share/com.tarvo.desktop";
  return "./com.tarvo.desktop";
}

std::string help_text() {
  std::ostringstream out;
  out << "Usage: tarvo-server [options]\n"
         "       tarvo-server backup --to FILE [--database URL]     copy a SQLite database (gzip)\n"
         "       tarvo-server backup [--before-update]             the same into the backup folder\n"
         "       tarvo-server restore --from FILE [--database URL]  put a backup in its place\n"
         "       (both refuse while a server uses the database)\n\n"
         "The Tarvo API server. Serves the API under /api and, with --ui, the built UI at /.\n"
         "Every option may also be given by the environment variable named beside it; a flag wins.\n"
#ifdef _WIN32
         "DATA is %LOCALAPPDATA%\\com.tarvo.desktop.\n\n";
#else
         "DATA is $XDG_DATA_HOME/com.tarvo.desktop (or ~/.local/share/com.tarvo.desktop).\n\n";
#endif
  for (const auto& o : kOptions) {
    std::string head = std::string("  ") + o.flag + (o.arg ? std::string(" ") + o.arg : "");
    out << head << "\n      " << o.help;
    if (o.env) out << "  [" << o.env << "]";
    out << "\n";
  }
  out << "\nWithout --smtp-url, recovery mail is written as .eml files into the outbox and the\n"
         "server prints the outbox path at start.\n";
  return out.str();
}

ParsedArgs parse_args(const std::vector<std::string>& args, const EnvLookup& env) {
  ParsedArgs result;
  // Environment first, then flags over it.
  std::map<std::string, std::vector<std::string>> values;
  for (const auto& o : kOptions)
    if (o.env)
      if (auto v = env(o.env)) {
        if (std::string(o.flag) == "--allow-origin")
          values[o.flag] = split_commas(*v);
        else
          values[o.flag] = {*v};
      }
  std::map<std::string, bool> from_flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], v;
    bool has_inline = false;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      v = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_inline = true;
    }
    const Option* opt = nullptr;
    for (const auto& o : kOptions)
      if (a == o.flag) opt = &o;
    if (!opt) {
      result.error = "unknown option: " + args[i];
      return result;
    }
    if (!opt->arg) {
      if (a == "--help") result.help = true;
      continue;
    }
    if (!has_inline) {
      if (i + 1 >= args.size()) {
        result.error = a + " needs a value (" + opt->arg + ")";
        return result;
      }
      v = args[++i];
    }
    auto& slot = values[a];
    if (!from_flags[a]) slot.clear();  // flags replace what the environment gave
    from_flags[a] = true;
    if (a == "--allow-origin")
      slot.push_back(v);
    else
      slot = {v};
  }
  if (result.help) return result;

  Config c;
  auto get = [&](const char* flag) -> std::optional<std::string> {
    auto it = values.find(flag);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
  };
  auto fail = [&](std::string msg) {
    result.error = std::move(msg);
    return result;
  };
  // The bounds take the field's type: written as long, they are 32 bits on Windows.
  auto number = [&](const char* flag, auto& out, auto min, auto max) {
    using T = std::remove_reference_t<decltype(out)>;
    if (auto v = get(flag))
      if (!to_number(*v, out, static_cast<T>(min), static_cast<T>(max))) return false;
    return true;
  };

  if (auto v = get("--listen")) {
    auto colon = v->rfind(':');
    if (colon == std::string::npos || colon == 0 || !to_number(v->substr(colon + 1), c.listenPort, 0, 65535))
      return fail("--listen takes HOST:PORT, e.g. 127.0.0.1:8787");
    c.listenHost = v->substr(0, colon);
    if (c.listenHost.size() > 2 && c.listenHost.front() == '[' && c.listenHost.back() == ']')
      c.listenHost = c.listenHost.substr(1, c.listenHost.size() - 2);
  }
  const auto data_dir = default_data_dir(env);
  c.database = get("--database").value_or("sqlite:" + data_dir + "/tarvo.db");
  if (c.database.rfind("sqlite:", 0) != 0 && c.database.rfind("postgresql://", 0) != 0 &&
      c.database.rfind("postgres://", 0) != 0)
    return fail("--database takes sqlite:PATH or postgresql://…");
  if (c.database == "sqlite:") return fail("--database sqlite: needs a file path");
  c.uiDir = get("--ui").value_or("");
  c.tokenSecretFile = get("--token-secret-file").value_or("");
  if (!number("--access-token-ttl", c.accessTokenTtl, 1L, 7L * 24 * 3600))
    return fail("--access-token-ttl takes seconds, 1 to 604800");
  if (!number("--refresh-token-ttl", c.refreshTokenTtl, 60L, 366L * 24 * 3600))
    return fail("--refresh-token-ttl takes seconds, 60 to 31622400");
  if (!number("--reset-ttl", c.resetTtl, 1L, 7L * 24 * 3600)) return fail("--reset-ttl takes seconds, 1 to 604800");
  c.smtp.url = get("--smtp-url").value_or("");
#ifdef _WIN32
  if (!c.smtp.url.empty()) return fail(kNoSmtpOnWindows);
#endif
  if (!c.smtp.url.empty() && c.smtp.url.rfind("smtp://", 0) != 0 && c.smtp.url.rfind("smtps://", 0) != 0)
    return fail("--smtp-url takes smtp://host:port or smtps://host:port");
  c.smtp.user = get("--smtp-user").value_or("");
  if (auto f = get("--smtp-password-file")) {
    auto pw = read_secret_file(*f);
    if (!pw) return fail("cannot read the SMTP password file " + *f);
    c.smtp.password = *pw;
  } else if (auto pw = env("TARVO_SMTP_PASSWORD")) {
    c.smtp.password = *pw;
  }
  c.smtp.from = get("--smtp-from").value_or("no-reply@localhost");
  if (c.smtp.from.find_first_of("\r\n<>") != std::string::npos) return fail("--smtp-from takes a plain address");
  c.outboxDir = get("--outbox").value_or(data_dir + "/outbox");
  if (auto it = values.find("--allow-origin"); it != values.end()) c.allowedOrigins = it->second;
  for (const auto& o : c.allowedOrigins)
    if (o.find("://") == std::string::npos || o.back() == '/')
      return fail("--allow-origin takes an origin such as https://tarvo.example.com (no trailing /)");
  // Without --public-url the link points at this server's own browser mode; the port is
  // known once bound (--listen HOST:0 lets the system choose it).
  c.publicUrl = get("--public-url").value_or("");
  while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
  if (!number("--threads", c.threads, 2u, 1024u)) return fail("--threads takes a number, 2 to 1024");
  if (!number("--parent-pid", c.parentPid, 1L, 2147483647L)) return fail("--parent-pid takes a process number");
  if (!number("--db-pool", c.dbPoolSize, std::size_t{1}, std::size_t{512}))
    return fail("--db-pool takes a number, 1 to 512");
  if (!number("--max-body", c.maxBodyBytes, std::size_t{1024}, std::size_t{1} << 30))
    return fail("--max-body takes bytes, 1024 to 1073741824");
  if (!number("--max-import-body", c.maxImportBytes, std::size_t{1024}, std::size_t{1} << 30))
    return fail("--max-import-body takes bytes, 1024 to 1073741824");
  if (!number("--body-budget", c.bodyBudgetBytes, std::size_t{1024}, std::size_t{1} << 34))
    return fail("--body-budget takes bytes, 1024 to 17179869184");
  if (!number("--login-attempts", c.loginAttempts, 1, 100000)) return fail("--login-attempts takes a number");
  if (!number("--reset-attempts", c.resetAttempts, 1, 100000)) return fail("--reset-attempts takes a number");
  if (!number("--attempt-window", c.attemptWindow, 1L, 86400L)) return fail("--attempt-window takes seconds");
  if (!number("--register-attempts", c.registerAttempts, 1, 100000)) return fail("--register-attempts takes a number");
  if (!number("--account-lock-after", c.accountLockAfter, 1, 100000))
    return fail("--account-lock-after takes a number");
  if (!number("--max-connections", c.maxConnections, std::size_t{16}, std::size_t{1} << 20))
    return fail("--max-connections takes a number, 16 to 1048576");
  const auto seconds = [&](const char* flag, std::int64_t& out) { return number(flag, out, 1L, 3600L); };
  if (!seconds("--header-timeout", c.headerTimeout)) return fail("--header-timeout takes seconds, 1 to 3600");
  if (!seconds("--read-timeout", c.readTimeout)) return fail("--read-timeout takes seconds, 1 to 3600");
  if (!seconds("--body-timeout", c.bodyTimeout)) return fail("--body-timeout takes seconds, 1 to 3600");
  if (!seconds("--keep-alive-timeout", c.keepAliveTimeout))
    return fail("--keep-alive-timeout takes seconds, 1 to 3600");
  if (!number("--keep-alive-max", c.keepAliveMax, std::size_t{1}, std::size_t{1} << 30))
    return fail("--keep-alive-max takes a number");
  if (!number("--max-headers", c.maxHeaders, std::size_t{8}, std::size_t{10000}))
    return fail("--max-headers takes a number, 8 to 10000");
  if (!number("--max-header-bytes", c.maxHeaderBytes, std::size_t{1024}, std::size_t{1} << 20))
    return fail("--max-header-bytes takes bytes, 1024 to 1048576");
  if (auto v = get("--utc-offset")) {
    auto minutes = parse_utc_offset(*v);
    if (!minutes) return fail("--utc-offset takes +HH:MM or -HH:MM, e.g. -03:00");
    c.utcOffsetMinutes = *minutes;
  }
  c.routingUrl = get("--routing-url").value_or("");
  while (!c.routingUrl.empty() && c.routingUrl.back() == '/') c.routingUrl.pop_back();
  if (!c.routingUrl.empty() && c.routingUrl.rfind("http://", 0) != 0 && c.routingUrl.rfind("https://", 0) != 0)
    return fail("--routing-url takes http://host:port (optionally with a path)");
  if (!number("--routing-timeout", c.routingTimeoutMs, 50L, 60000L))
    return fail("--routing-timeout takes milliseconds, 50 to 60000");
  c.mapsUrl = get("--maps-url").value_or(c.mapsUrl);
  if (c.mapsUrl.rfind("http://", 0) != 0 && c.mapsUrl.rfind("https://", 0) != 0)
    return fail("--maps-url takes an http:// or https:// address");
  c.dataDir = data_dir;
  c.backupDir = get("--backup-dir").value_or("");
  if (!c.backupDir.empty() && !utf8_path(c.backupDir).is_absolute())
    return fail("--backup-dir takes an absolute folder path");
  // Test only, never documented: holds each backup half-way so a test can kill the server there.
  if (auto pause = env("TARVO_BACKUP_TEST_PAUSE_MS"); pause && !to_number(*pause, c.backupTestPauseMs, 0L, 600000L))
    return fail("TARVO_BACKUP_TEST_PAUSE_MS takes milliseconds");
  // Geocoding: the provider, its address and key, its pace.
  if (auto f = get("--geocoder-key-file")) {
    auto key = read_secret_file(*f);
    if (!key || key->empty()) return fail("cannot read the geocoder key file " + *f);
    c.geocoder.apiKey = *key;
  }
  c.geocoder.provider = get("--geocoder").value_or(c.geocoder.apiKey.empty() ? "nominatim" : "openrouteservice");
  if (c.geocoder.provider != "nominatim" && c.geocoder.provider != "openrouteservice" && c.geocoder.provider != "none")
    return fail("--geocoder takes nominatim, openrouteservice or none");
  if (c.geocoder.provider == "openrouteservice" && c.geocoder.apiKey.empty())
    return fail("--geocoder openrouteservice needs --geocoder-key-file");
  c.geocoder.baseUrl = get("--geocoder-url").value_or("");
  while (!c.geocoder.baseUrl.empty() && c.geocoder.baseUrl.back() == '/') c.geocoder.baseUrl.pop_back();
  if (!c.geocoder.baseUrl.empty() && c.geocoder.baseUrl.rfind("http://", 0) != 0 &&
      c.geocoder.baseUrl.rfind("https://", 0) != 0)
    return fail("--geocoder-url takes http://host:port or https://host (optionally with a path)");
  long interval = c.geocoder.interval.count(), timeout = c.geocoder.timeout.count();
  if (!number("--geocoder-interval", interval, 0L, 60000L))
    return fail("--geocoder-interval takes milliseconds, 0 to 60000");
  if (!number("--geocoder-timeout", timeout, 50L, 60000L))
    return fail("--geocoder-timeout takes milliseconds, 50 to 60000");
  c.geocoder.interval = std::chrono::milliseconds(interval);
  c.geocoder.timeout = std::chrono::milliseconds(timeout);
  if (auto ua = get("--geocoder-user-agent")) {
    if (ua->empty() || ua->size() > 200 || ua->find_first_of("\r\n") != std::string::npos)
      return fail("--geocoder-user-agent takes one line of up to 200 characters");
    c.geocoder.userAgent = *ua;
  }
  result.config = c;
  return result;
}

}  // namespace tarvo
