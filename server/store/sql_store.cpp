// The repositories, written once over the SQL layer for both databases.
#include <atomic>
#include <ctime>
#include <stdexcept>

#include "store/migrations.hpp"
#include "store/sql_repositories.hpp"
#include "store/store.hpp"

namespace tarvo::store {

// Opens a SQLite or PostgreSQL database, brings its schema up to date and serves accounts,
// settings, attempt counters and server state from it through one set of SQL statements. Control
// starts in open_store, which picks the backend from the URL, migrates it, and then hands it to a
// store that owns it along with the repositories. These repository methods keep no session between
// calls: each takes one from the shared database, and changes that must stand or fall together go
// in a Transaction that counts only once commit is reached. Times come in from the caller as plain
// integers, so an expiry or a window is judged against the now that was passed.
std::string migration_sql(const Migration& m, Dialect d) {
  const bool pg = d == Dialect::postgres;
  // One row for each placeholder a migration may use, with its spelling in the chosen dialect:
  // ${FALSE} becomes FALSE on PostgreSQL and 0 on SQLite.
  const std::pair<const char*, const char*> words[] = {
      {"${ID_PK}", pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"${BOOL}", pg ? "BOOLEAN" : "INTEGER"},
      {"${FALSE}", pg ? "FALSE" : "0"},
      {"${TRUE}", pg ? "TRUE" : "1"},
  };
  std::string sql = m.sql;
  for (auto [word, text] : words) {
    const std::string w = word;
    // The search resumes where the replacement starts, not after it. The loop ends because no
    // replacement text contains a placeholder; a new row in the table must keep to that.
    for (auto pos = sql.find(w); pos != std::string::npos; pos = sql.find(w, pos)) sql.replace(pos, w.size(), text);
  }
  return sql;
}

// Applies the migrations the database lacks, in list order. The callback runs before the
// transaction opens, so an exception from it stops the upgrade with no migration applied.
void migrate(SqlDatabase& db, const std::function<void(int from, int to)>& before) {
  auto s = db.session();
  s->execute_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
      "name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
  if (before) {
    // A fresh database reads as 0 and an up-to-date one equals the latest, so neither calls back.
    // With version 3 found and 5 the latest, the call is before(3, 5).
    const auto found = s->query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").at(0).integer(0);
    if (found > 0 && found < latest_schema_version()) before(static_cast<int>(found), latest_schema_version());
  }
  // All pending migrations and their rows in schema_migrations share this one transaction, so the
  // recorded version and the schema move together.
  Transaction tx(*s, true);
  // Several servers may start at once on one PostgreSQL: one migrates, the others wait.
  if (db.dialect() == Dialect::postgres) s->query("SELECT pg_advisory_xact_lock(727001)");
  // Read again, because another server may have migrated between the first read and the moment the
  // lock was granted. Only this value decides what runs.
  auto rows = s->query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  const auto current = rows.at(0).integer(0);
  const auto& all = migrations();
  const int latest = all.empty() ? 0 : all.back().version;
  if (current > latest)
    throw DatabaseError("the database schema is at version " + std::to_string(current) +
                        ", newer than this server knows (" + std::to_string(latest) + "); use a newer tarvo-server");
  for (const auto& m : all) {
    // With current at 3, entries 1 to 3 are skipped and 4 and 5 run. A migration added later with
    // a number at or below current would never run on that database.
    if (m.version <= current) continue;
    s->execute_script(migration_sql(m, db.dialect()));
    s->execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)",
               {std::int64_t{m.version}, std::string(m.name), std::int64_t{std::time(nullptr)}});
  }
  tx.commit();
}

// Takes the last entry as the highest, so the list must stay in ascending order of version.
int latest_schema_version() {
  const auto& all = migrations();
  return all.empty() ? 0 : all.back().version;
}

