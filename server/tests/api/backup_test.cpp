// Backups of the local database through the API: a copy taken under concurrent writes restores
// to what was acknowledged before it began; damaged or foreign files are refused with nothing
// changed; the folder can be chosen; a PostgreSQL server leaves backups to its own tools.
#include "store/backup.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <sqlite3.h>
#include <thread>
#include <zlib.h>

#include "store/files.hpp"
#include "store/migrations.hpp"
#include "test_server.hpp"

namespace tarvo::test {
namespace {
namespace fs = std::filesystem;

// The smallest order these tests need; the customer name is what tells one order from another.
json order_body(const std::string& customer) {
  return {{"typologyId", 2}, {"customer", customer}, {"receiveDate", "2025-03-10"}};
}

std::set<std::int64_t> order_ids(TestServer& s, const std::string& token) {
  auto r = s.get("/api/os", token);
  // Throws because the fatal gtest checks can be used only in functions that return void. A failed
  // list then ends the test instead of passing for an empty set.
  if (r.status != 200) throw std::runtime_error("list failed: " + r.text);
  std::set<std::int64_t> ids;
  for (const auto& o : r.body["data"]) ids.insert(o["id"].get<std::int64_t>());
  return ids;
}

// Callers register without giving a password, so the one written here has to stay the same as the
// default of register_account.
std::string sign_in(TestServer& s, const std::string& email) {
  auto r = s.post("/api/auth/login", {{"email", email}, {"password", "Senha#123"}});
  if (r.status != 200) throw std::runtime_error("login failed: " + r.text);
  return r.body["data"]["session"]["token"].get<std::string>();
}

fs::path backup_dir(TestServer& s) {
  // Drops the 7 characters of "sqlite:", so "sqlite:/tmp/a/x.db" leads to "/tmp/a/Backups".
  // Callers check for that prefix before they get here.
  auto db = fs::path(s.config().database.substr(7));
  return db.parent_path() / "Backups";
}

// Joins the first column of all rows, each followed by a semicolon. A sound database answers
// integrity_check with one row, giving "ok;", and foreign_key_check with no rows, giving an empty
// text. It runs on the server's own store, so after a restore it reads the restored data.
std::string one_check(TestServer& s, const char* pragma) {
  auto session = s.store().database().session();
  auto rows = session->query(pragma);
  std::string out;
  for (const auto& r : rows) out += r.text(0) + ";";
  return out;
}

void write_gzip(const fs::path& path, const std::string& bytes) {
  gzFile f = gzopen(path.string().c_str(), "wb");
  // The bytes are compressed as they come, whatever they hold, so a file can be sound gzip without
  // being a database. Closing writes the end of the stream and must come before anything reads the
  // file.
  gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(f);
}

std::string read_all(const fs::path& p) {
  // Binary mode keeps line-end translation away from compressed bytes; the default-made second
  // iterator below marks the end of the stream.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A SQLite file made by running `sql` in a fresh database.
fs::path sqlite_file(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Opening creates the file when it does not exist, and closing it below lets go of it before the
  // server is asked to read it.
  sqlite3_open(path.string().c_str(), &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

// Eight writers keep adding orders while a copy is taken and then restored. The sets of order ids
// then have to nest: before is part of now, and now is part of all_written.
TEST(Backups, ACopyTakenDuringWritesRestoresEveryWriteAcknowledgedBeforeIt) {
  TestServer s([](Config& c) { c.dbPoolSize = 8; });
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "ana@example.com");

  // Guards acknowledged, which the writers fill while the test's own thread reads it. The two
  // atomics need no lock.
  std::mutex m;
  std::set<std::int64_t> acknowledged;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; !stop; ++i) {
        auto r = s.post("/api/os", order_body("Cliente " + std::to_string(w) + "-" + std::to_string(i)), a.token);
        if (r.status != 201) {
          ++failures;
          continue;
        }
        // An id is noted only after its 201 has arrived. An order may therefore be in the database
        // and not yet in the set, but never the other way round.
        std::lock_guard lock(m);
        acknowledged.insert(r.body["data"]["id"].get<std::int64_t>());
      }
    });
  // Let some writes land, then take the copy while the writers go on.
  while (true) {
    // The lock is let go at the end of each round, so the writers can add their ids between two
    // looks.
    std::lock_guard lock(m);
    if (acknowledged.size() >= 40) break;
  }
  std::set<std::int64_t> before;
  {
    std::lock_guard lock(m);
    // This snapshot is complete before the backup is asked for, so every id in it was acknowledged
    // earlier and has to be in the copy.
    before = acknowledged;
  }
  auto taken = s.post("/api/system/backups", json::object(), a.token);
  ASSERT_EQ(taken.status, 201) << taken.text;
  const auto name = taken.body["data"]["name"].get<std::string>();
  // Writes after the copy answered must be gone after the restore.
  std::size_t after_copy = 0;
  while (after_copy < 20) {
    std::lock_guard lock(m);
    after_copy = acknowledged.size() - before.size();
  }
  stop = true;
  // Once the writers have been joined, the list below is the final state of the database before
  // the restore.
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  // Has to be read before the restore, which ends the session of a.token and replaces the data.
  const auto all_written = order_ids(s, a.token);

