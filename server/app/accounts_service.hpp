#pragma once
// Accounts: registration, sign-in, sessions and password recovery.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/mailer.hpp"
#include "domain/clock.hpp"
#include "domain/validation.hpp"
#include "security/passwords.hpp"
#include "security/rate_limiter.hpp"
#include "security/tokens.hpp"
#include "store/store.hpp"

namespace tarvo {

struct AccountsOptions {
  std::int64_t accessTokenTtl = 900;
  std::int64_t refreshTokenTtl = 30 * 24 * 3600;
  std::int64_t resetTtl = 900;
  int loginAttempts = 10;
  int resetAttempts = 10;
  int registerAttempts = 10;  // registrations per client address per window
  // Failed sign-ins of one account, from any address, before it is locked: 1 minute, doubling
  // with each further failure up to an hour.
  int accountLockAfter = 10;
  std::int64_t attemptWindow = 900;
  std::string publicUrl;  // base of the reset link
  // How long a session generation read from the database is trusted without reading it again.
  // Every revocation answers only after this long, so that once it has answered no server on
  // the database still trusts what it read before (docs/server.md, "Session check").
  std::chrono::milliseconds sessionCacheLease{1000};
};

struct Refreshed {
  std::string accessToken;
  std::int64_t accessExpiresAt = 0;
  std::string refreshToken;  // the token to use next time; the one sent is spent
};

struct SignedIn {
  User user;
  std::string accessToken;
  std::int64_t accessExpiresAt = 0;
  std::string refreshToken;
};

class AccountsService {
 public:
  AccountsService(store::Store& store, PasswordHasher& hasher, Mailer& mailer, const SecretKey& key,
                  AccountsOptions options, Clock clock);

  SignedIn register_user(const RegistrationRequest& request, const std::string& client);
  SignedIn login(const std::string& email, const std::string& password, const std::string& client);
  // The user a bearer token stands for; unauthenticated when it is missing, forged or expired,
  // or was issued before the account's sessions were ended. Served from memory; the database is
  // read at most once per lease and user (see AccountsOptions::sessionCacheLease).
  UserId authenticate(std::string_view bearer_token) const;
  // Signature and expiry only, no database read: the front's check before reading a body.
  bool token_valid(std::string_view bearer_token) const;
  // The account's record, from memory while its lease runs (as the session check).
  User me(UserId user);
  // The account's record changed (name, address): the next me() reads it again.
  void record_changed(UserId user);
  // The whole database was replaced (a restore): nothing kept in memory stands.
  void forget_all();
  // A new access token and the next refresh token for a live refresh token. A refresh token
  // used a second time ends its session (it was copied).
  Refreshed refresh(const std::string& refresh_token);
  void logout(const std::string& refresh_token);
  // Ends every session of the user at once.
  void logout_everywhere(UserId user);
  // Answers the same whether or not the e-mail belongs to an account.
  void forgot_password(const std::string& email, const std::string& client);
  // `code` is the 6-digit code of the mail or the token of its link.
  void reset_password(const std::string& code, const std::string& new_password, const std::string& email,
                      const std::string& client);
  bool validate_reset_token(const std::string& token, const std::string& client);

  std::int64_t now() const { return clock_(); }
  // Set once, before serving, when the address is known only after binding.
  void set_public_url(std::string url) { options_.publicUrl = std::move(url); }

 private:
  SignedIn start_session(const User& user);
  // Counters kept in the database, so that every server on it counts together.
  void limit(const std::string& key, int max);
  void hit(const std::string& key);
  std::string code_hash(const std::string& code) const;
  // The account's session generation, from memory while its lease runs.
  std::optional<std::int64_t> current_generation(UserId user, std::int64_t token_generation) const;
  // After a raise of the generation: forgets it here, then waits out the lease of every other
  // server's copy.
  void revoked(UserId user) const;

  struct KnownGeneration {
    std::int64_t generation = 0;
    std::chrono::steady_clock::time_point readStarted;  // the lease runs from before the read
  };
  mutable std::mutex generationsMutex_;
  mutable std::unordered_map<UserId, KnownGeneration> generations_;
  struct KnownUser {
    User user;
    std::chrono::steady_clock::time_point readStarted;
  };
  mutable std::unordered_map<UserId, KnownUser> users_;
  // Raised by every revocation and change of a record: a read that began before one is not kept.
  mutable std::uint64_t revocations_ = 0;

  store::Store& store_;
  PasswordHasher& hasher_;
  Mailer& mailer_;
  SecretKey key_;
  AccessTokens tokens_;
  AccountsOptions options_;
  Clock clock_;
};

}  // namespace tarvo