namespace {

// The order here is a contract with read_user, which reads by position. A column added or moved
// needs the same change there and in kUserColumnCount.
constexpr const char* kUserColumns =
    "id, email, name, phone, cpf, cnpj, company_name, profession_id, address_line1, "
    "address_number, address_line2, neighborhood, city, state, zip_code, created_at";
// Doubles as the index of the first column a query appends after kUserColumns: columns 0 to 15
// belong to the user, and find_credentials reads password_hash at 16.
constexpr std::size_t kUserColumnCount = 16;

User read_user(const Row& r) {
  User u;
  u.id = r.integer(0);
  u.email = r.text(1);
  u.data.name = r.text(2);
  u.data.phone = r.text(3);
  u.data.cpf = r.text(4);
  u.data.cnpj = r.text(5);
  u.data.companyName = r.text(6);
  // NULL means no profession was given and leaves the field as constructed; opt writes the same
  // NULL on the way in.
  if (!r.is_null(7)) u.data.professionId = static_cast<int>(r.integer(7));
  // Filled by position, from address_line1 at 8 to zip_code at 14, so it depends on the order in
  // which the address type declares its fields.
  u.data.address = {r.text(8), r.text(9), r.text(10), r.text(11), r.text(12), r.text(13), r.text(14)};
  u.createdAt = r.integer(15);
  return u;
}

// Turns an absent number into SQL NULL and widens a present one to 64 bits for binding.
SqlValue opt(const std::optional<int>& v) { return v ? SqlValue{std::int64_t{*v}} : SqlValue{Null{}}; }

class SqlAccounts final : public AccountRepository {
 public:
  explicit SqlAccounts(SqlDatabase& db) : db_(db) {}

  // Creates the user together with its settings and profile rows, so an account never appears with
  // only some of them. The result is built from the arguments and the new id, without reading the
  // row back.
  std::optional<User> create_user(const std::string& email, const std::string& password_hash, const AccountData& d,
                                  std::int64_t now) override {
    auto s = db_.session();
    try {
      Transaction tx(*s, true);
      // Parameter 16 is used twice, so created_at and updated_at start out equal.
      auto rows = s->query(
          "INSERT INTO users (email, password_hash, name, phone, cpf, cnpj, company_name, profession_id, "
          "address_line1, address_number, address_line2, neighborhood, city, state, zip_code, created_at, "
          "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $16) "
          "RETURNING id",
          {email, password_hash, d.name, d.phone, d.cpf, d.cnpj, d.companyName, opt(d.professionId),
           d.address.addressLine1, d.address.number, d.address.addressLine2, d.address.neighborhood, d.address.city,
           d.address.state, d.address.zipCode, now});
      const auto id = rows.at(0).integer(0);
      // The company name is copied, not linked: settings and users each hold their own from here
      // on, and put_settings and put_profile change them separately.
      s->execute("INSERT INTO settings (user_id, company_name, updated_at) VALUES ($1, $2, $3)",
                 {id, d.companyName, now});
      s->execute("INSERT INTO profiles (user_id, updated_at) VALUES ($1, $2)", {id, now});
      tx.commit();
      return User{id, email, d, now};
    } catch (const UniqueViolation&) {
      // A unique constraint broken by any of the three inserts ends here, before the commit, and
      // the caller sees an empty result instead of an exception.
      return std::nullopt;
    }
  }

  std::optional<User> find_user(UserId id) override {
    auto s = db_.session();
    auto rows = s->query(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {id});
    if (rows.empty()) return std::nullopt;
    return read_user(rows[0]);
  }

  // Compares the email exactly as passed, so the caller must give it in the form it was stored in.
  std::optional<Credentials> find_credentials(const std::string& email) override {
    auto s = db_.session();
    auto rows =
        s->query(std::string("SELECT ") + kUserColumns + ", password_hash FROM users WHERE email = $1", {email});
    if (rows.empty()) return std::nullopt;
    return Credentials{read_user(rows[0]), rows[0].text(kUserColumnCount)};
  }