  auto status = s.get("/api/system/backups", a.token);
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body["data"]["lastGood"]["name"], name);
  EXPECT_GT(status.body["data"]["lastGood"]["size"].get<std::int64_t>(), 0);

  auto restored = s.post("/api/system/backups/restore", {{"name", name}}, a.token);
  ASSERT_EQ(restored.status, 200) << restored.text;
  // The database that was replaced is kept as a copy of its own.
  EXPECT_TRUE(fs::exists(backup_dir(s) / restored.body["data"]["safetyCopy"].get<std::string>()));

  // Every session ended: the page signs in again.
  EXPECT_EQ(s.get("/api/os", a.token).status, 401);
  // The refresh token dies as well; otherwise the page could carry on a session from the replaced
  // database without signing in.
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}}).status, 401);
  const auto token = sign_in(s, "ana@example.com");
  const auto now = order_ids(s, token);
  for (auto id : before) EXPECT_TRUE(now.count(id)) << "order " << id << " acknowledged before the copy is missing";
  // Fewer orders than were written shows that the database really went back; the next line shows
  // that nothing appears that was never written.
  EXPECT_LT(now.size(), all_written.size());
  for (auto id : now) EXPECT_TRUE(all_written.count(id));
  EXPECT_EQ(one_check(s, "PRAGMA integrity_check"), "ok;");
  EXPECT_EQ(one_check(s, "PRAGMA foreign_key_check"), "");

  // The server goes on writing to the restored database, and lists what it holds.
  auto more = s.post("/api/os", order_body("Depois"), token);
  ASSERT_EQ(more.status, 201) << more.text;
  EXPECT_EQ(order_ids(s, token).size(), now.size() + 1);
}

