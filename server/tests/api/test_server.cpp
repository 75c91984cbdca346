/*
 * Runs a real server inside the test process and talks to it over loopback HTTP. TestDatabase
 * supplies a fresh database, TestServer points its configuration there, binds, runs the app on its
 * own thread and waits until it answers. The verb helpers go through send(), which turns the
 * answer into a Reply. A shared clock offset lets tests move the server's time while it runs, and
 * mail is read back from the outbox folder. Teardown must stop the app before its outbox and
 * database are removed.
 */
#include "test_server.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <sstream>
#ifndef _WIN32
#include <pqxx/pqxx>
#endif

namespace tarvo::test {
namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so both give sqlite.
std::string backend() {
  const char* b = std::getenv("TARVO_TEST_DATABASE");
  return b && *b ? b : "sqlite";
}

fs::path make_temp_dir() {
#ifdef _WIN32
  // No mkdtemp: a random name, taken only when create_directory made it.
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    const auto dir = fs::temp_directory_path() / ("tarvo-server-test." + std::to_string(rd()));
    // create_directory answers false for a folder that already exists, so a name collision leads
    // to another try instead of a shared folder.
    if (fs::create_directory(dir)) return dir;
  }
  throw std::runtime_error("cannot make a temporary folder");
#else
  std::string tmpl = (fs::temp_directory_path() / "tarvo-server-test.XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside the buffer, so the string must be writable and holds the
  // real path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
#endif
}

#ifndef _WIN32
std::string admin_url() {
  const char* u = std::getenv("TARVO_TEST_PG_URL");
  if (!u || !*u)
    throw std::runtime_error(
        "TARVO_TEST_DATABASE=postgres needs TARVO_TEST_PG_URL; run the suite through tests/with-postgres.sh");
  return u;
}

// Swaps the database name and keeps the options: a URL ending in /main?a=1 with db "t" ends in
// /t?a=1.
std::string with_database(const std::string& url, const std::string& db) {
  auto slash = url.rfind('/');
  auto q = url.find('?', slash);
  return url.substr(0, slash + 1) + db + (q == std::string::npos ? "" : url.substr(q));
}
#endif

Reply to_reply(const httplib::Result& r) {
  Reply out;
  if (!r) throw std::runtime_error("no answer from the test server: " + httplib::to_string(r.error()));
  out.status = r->status;
  out.text = r->body;
  out.headers = r->headers;
  // With exceptions off, text that is not JSON parses to a discarded value, which becomes null
  // below; the raw answer stays in text.
  out.body = json::parse(r->body, nullptr, false);
  if (out.body.is_discarded()) out.body = nullptr;
  return out;
}

}  // namespace

// Header names compare without regard to case. The first match wins, and a missing header gives
// the same empty string as an empty one.
std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

TestDatabase::TestDatabase() {
  if (backend() == "sqlite") {
    dir_ = make_temp_dir();
    url_ = "sqlite:" + (dir_ / "tarvo.db").string();
  } else if (backend() == "postgres") {
#ifdef _WIN32
    throw std::runtime_error("the Windows build has no PostgreSQL client");
#else
    static std::atomic<int> n{0};
    // The process id keeps test processes running side by side apart, the counter the databases
    // within one process.
    pg_name_ = "tarvo_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
    pqxx::connection c(admin_url());
    // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, hence
    // nontransaction here and in the destructor.
    pqxx::nontransaction t(c);
    t.exec("CREATE DATABASE " + pg_name_);
    url_ = with_database(admin_url(), pg_name_);
#endif
  } else {
    throw std::runtime_error("TARVO_TEST_DATABASE must be sqlite or postgres");
  }
}

TestDatabase::~TestDatabase() {
  try {
#ifndef _WIN32
    if (!pg_name_.empty()) {
      pqxx::connection c(admin_url());
      pqxx::nontransaction t(c);
      // FORCE ends sessions still connected, which would otherwise make the drop fail.
      t.exec("DROP DATABASE IF EXISTS " + pg_name_ + " WITH (FORCE)");
    }
#endif
    if (!dir_.empty()) fs::remove_all(dir_);
  } catch (...) {
  }
}

TestServer::TestServer(const std::function<void(Config&)>& tune) {
  dir_ = make_temp_dir();
  config_.listenHost = "127.0.0.1";
  // Port 0 lets the system pick a free port; start() learns the number from bind().
  config_.listenPort = 0;
  config_.database = db_.url();
  config_.outboxDir = (dir_ / "outbox").string();
  config_.publicUrl = "http://127.0.0.1:9";
  config_.threads = 8;
  config_.dbPoolSize = 4;
  // Argon2id at its lowest cost: the suite hashes many passwords.
  config_.hashStrength = HashStrength::minimal;
  // Suites register many accounts from one address; the limit has its own test.
  config_.registerAttempts = 100000;
  // No outside host: suites that locate addresses set up a loopback stand-in.
  config_.geocoder.provider = "none";
  // Runs after the defaults above, so a test can override each of them.
  if (tune) tune(config_);
  try {
    start();
  } catch (...) {
    fs::remove_all(dir_);  // no destructor runs for a constructor that throws
    throw;
  }
}