  // Stores the first token of a new sign-in and returns the session generation that goes with it.
  std::int64_t add_refresh_token(UserId user, const std::string& token_hash, std::int64_t now,
                                 std::int64_t expires_at) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // Dead tokens of this user are of no further use; keep the table small. Exchanged ones stay
    // while they would have lived, to recognise their reuse.
    s->execute("DELETE FROM refresh_tokens WHERE user_id = $1 AND (expires_at <= $2 OR revoked_at IS NOT NULL)",
               {user, now});
    // Parameter 2 fills both token_hash and family: the first token names the family, and the
    // tokens exchanged for it later inherit that name.
    s->execute(
        "INSERT INTO refresh_tokens (user_id, token_hash, family, created_at, expires_at) VALUES ($1, $2, $2, $3, $4)",
        {user, token_hash, now, expires_at});
    // Read after the insert: an end of sessions that comes later revokes this token and raises
    // the generation past the one returned; one that came before is already counted in it.
    const auto generation = read_generation(*s, user);
    tx.commit();
    return generation;
  }

  // Exchanges a token for its successor. An unknown, revoked or expired token returns a Rotation
  // with nothing set, one exchanged before sets reused, and only a successful exchange fills in
  // user and generation.
  Rotation rotate_refresh_token(const std::string& token_hash, const std::string& next_hash, std::int64_t now,
                                std::int64_t next_expires_at) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // On PostgreSQL the row stays locked until the transaction ends, so of two exchanges of the
    // same token at once the second waits and then sees rotated_at set. SQLite has no such clause.
    const std::string lock = db_.dialect() == Dialect::postgres ? " FOR UPDATE" : "";
    auto rows = s->query(
        "SELECT user_id, family, expires_at, CASE WHEN revoked_at IS NULL THEN 0 ELSE 1 END, "
        "CASE WHEN rotated_at IS NULL THEN 0 ELSE 1 END FROM refresh_tokens "
        "WHERE token_hash = $1" +
            lock,
        {token_hash});
    Rotation r;
    if (rows.empty()) return r;
    const auto user = rows[0].integer(0);
    const auto family = rows[0].text(1);
    // Tested before reuse, so an exchanged token that has since expired is merely refused and its
    // family lives on. A token whose expires_at equals now is already expired.
    if (rows[0].integer(3) != 0 || rows[0].integer(2) <= now) return r;
    // An exchanged token has come back, so two holders may exist and the whole family ends. If A
    // was exchanged for B and B for C, showing A again revokes A, B and C. The commit is needed
    // although the caller is refused, or the revocation would not last.
    if (rows[0].integer(4) != 0) {
      s->execute("UPDATE refresh_tokens SET revoked_at = $2 WHERE family = $1 AND revoked_at IS NULL", {family, now});
      tx.commit();
      r.reused = true;
      return r;
    }
    // The old row is marked rather than deleted; without it a second use would look like an
    // unknown token and leave the family alive.
    s->execute("UPDATE refresh_tokens SET rotated_at = $2 WHERE token_hash = $1", {token_hash, now});
    s->execute(
        "INSERT INTO refresh_tokens (user_id, token_hash, family, created_at, expires_at) VALUES ($1, $2, $3, $4, $5)",
        {user, next_hash, family, now, next_expires_at});
    r.generation = read_generation(*s, user);
    tx.commit();
    r.user = user;
    return r;
  }

  // Ends the whole family, not just the token given, so a successor already issued goes too. For
  // an unknown hash the subquery yields NULL, which matches no row.
  void revoke_refresh_token(const std::string& token_hash, std::int64_t now) override {
    auto s = db_.session();
    s->execute(
        "UPDATE refresh_tokens SET revoked_at = $2 WHERE revoked_at IS NULL AND family = "
        "(SELECT family FROM refresh_tokens WHERE token_hash = $1)",
        {token_hash, now});
  }

  // Revokes the refresh tokens and raises the generation in one transaction. A generation handed
  // out earlier by add_refresh_token or rotate_refresh_token then no longer equals the one in
  // users.
  void end_sessions(UserId user, std::int64_t now) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    s->execute("UPDATE refresh_tokens SET revoked_at = $2 WHERE user_id = $1 AND revoked_at IS NULL", {user, now});
    s->execute("UPDATE users SET sessions_valid_after = $2, session_generation = session_generation + 1 WHERE id = $1",
               {user, now});
    tx.commit();
  }

  // Empty for a user that does not exist, unlike read_generation, which gives 0.
  std::optional<std::int64_t> session_generation(UserId user) override {
    auto s = db_.session();
    auto rows = s->query("SELECT session_generation FROM users WHERE id = $1", {user});
    if (rows.empty()) return std::nullopt;
    return rows[0].integer(0);
  }

  // Gathers the wait of the account as a whole, the lock of this user from this address, and
  // whether the user has signed in from there before. Where a row is missing, the fields keep
  // their initial values.
  SignInState sign_in_state(UserId user, const std::string& address) override {
    auto s = db_.session();
    SignInState out;
    if (auto rows = s->query("SELECT locked_until, failed_logins FROM users WHERE id = $1", {user}); !rows.empty()) {
      out.accountWaitUntil = rows[0].integer(0);
      out.accountFailures = static_cast<int>(rows[0].integer(1));
    }
    if (auto rows = s->query("SELECT locked_until, failures FROM sign_in_failures WHERE user_id = $1 AND address = $2",
                             {user, address});
        !rows.empty()) {
      out.addressLockedUntil = rows[0].integer(0);
      out.addressFailures = static_cast<int>(rows[0].integer(1));
    }
    out.knownAddress =
        !s->query("SELECT 1 FROM sign_in_addresses WHERE user_id = $1 AND address = $2", {user, address}).empty();
    return out;
  }

  // Counts one failure against both the account and the address. A lock is only ever lengthened:
  // with locked_until at 500, a new value of 300 leaves 500, and 700 replaces it.
  void add_failed_login(UserId user, const std::string& address, std::int64_t address_locked_until,
                        std::int64_t account_wait_until) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    s->execute(
        "UPDATE users SET failed_logins = failed_logins + 1, locked_until = CASE WHEN locked_until > $2 THEN "
        "locked_until ELSE $2 END WHERE id = $1",
        {user, account_wait_until});
    // The first failure from an address inserts a count of 1; later ones add to the stored row,
    // where excluded stands for the values just offered.
    s->execute(
        "INSERT INTO sign_in_failures (user_id, address, failures, locked_until) VALUES ($1, $2, 1, $3) "
        "ON CONFLICT (user_id, address) DO UPDATE SET failures = sign_in_failures.failures + 1, "
        "locked_until = CASE WHEN sign_in_failures.locked_until > excluded.locked_until THEN "
        "sign_in_failures.locked_until ELSE excluded.locked_until END",
        {user, address, address_locked_until});
    tx.commit();
  }

  // Forgets the failures of the account and of this address. Failures counted for the user at
  // other addresses stay, so their locks still hold.
  void signed_in_from(UserId user, const std::string& address, std::int64_t now) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // The last condition spares a write to the users row on the usual sign-in, when there is
    // nothing to reset.
    s->execute("UPDATE users SET failed_logins = 0, locked_until = 0 WHERE id = $1 AND failed_logins <> 0", {user});
    s->execute("DELETE FROM sign_in_failures WHERE user_id = $1 AND address = $2", {user, address});
    // Must precede the trimming below, so that this address is ranked by its new time and not by
    // an old one.
    s->execute(
        "INSERT INTO sign_in_addresses (user_id, address, last_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (user_id, address) DO UPDATE SET last_at = excluded.last_at",
        {user, address, now});
    // The latest few are enough to know the owner's places.
    s->execute(
        "DELETE FROM sign_in_addresses WHERE user_id = $1 AND address NOT IN (SELECT address FROM sign_in_addresses "
        "WHERE user_id = $1 ORDER BY last_at DESC, address LIMIT 20)",
        {user});
    tx.commit();
  }

  // Stores one reset that can be completed by either of two secrets, a code or a token. False
  // means a unique constraint was broken; the commit was not reached then.
  bool add_password_reset(UserId user, const std::string& code_hash, const std::string& token_hash, std::int64_t now,
                          std::int64_t expires_at) override {
    auto s = db_.session();
    try {
      Transaction tx(*s, true);
      // Clears expired resets of all users, not just this one.
      s->execute("DELETE FROM password_resets WHERE expires_at <= $1", {now});
      // Only the latest code sent to a user is good.
      s->execute("UPDATE password_resets SET used_at = $2 WHERE user_id = $1 AND used_at IS NULL", {user, now});
      s->execute(
          "INSERT INTO password_resets (user_id, code_hash, token_hash, created_at, expires_at) "
          "VALUES ($1, $2, $3, $4, $5)",
          {user, code_hash, token_hash, now, expires_at});
      tx.commit();
      return true;
    } catch (const UniqueViolation&) {
      return false;
    }
  }

  // Only looks: the token stays usable, and complete_password_reset checks it again when it is
  // spent.
  bool reset_token_pending(const std::string& token_hash, std::int64_t now) override {
    auto s = db_.session();
    return !s->query("SELECT 1 FROM password_resets WHERE token_hash = $1 AND used_at IS NULL AND expires_at > $2",
                     {token_hash, now})
                .empty();
  }

  // Spends a reset and sets the new password in one transaction. Returns the user it belonged to,
  // or nothing if the hash is unknown, used, expired or belongs to someone other than only_user.
  std::optional<UserId> complete_password_reset(bool by_code, const std::string& hash, std::optional<UserId> only_user,
                                                const std::string& new_password_hash, std::int64_t now) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // Checking and spending are one UPDATE, so two requests with the same hash cannot both get a
    // row back. Only the column name is spliced in, from two fixed words; the hash itself is
    // bound.
    std::string sql = std::string("UPDATE password_resets SET used_at = $2 WHERE ") +
                      (by_code ? "code_hash" : "token_hash") + " = $1 AND used_at IS NULL AND expires_at > $2";
    Params params{hash, now};
    // The condition and its parameter are added together, since $3 may appear only when a third
    // value is bound.
    if (only_user) {
      sql += " AND user_id = $3";
      params.emplace_back(*only_user);
    }
    auto rows = s->query(sql + " RETURNING user_id", params);
    if (rows.empty()) return std::nullopt;
    const auto user = rows[0].integer(0);
    s->execute("UPDATE users SET password_hash = $1, updated_at = $2 WHERE id = $3", {new_password_hash, now, user});
    s->execute("UPDATE refresh_tokens SET revoked_at = $2 WHERE user_id = $1 AND revoked_at IS NULL", {user, now});
    // The new password also ends the access tokens already out, and the lock of the account.
    s->execute(
        "UPDATE users SET sessions_valid_after = $2, session_generation = session_generation + 1, failed_logins = 0, "
        "locked_until = 0 WHERE id = $1",
        {user, now});
    // Goes further than signed_in_from: the failures at every address are dropped, so the owner
    // can sign in from any of them.
    s->execute("DELETE FROM sign_in_failures WHERE user_id = $1", {user});
    tx.commit();
    return user;
  }

 private:
  // Takes the caller's session so that the read happens inside the caller's open transaction and
  // sees its changes.
  static std::int64_t read_generation(SqlSession& s, UserId user) {
    const auto rows = s.query("SELECT session_generation FROM users WHERE id = $1", {user});
    return rows.empty() ? 0 : rows[0].integer(0);
  }

  SqlDatabase& db_;
};