TEST(Backups, ADamagedOrForeignFileIsRefusedAndNothingChanges) {
  TestServer s;
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "bia@example.com");
  ASSERT_EQ(s.post("/api/os", order_body("Antes"), a.token).status, 201);
  auto taken = s.post("/api/system/backups", json::object(), a.token);
  ASSERT_EQ(taken.status, 201) << taken.text;
  // The second order is written after the copy, so the count tells the states apart: 2 while
  // nothing changed, 1 if that copy had been restored.
  ASSERT_EQ(s.post("/api/os", order_body("Depois"), a.token).status, 201);
  const auto good = read_all(backup_dir(s) / taken.body["data"]["name"].get<std::string>());

  const auto dir = fs::path(s.config().database.substr(7)).parent_path() / "files";
  fs::create_directories(dir);
  // Half of a real copy: it starts as valid gzip and breaks off. The stream is a temporary, closed
  // at the end of the statement, so the bytes are on file before the server looks.
  std::ofstream(dir / "cut.db.gz", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(dir / "text.txt") << "isto não é um backup\n";
  // A folder with the name of a backup, to be refused as not being a file.
  fs::create_directories(dir / "pasta.db.gz");
  // Sound gzip that unpacks to 4096 letters, so the refusal has to come from the content and not
  // from the packing.
  write_gzip(dir / "text.gz", std::string(4096, 'x'));
  // A real SQLite database, but without the table that records migrations.
  sqlite_file(dir / "foreign.db", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);");
  // The table has the right shape and version 1, but under another name, so the version number
  // alone must not pass for a Tarvo database.
  sqlite_file(dir / "renamed.db",
              "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT, applied_at BIGINT);"
              "INSERT INTO schema_migrations VALUES (1, 'outra_coisa', 0);");
  // One above the newest version this build knows, worked out at run time so that the case stays
  // valid when migrations are added.
  sqlite_file(dir / "newer.db",
              "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT, applied_at BIGINT);"
              "INSERT INTO schema_migrations VALUES (" +
                  std::to_string(store::latest_schema_version() + 1) + ", 'futura', 0);");
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"cut.db.gz", "incompleto ou danificado"},   {"text.txt", "não é um backup do Tarvo"},
      {"text.gz", "não é um backup do Tarvo"},     {"foreign.db", "não é um backup do Tarvo"},
      {"renamed.db", "não é um backup do Tarvo"},  {"newer.db", "versão mais nova"},
      {"missing.db.gz", "Não foi possível abrir"}, {"pasta.db.gz", "não é um arquivo"},
  };
  // A restore that goes through adds a safety copy, so an unchanged count shows that the refusal
  // came before that step.
  const auto copies_before = s.get("/api/system/backups", a.token).body["data"]["copies"].size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A path may point to any file on the machine, whereas a name is looked up in the backup
    // folder.
    auto r = s.post("/api/system/backups/restore", {{"path", (dir / c.file).string()}}, a.token);
    EXPECT_EQ(r.status, 400) << r.text;
    const auto message = r.body["message"].get<std::string>();
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("Nada foi alterado"), std::string::npos) << message;
    // The session, the data and the folder are as they were.
    EXPECT_EQ(order_ids(s, a.token).size(), 2u);
    EXPECT_EQ(s.get("/api/system/backups", a.token).body["data"]["copies"].size(), copies_before);
  }
  EXPECT_EQ(s.post("/api/system/backups/restore", {{"name", "tarvo-2020-01-01-000000.db.gz"}}, a.token).status, 404);
  // A name that climbs out of the backup folder is answered 404, just like one that does not
  // exist; a relative path, below, is a faulty request and gets 400.
  EXPECT_EQ(s.post("/api/system/backups/restore", {{"name", "../tarvo.db"}}, a.token).status, 404);
  EXPECT_EQ(s.post("/api/system/backups/restore", {{"path", "relativo/x.db.gz"}}, a.token).status, 400);
  EXPECT_EQ(s.post("/api/system/backups/restore", {{"name", taken.body["data"]["name"]}}).status, 401);
}

TEST(Backups, TheFolderChosenInTheAppTakesTheNextCopiesAndOutlivesARestart) {
  TestServer s;
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "carla@example.com");
  // Two levels of folder that the test does not create; the copy found there later shows that the
  // server made them.
  const auto chosen = fs::path(s.config().database.substr(7)).parent_path() / "OneDrive" / "Tarvo";
  auto r = s.put("/api/system/backups/folder", {{"folder", chosen.string()}}, a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["folder"], chosen.string());
  auto taken = s.post("/api/system/backups", json::object(), a.token);
  ASSERT_EQ(taken.status, 201) << taken.text;
  EXPECT_TRUE(fs::exists(chosen / taken.body["data"]["name"].get<std::string>()));
  s.restart();
  EXPECT_EQ(s.get("/api/system/backups", a.token).body["data"]["folder"], chosen.string());

  // Empty, relative, and absolute but impossible to create on Linux: all three are refused with
  // 400.
  for (const auto* bad : {"", "relativa/pasta", "/proc/nao-pode/criar"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(s.put("/api/system/backups/folder", {{"folder", bad}}, a.token).status, 400);
  }
  // A refused choice must leave the earlier folder in force.
  EXPECT_EQ(s.get("/api/system/backups", a.token).body["data"]["folder"], chosen.string());
}

TEST(Backups, AFailureIsStillShownAfterARestartUntilAGoodCopy) {
  TestServer s;
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "elis@example.com");
  const auto chosen = fs::path(s.config().database.substr(7)).parent_path() / "Sincronizada";
  ASSERT_EQ(s.put("/api/system/backups/folder", {{"folder", chosen.string()}}, a.token).status, 200);
  // The synced folder goes away (a drive unplugged): a file stands where it was.
  fs::remove_all(chosen);
  // A plain file under the folder's name stops the server from simply creating the folder again,
  // so the next copy has to fail.
  std::ofstream(chosen) << "not a folder";
  ASSERT_NE(s.post("/api/system/backups", json::object(), a.token).status, 201);
  const auto failed = s.get("/api/system/backups", a.token).body["data"];
  // Without these two checks the comparison after the restart could pass with null on both sides.
  ASSERT_TRUE(failed["lastFailureAt"].is_number()) << failed.dump();
  ASSERT_TRUE(failed["lastFailure"].is_string());

  // The restart drops what the server held in memory, so the same time and reason can come back
  // only from something it had stored.
  s.restart();
  a.token = sign_in(s, "elis@example.com");
  auto after = s.get("/api/system/backups", a.token).body["data"];
  EXPECT_EQ(after["lastFailureAt"], failed["lastFailureAt"]) << after.dump();
  EXPECT_EQ(after["lastFailure"], failed["lastFailure"]);

  // With the file out of the way the folder can be made again, and the copy below succeeds.
  fs::remove(chosen);
  ASSERT_EQ(s.post("/api/system/backups", json::object(), a.token).status, 201);
  // The second restart shows that the clearing was stored too, and that the old failure does not
  // return.
  s.restart();
  a.token = sign_in(s, "elis@example.com");
  after = s.get("/api/system/backups", a.token).body["data"];
  EXPECT_TRUE(after["lastFailureAt"].is_null()) << after.dump();
  EXPECT_TRUE(after["lastFailure"].is_null());
  EXPECT_TRUE(after["lastGood"].is_object());
}