TestServer::~TestServer() {
  // The server stops before its outbox goes. db_ is a member, so its database is removed only
  // after this body has finished.
  stop();
  fs::remove_all(dir_);
}

void TestServer::start() {
  auto offset = offset_;
  // The clock holds its own share of the offset, so advance() and set_now() reach a running
  // server. The offset is not reset by stop(), so a restarted server keeps the shifted time.
  app_ = std::make_unique<ServerApp>(config_, [offset] { return system_clock()() + offset->load(); });
  port_ = app_->bind();
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { app_->run(); });
  // Wait until it answers.
  httplib::Client c("127.0.0.1", port_);
  for (int i = 0; i < 200; ++i) {
    // A result is true once a response arrives, whatever its status, so a 401 also proves the
    // server is up. The pauses add up to about 2 seconds at most.
    if (c.Get("/api/auth/me")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("test server did not answer");
}

void TestServer::stop() {
  if (!app_) return;
  app_->stop();
  thread_.join();
  app_.reset();
}

// Changes made by tune stay in config_ for later restarts. With listenPort still 0 the port may
// differ afterwards, so port() has to be read again.
void TestServer::restart(const std::function<void(Config&)>& tune) {
  stop();
  if (tune) tune(config_);
  start();
}

Reply TestServer::send(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& token, const httplib::Headers& extra) {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(20, 0);
  // Paths go out exactly as the tests write them, already encoded as a browser would.
  c.set_url_encode(false);
  httplib::Headers h = extra;
  // An empty token sends no Authorization header, which is how tests make anonymous requests.
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = h;
  req.body = body;
  // A Content-Type passed in extra wins over the JSON default.
  if (!body.empty() && !req.has_header("Content-Type")) req.set_header("Content-Type", "application/json");
  return to_reply(c.send(req));
}

Reply TestServer::get(const std::string& path, const std::string& token, const httplib::Headers& extra) {
  return send("GET", path, "", token, extra);
}
Reply TestServer::post(const std::string& path, const json& body, const std::string& token) {
  return send("POST", path, body.dump(), token);
}
Reply TestServer::put(const std::string& path, const json& body, const std::string& token) {
  return send("PUT", path, body.dump(), token);
}

Reply TestServer::patch(const std::string& path, const json& body, const std::string& token) {
  return send("PATCH", path, body.dump(), token);
}
Reply TestServer::del(const std::string& path, const std::string& token) { return send("DELETE", path, "", token); }

std::vector<std::string> TestServer::mails() const {
  std::vector<fs::path> files;
  if (fs::exists(config_.outboxDir))
    for (const auto& e : fs::directory_iterator(config_.outboxDir))
      if (e.path().extension() == ".eml") files.push_back(e.path());
  // Directory iteration has no fixed order. Sorting is by path, so the last entry is the newest
  // only as far as file names sort by time.
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  }
  return out;
}

// Only e-mail and password vary; accounts made with this body share the same CPF and phone.
json registration(const std::string& email, const std::string& password) {
  return {{"name", "Maria da Silva"},
          {"email", email},
          {"password", password},
          {"phone", "11 98765-4321"},
          {"cpf", "123.456.789-01"},
          {"companyName", "Silva Engenharia"},
          {"professionId", 2},
          {"address",
           {{"zipCode", "01001-000"},
            {"street", "Praça da Sé"},
            {"number", "100"},
            {"complement", "Sala 2"},
            {"neighborhood", "Sé"},
            {"city", "São Paulo"},
            {"state", "SP"}}}};
}

Account register_account(TestServer& s, const std::string& email, const std::string& password) {
  auto r = s.post("/api/auth/register", registration(email, password));
  // Throws because gtest's ASSERT macros work only in functions returning void; the exception
  // still fails the calling test.
  if (r.status != 201) throw std::runtime_error("registration failed: " + r.text);
  return {email, password, r.body["data"]["session"]["token"], r.body["data"]["refreshToken"],
          r.body["data"]["user"]["id"]};
}

RecoveryMail latest_recovery_mail(const TestServer& s, const std::string& email) {
  auto all = s.mails();
  // Searches from the end. The last mail to this address must be the recovery mail: one of another
  // kind makes this throw instead of falling back to an older one.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->find("To: <" + email + ">") == std::string::npos) continue;
    std::smatch code, token;
    if (!std::regex_search(*it, code, std::regex(R"(Código de verificação: (\d{6}))")) ||
        !std::regex_search(*it, token, std::regex(R"(/reset-password\?token=([A-Za-z0-9_-]+))")))
      throw std::runtime_error("recovery mail without code or link: " + *it);
    return {code[1], token[1], *it};
  }
  throw std::runtime_error("no recovery mail for " + email);
}

}  // namespace tarvo::test