class SqlSettings final : public SettingsRepository {
 public:
  explicit SqlSettings(SqlDatabase& db) : db_(db) {}

  // Creates missing settings on first read, taking the company name from the user. Because the
  // insert selects from users, an unknown user adds no row and the second read returns nothing. If
  // another request inserts first, the conflict is ignored and its row is read.
  std::optional<Settings> get_settings(UserId user, std::int64_t now) override {
    auto s = db_.session();
    if (auto found = read_settings(*s, user)) return found;
    s->execute(
        "INSERT INTO settings (user_id, company_name, updated_at) SELECT id, company_name, CAST($2 AS BIGINT) "
        "FROM users "
        "WHERE id = $1 ON CONFLICT (user_id) DO NOTHING",
        {user, now});
    return read_settings(*s, user);
  }

  // Replaces all three values, empty ones included. The user is looked up first so that an unknown
  // one gives an empty result instead of an attempted insert.
  std::optional<Settings> put_settings(UserId user, const Settings& v, std::int64_t now) override {
    auto s = db_.session();
    if (!user_exists(*s, user)) return std::nullopt;
    s->execute(
        "INSERT INTO settings (user_id, company_name, default_os_path, whatsapp_message, updated_at) "
        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (user_id) DO UPDATE SET company_name = excluded.company_name, "
        "default_os_path = excluded.default_os_path, whatsapp_message = excluded.whatsapp_message, "
        "updated_at = excluded.updated_at",
        {user, v.companyName, v.defaultOsPath, v.whatsappMessage, now});
    return read_settings(*s, user);
  }