TEST(Backups, AKeptFailureIsAnsweredByAGoodCopyTakenWhileTheServerWasDown) {
  TestServer s;
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "fabio@example.com");
  const auto db = fs::path(s.config().database.substr(7));
  // The note lies beside the database and takes its full file name: for "x.db" it is
  // "x.db.backup-failure.json".
  const auto note = db.parent_path() / (db.filename().string() + ".backup-failure.json");
  struct Case {
    const char* name;
    std::string content;
    bool shown;
  };
  // The note is read as untrusted: only a well-formed one is shown.
  const Case cases[] = {
      {"well-formed", R"({"at": 1000, "reason": "disco cheio"})", true},
      {"not json", "{at:", false},
      {"wrong types", R"({"at": "ontem", "reason": 3})", false},
      {"oversized", std::string(20000, ' ') + R"({"at": 1000, "reason": "x"})", false},
  };
  // Whatever the note holds, the server has to start and answer; a note it cannot use is left out
  // of the status. The oversized one is valid JSON, since leading spaces are allowed, so its
  // length alone rules it out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The callback writes the note as part of the restart, so the starting server finds it.
    // Truncating removes what the case before left there.
    s.restart([&](Config&) { std::ofstream(note, std::ios::trunc) << c.content; });
    a.token = sign_in(s, "fabio@example.com");
    auto st = s.get("/api/system/backups", a.token).body["data"];
    EXPECT_EQ(st["lastFailureAt"].is_number(), c.shown) << st.dump();
  }
  // A copy newer than the failure (say, taken from the command line before an update) answers it.
  ASSERT_EQ(s.post("/api/system/backups", json::object(), a.token).status, 201);
  // The same note that was shown in the first case, dated far in the past. The difference now is
  // the newer good copy, so the failure must be gone.
  s.restart([&](Config&) { std::ofstream(note, std::ios::trunc) << R"({"at": 1000, "reason": "disco cheio"})"; });
  a.token = sign_in(s, "fabio@example.com");
  EXPECT_TRUE(s.get("/api/system/backups", a.token).body["data"]["lastFailureAt"].is_null());
}

TEST(Backups, TheHealthCallAnswersWithoutASessionAndToTheDesktopWindowsOrigin) {
  // The desktop app asks it of an address before taking it as its office server, from its own
  // origin and before anyone has signed in there.
  TestServer s;
  auto r = s.get("/api/system/health", "", {{"Origin", "app://localhost"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["service"], "tarvo");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "app://localhost");
  // The preflight a browser sends before some cross-origin calls; it carries no session either and
  // must name the allowed origin.
  auto pre = s.send("OPTIONS", "/api/system/health", "", "",
                    {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "GET"}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), "app://localhost");
  // Any other origin gets no such header, and a browser then keeps the answer from the page that
  // asked.
  EXPECT_EQ(s.get("/api/system/health", "", {{"Origin", "https://evil.example"}}).header("Access-Control-Allow-Origin"),
            "");
}