  // The profile row is made on demand, as for settings; read_profile finds nothing without it,
  // even for an existing user.
  std::optional<Profile> get_profile(UserId user, std::int64_t now) override {
    auto s = db_.session();
    if (auto found = read_profile(*s, user)) return found;
    ensure_profile(*s, user, now);
    return read_profile(*s, user);
  }

  // The profile is spread over two tables: names, tax numbers and address go to users, the
  // contract number to profiles. Settings are left alone, even when the company name changes.
  std::optional<Profile> put_profile(UserId user, const ProfileUpdate& p, std::int64_t now) override {
    auto s = db_.session();
    {
      // The inner block ends the transaction before the session is used again for reading the
      // result.
      Transaction tx(*s, true);
      const auto& a = p.address;
      // Only the name may be left out: NULL makes COALESCE keep the stored one. The other fields
      // are overwritten with whatever was passed, even if empty.
      auto changed = s->execute(
          "UPDATE users SET name = COALESCE($2, name), company_name = $3, cpf = $4, cnpj = $5, "
          "address_line1 = $6, address_number = $7, address_line2 = $8, neighborhood = $9, city = $10, "
          "state = $11, zip_code = $12, updated_at = $13 WHERE id = $1",
          {user, p.name ? SqlValue{*p.name} : SqlValue{Null{}}, p.companyName, p.cpf, p.cnpj, a.addressLine1, a.number,
           a.addressLine2, a.neighborhood, a.city, a.state, a.zipCode, now});
      // No row matched, so the user does not exist; leaving here avoids inserting a profile
      // without an owner.
      if (changed == 0) return std::nullopt;
      s->execute(
          "INSERT INTO profiles (user_id, contract_number, updated_at) VALUES ($1, $2, $3) "
          "ON CONFLICT (user_id) DO UPDATE SET contract_number = excluded.contract_number, "
          "updated_at = excluded.updated_at",
          {user, p.contractNumber, now});
      tx.commit();
    }
    return read_profile(*s, user);
  }

 private:
  static bool user_exists(SqlSession& s, UserId user) {
    return !s.query("SELECT 1 FROM users WHERE id = $1", {user}).empty();
  }

  static std::optional<Settings> read_settings(SqlSession& s, UserId user) {
    auto rows =
        s.query("SELECT company_name, default_os_path, whatsapp_message FROM settings WHERE user_id = $1", {user});
    if (rows.empty()) return std::nullopt;
    return Settings{rows[0].text(0), rows[0].text(1), rows[0].text(2)};
  }

  static void ensure_profile(SqlSession& s, UserId user, std::int64_t now) {
    s.execute(
        "INSERT INTO profiles (user_id, updated_at) SELECT id, CAST($2 AS BIGINT) FROM users WHERE id = $1 "
        "ON CONFLICT (user_id) DO NOTHING",
        {user, now});
  }

  // The inner join needs a row in both tables, so the result is empty if either the user or the
  // profile is missing.
  static std::optional<Profile> read_profile(SqlSession& s, UserId user) {
    auto rows = s.query(
        "SELECT u.name, u.company_name, u.cpf, u.cnpj, p.contract_number, u.address_line1, u.address_number, "
        "u.address_line2, u.neighborhood, u.city, u.state, u.zip_code, p.has_gmail_integration "
        "FROM users u JOIN profiles p ON p.user_id = u.id WHERE u.id = $1",
        {user});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    Profile p;
    p.name = r.text(0);
    p.companyName = r.text(1);
    p.cpf = r.text(2);
    p.cnpj = r.text(3);
    p.contractNumber = r.text(4);
    p.address = {r.text(5), r.text(6), r.text(7), r.text(8), r.text(9), r.text(10), r.text(11)};
    p.hasGmailIntegration = r.integer(12) != 0;
    return p;
  }