TEST(Backups, AFolderGivenByFlagCannotBeChangedFromTheApp) {
  // The random number keeps runs on one machine from sharing a folder. It lies outside the
  // server's own directory, so the test removes it at the end.
  const auto fixed = fs::temp_directory_path() / ("tarvo-fixed-" + std::to_string(std::random_device{}()));
  TestServer s([&](Config& c) { c.backupDir = fixed.string(); });
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "dora@example.com");
  auto status = s.get("/api/system/backups", a.token);
  EXPECT_EQ(status.body["data"]["folderChangeable"], false);
  EXPECT_EQ(s.put("/api/system/backups/folder", {{"folder", "/tmp/outra"}}, a.token).status, 403);
  ASSERT_EQ(s.post("/api/system/backups", json::object(), a.token).status, 201);
  // is_empty throws when the folder does not exist, so this asks both that the server made it and
  // that the copy went there.
  EXPECT_FALSE(fs::is_empty(fixed));
  fs::remove_all(fixed);
}

TEST(Backups, TheCommandLineAndAServerKeepEachOtherOffTheSameDatabase) {
  TestServer s;
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  // Another database beside the test's own, with a server made (not run) on it.
  Config c = s.config();
  // The path goes from UTF-8 to the native form and back through the store's own helpers, so that
  // the lock and the server mean the same file.
  const auto db = store::path_from_utf8(s.config().database.substr(7)).parent_path() / "outro" / "tarvo.db";
  c.database = "sqlite:" + store::utf8_of(db);
  c.backupDir = store::utf8_of(db.parent_path() / "Backups");
  {
    // A backup or restore from the command line holds it alone: no server starts meanwhile.
    auto command = store::DatabaseLock::take(db, true);
    ASSERT_TRUE(command);
    // The second argument asks for sole use when true and shared use when false. While the command
    // holds the database alone, even a shared request gets nothing.
    EXPECT_FALSE(store::DatabaseLock::take(db, false));
    try {
      // The server takes its lock while it is being constructed, so the refusal is thrown here,
      // before it could run. The line below is reached only if it was not refused.
      ServerApp refused(c);
      ADD_FAILURE() << "a server started on a database locked by the command line";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("backed up or restored from the command line"), std::string::npos)
          << e.what();
    }
  }
  // The command's lock ended with the block above; without that, this would throw as well. The
  // server holds its own shared lock from here to the end of the test.
  ServerApp running(c);
  // Beside a server the command line is refused; a second server shares the database.
  EXPECT_FALSE(store::DatabaseLock::take(db, true));
  EXPECT_TRUE(store::DatabaseLock::take(db, false));
  // The shared lock of the line before was a temporary and is already released. Sole use must
  // still be refused, which shows that letting go of one shared lock leaves the server's in place.
  EXPECT_FALSE(store::DatabaseLock::take(db, true));
}

TEST(Backups, AServerReachedFromOtherComputersOffersNoRestoreThroughTheApi) {
  TestServer s([](Config& c) { c.listenHost = "0.0.0.0"; });
  if (s.config().database.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "local database only";
  auto a = register_account(s, "fabi@example.com");
  auto taken = s.post("/api/system/backups", json::object(), a.token);
  // Taking a copy is still allowed on such a server; restoring and changing the folder are what it
  // withholds.
  ASSERT_EQ(taken.status, 201) << taken.text;
  auto status = s.get("/api/system/backups", a.token).body["data"];
  EXPECT_EQ(status["restoreAllowed"], false);
  EXPECT_EQ(status["folderChangeable"], false);
  auto r = s.post("/api/system/backups/restore", {{"name", taken.body["data"]["name"]}}, a.token);
  EXPECT_EQ(r.status, 403);
  // The refusal has to name the command that does the restore on the server itself.
  EXPECT_NE(r.body["message"].get<std::string>().find("tarvo-server restore"), std::string::npos);
  EXPECT_EQ(s.get("/api/auth/me", a.token).status, 200);  // nothing ended
}

TEST(Backups, APostgresServerLeavesBackupsToItsOwnTools) {
  TestServer s;
  // The reverse of the check in the other tests: this one runs when the suite is pointed at
  // PostgreSQL.
  if (s.config().database.rfind("sqlite:", 0) == 0) GTEST_SKIP() << "PostgreSQL only";
  auto a = register_account(s, "eva@example.com");
  // The status call still succeeds and says that backups are not available, so the app can tell
  // without trying one.
  EXPECT_EQ(s.get("/api/system/backups", a.token).body["data"]["available"], false);
  // Both requests are sent while the list is being built, before the first check runs. Each must
  // answer 409 and point to pg_dump.
  for (auto r : {s.post("/api/system/backups", json::object(), a.token),
                 s.post("/api/system/backups/restore", {{"name", "x"}}, a.token)}) {
    EXPECT_EQ(r.status, 409);
    EXPECT_NE(r.body["message"].get<std::string>().find("pg_dump"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvo::test