  SqlDatabase& db_;
};

class SqlServerState final : public ServerStateRepository {
 public:
  explicit SqlServerState(SqlDatabase& db) : db_(db) {}
  // The first value stored under a name wins. The return value is the stored one and may differ
  // from the argument, so callers must use it; two servers offering different values both end up
  // with the same one.
  std::string get_or_put(const std::string& name, const std::string& value) override {
    auto s = db_.session();
    s->execute("INSERT INTO server_state (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING", {name, value});
    return s->query("SELECT value FROM server_state WHERE name = $1", {name}).at(0).text(0);
  }

 private:
  SqlDatabase& db_;
};

class SqlAttempts final : public AttemptRepository {
 public:
  explicit SqlAttempts(SqlDatabase& db) : db_(db) {}

  // Returns the count and the start of the window, or zeros if there is none open. With now at 100
  // and a window of 60, a start of 41 still counts and 40 is closed, the same boundary that hit
  // uses.
  std::pair<int, std::int64_t> attempts(const std::string& key, std::int64_t now, std::int64_t window) override {
    auto s = db_.session();
    auto rows =
        s->query("SELECT attempts, window_start FROM attempt_counters WHERE counter_key = $1 AND window_start > $2",
                 {key, now - window});
    if (rows.empty()) return {0, 0};
    return {static_cast<int>(rows[0].integer(0)), rows[0].integer(1)};
  }

  // Counts one attempt and returns the new total. The window is fixed by its first hit; later hits
  // do not extend it.
  int hit(const std::string& key, std::int64_t now, std::int64_t window) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // Now and then, windows long closed are cleared away.
    if (++hits_ % 256 == 0) s->execute("DELETE FROM attempt_counters WHERE window_start <= $1", {now - window});
    // One statement inserts, adds or starts afresh, so simultaneous hits are not lost. With a
    // window of 60, hits at 100 and 130 give 1 and 2; at 160 the limit is 100, the old start has
    // reached it, and the count returns to 1 with a start of 160.
    auto rows = s->query(
        "INSERT INTO attempt_counters (counter_key, window_start, attempts) VALUES ($1, $2, 1) "
        "ON CONFLICT (counter_key) DO UPDATE SET "
        "attempts = CASE WHEN attempt_counters.window_start <= $3 THEN 1 ELSE attempt_counters.attempts + 1 END, "
        "window_start = CASE WHEN attempt_counters.window_start <= $3 THEN $2 ELSE attempt_counters.window_start END "
        "RETURNING attempts",
        {key, now, now - window});
    tx.commit();
    return static_cast<int>(rows.at(0).integer(0));
  }

  void clear(const std::string& key) override {
    auto s = db_.session();
    s->execute("DELETE FROM attempt_counters WHERE counter_key = $1", {key});
  }

 private:
  SqlDatabase& db_;
  // Counts hits on all keys since this object was made, only to pace the clearing. Atomic because
  // threads may share the repository; wrapping round keeps the rhythm, as the range of unsigned is
  // a multiple of 256.
  std::atomic<unsigned> hits_{0};
};

class SqlStore final : public Store {
 public:
  explicit SqlStore(std::unique_ptr<SqlDatabase> db)
      : db_(std::move(db)),
        accounts_(*db_),
        attempts_(*db_),
        settings_(*db_),
        state_(*db_),
        typologies_(make_sql_typologies(*db_)),
        service_orders_(make_sql_service_orders(*db_)),
        expenses_(make_sql_expenses(*db_)),
        dashboard_(make_sql_dashboard(*db_)),
        routes_(make_sql_routes(*db_)),
        invoicing_(make_sql_invoicing(*db_)) {}
  // The accessors lend references to repositories the store owns, valid only while the store
  // lives.
  AccountRepository& accounts() override { return accounts_; }
  AttemptRepository& attempts() override { return attempts_; }
  SettingsRepository& settings() override { return settings_; }
  ServerStateRepository& server_state() override { return state_; }
  TypologyRepository& typologies() override { return *typologies_; }
  ServiceOrderRepository& service_orders() override { return *service_orders_; }
  ExpenseRepository& expenses() override { return *expenses_; }
  DashboardRepository& dashboard() override { return *dashboard_; }
  RouteRepository& routes() override { return *routes_; }
  InvoicingRepository& invoicing() override { return *invoicing_; }
  SqlDatabase& database() override { return *db_; }

 private:
  // Must stay the first member: members are built in order of declaration and destroyed in
  // reverse, and the repositories below are built from *db_, so it has to exist before them and
  // outlast them.
  std::unique_ptr<SqlDatabase> db_;
  SqlAccounts accounts_;
  SqlAttempts attempts_;
  SqlSettings settings_;
  SqlServerState state_;
  std::unique_ptr<TypologyRepository> typologies_;
  std::unique_ptr<ServiceOrderRepository> service_orders_;
  std::unique_ptr<ExpenseRepository> expenses_;
  std::unique_ptr<DashboardRepository> dashboard_;
  std::unique_ptr<RouteRepository> routes_;
  std::unique_ptr<InvoicingRepository> invoicing_;
};

}  // namespace

// Throws std::invalid_argument for a URL of neither kind; errors from opening or migrating pass
// through to the caller.
std::unique_ptr<Store> open_store(const std::string& url, std::size_t pool_size,
                                  const std::function<void(int from, int to)>& before_migrating) {
  std::unique_ptr<SqlDatabase> db;
  if (url.rfind("sqlite:", 0) == 0) {
    // Drops the seven characters of the prefix, so sqlite:/var/lib/tarvo/tarvo.db gives
    // /var/lib/tarvo/tarvo.db. PostgreSQL gets its URL whole.
    auto path = url.substr(7);
    if (path.empty()) throw std::invalid_argument("sqlite: needs a file path, e.g. sqlite:/var/lib/tarvo/tarvo.db");
    db = open_sqlite(path, pool_size);
  } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    db = open_postgres(url, pool_size);
  } else {
    throw std::invalid_argument("database URL must start with sqlite: or postgresql://");
  }
  // Comes before the store is built, so no repository ever runs against an older schema. If it
  // throws, the database is released and no store is returned.
  migrate(*db, before_migrating);
  return std::make_unique<SqlStore>(std::move(db));
}

}  // namespace tarvo::store
