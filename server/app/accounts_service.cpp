#include "app/accounts_service.hpp"

#include <algorithm>
#include <iostream>
#include <thread>

namespace tarvo {
namespace {

bool is_six_digits(const std::string& s) { return s.size() == 6 && count_digits(s) == 6; }

Refusal bad_credentials() {
  return {RefusalKind::unauthenticated, "invalid_credentials", "E-mail ou senha incorretos."};
}
Refusal bad_reset() { return {RefusalKind::invalid, "invalid_reset_code", "Código inválido ou expirado."}; }

// Accounts kept in memory at most; past it the expired ones go (a signed token is needed to add
// one, so only real accounts fill it).
constexpr std::size_t kMaxKnownGenerations = 100000;

}  // namespace

AccountsService::AccountsService(store::Store& store, PasswordHasher& hasher, Mailer& mailer, const SecretKey& key,
                                 AccountsOptions options, Clock clock)
    : store_(store),
      hasher_(hasher),
      mailer_(mailer),
      key_(key),
      tokens_(key, options.accessTokenTtl),
      options_(std::move(options)),
      clock_(std::move(clock)) {}

void AccountsService::limit(const std::string& key, int max) {
  const auto t = now();
  const auto [count, start] = store_.attempts().attempts(key, t, options_.attemptWindow);
  if (count >= max) throw too_many_attempts(std::max<std::int64_t>(1, start + options_.attemptWindow - t));
}

void AccountsService::hit(const std::string& key) { store_.attempts().hit(key, now(), options_.attemptWindow); }

namespace {
// Seconds an address stays locked out of an account after its n-th failure in a row there.
std::int64_t lock_seconds(int failures, int threshold) {
  if (failures < threshold) return 0;
  const int doublings = std::min(failures - threshold, 6);
  return std::min<std::int64_t>(std::int64_t{60} << doublings, 3600);
}
// Seconds between two attempts on an account from addresses it has never signed in from, after
// its n-th failure in a row from anywhere: a slow-down of guessing, not a lock.
std::int64_t slow_down_seconds(int failures, int threshold) {
  if (failures < threshold) return 0;
  const int doublings = std::min(failures - threshold, 5);
  return std::min<std::int64_t>(std::int64_t{1} << doublings, 30);
}
}  // namespace

std::string AccountsService::code_hash(const std::string& code) const {
  // Keyed: a stolen table does not give away codes by a search of the million values.
  return hmac_sha256_hex(key_, "reset-code:" + code);
}

SignedIn AccountsService::start_session(const User& user) {
  const auto t = now();
  SignedIn s{user, "", t + tokens_.ttl(), random_token()};
  const auto generation =
      store_.accounts().add_refresh_token(user.id, sha256_hex(s.refreshToken), t, t + options_.refreshTokenTtl);
  s.accessToken = tokens_.issue(user.id, t, generation);
  return s;
}

SignedIn AccountsService::register_user(const RegistrationRequest& request, const std::string& client) {
  auto account = validate_registration(request);
  // Each registration costs a password hash: counted per address before it is made.
  limit("register:" + client, options_.registerAttempts);
  hit("register:" + client);
  const auto hash = hasher_.hash(account.password);
  auto user = store_.accounts().create_user(account.email, hash, account.data, now());
  if (!user)
    throw conflict("email_in_use", "Este e-mail já está cadastrado.", {{"email", "Este e-mail já está cadastrado."}});
  store_.accounts().signed_in_from(user->id, client, now());
  return start_session(*user);
}

SignedIn AccountsService::login(const std::string& email_in, const std::string& password, const std::string& client) {
  const auto email = lowercase_ascii(trim(email_in));
  if (email.empty() || password.empty()) throw invalid("Informe e-mail e senha.");
  const auto per_account = "login:" + client + "|" + email;
  const auto per_client = "login:" + client;
  limit(per_account, options_.loginAttempts);
  limit(per_client, options_.loginAttempts * 5);

  auto found = store_.accounts().find_credentials(email);
  store::AccountRepository::SignInState state;
  if (found) {
    // A run of failures from one address locks that address out of the account; failures from
    // everywhere only make addresses the account has never signed in from wait between
    // attempts. So a stranger who knows the e-mail cannot lock the owner out.
    state = store_.accounts().sign_in_state(found->user.id, client);
    const auto t = now();
    if (state.addressLockedUntil > t) throw too_many_attempts(state.addressLockedUntil - t);
    if (!state.knownAddress && state.accountWaitUntil > t) throw too_many_attempts(state.accountWaitUntil - t);
  }
  const bool ok = found ? hasher_.verify(found->passwordHash, password) : (hasher_.verify_nothing(password), false);
  if (!ok) {
    hit(per_account);
    hit(per_client);
    if (found) {
      const auto t = now();
      store_.accounts().add_failed_login(found->user.id, client,
                                         t + lock_seconds(state.addressFailures + 1, options_.accountLockAfter),
                                         t + slow_down_seconds(state.accountFailures + 1, options_.accountLockAfter));
    }
    throw bad_credentials();
  }
  store_.attempts().clear(per_account);
  store_.accounts().signed_in_from(found->user.id, client, now());
  return start_session(found->user);
}

UserId AccountsService::authenticate(std::string_view bearer) const {
  AccessClaims claims;
  if (bearer.empty() || tokens_.check(bearer, clock_(), claims) != TokenCheck::ok) throw session_invalid();
  // A password reset or "sign out everywhere" ends the access tokens already out.
  const auto generation = current_generation(claims.user, claims.generation);
  if (!generation || claims.generation != *generation) throw session_invalid();
  return claims.user;
}

std::optional<std::int64_t> AccountsService::current_generation(UserId user, std::int64_t token_generation) const {
  const auto lease = options_.sessionCacheLease;
  std::uint64_t revocations_before = 0;
  {
    std::lock_guard lock(generationsMutex_);
    if (auto it = generations_.find(user); it != generations_.end()) {
      const auto& known = it->second;
      // A token of a later generation than the one kept (a sign-in after a revocation on
      // another server) makes us read again rather than refuse.
      if (std::chrono::steady_clock::now() - known.readStarted < lease && token_generation <= known.generation)
        return known.generation;
    }
    revocations_before = revocations_;
  }
  const auto started = std::chrono::steady_clock::now();
  const auto generation = store_.accounts().session_generation(user);
  if (!generation) return std::nullopt;
  std::lock_guard lock(generationsMutex_);
  if (revocations_ == revocations_before) {
    if (generations_.size() >= kMaxKnownGenerations) {
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(generations_, [&](const auto& e) { return now - e.second.readStarted >= lease; });
      if (generations_.size() >= kMaxKnownGenerations) generations_.clear();
    }
    auto& known = generations_[user];
    // Two reads racing: keep the later generation (it only ever grows).
    if (known.generation <= *generation) known = {*generation, started};
  }
  return generation;
}

void AccountsService::revoked(UserId user) const {
  {
    std::lock_guard lock(generationsMutex_);
    generations_.erase(user);
    users_.erase(user);
    ++revocations_;
  }
  // Another server may have read the old generation just before our write and trusts it for one
  // lease from the start of that read; answering after a lease (and a margin for clocks that run
  // at slightly different rates) means no server accepts a revoked token once we have answered.
  const auto margin =
      std::max<std::chrono::milliseconds>(std::chrono::milliseconds(20), options_.sessionCacheLease / 20);
  std::this_thread::sleep_for(options_.sessionCacheLease + margin);
}

bool AccountsService::token_valid(std::string_view bearer) const {
  AccessClaims claims;
  return !bearer.empty() && tokens_.check(bearer, clock_(), claims) == TokenCheck::ok;
}

User AccountsService::me(UserId user) {
  std::uint64_t changes_before = 0;
  {
    std::lock_guard lock(generationsMutex_);
    if (auto it = users_.find(user);
        it != users_.end() && std::chrono::steady_clock::now() - it->second.readStarted < options_.sessionCacheLease)
      return it->second.user;
    changes_before = revocations_;
  }
  const auto started = std::chrono::steady_clock::now();
  auto u = store_.accounts().find_user(user);
  if (!u) throw session_invalid();  // a token outliving its account
  std::lock_guard lock(generationsMutex_);
  if (revocations_ == changes_before) {
    if (users_.size() >= kMaxKnownGenerations) {
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(users_, [&](const auto& e) { return now - e.second.readStarted >= options_.sessionCacheLease; });
      if (users_.size() >= kMaxKnownGenerations) users_.clear();
    }
    users_.insert_or_assign(user, KnownUser{*u, started});
  }
  return *u;
}

void AccountsService::record_changed(UserId user) {
  std::lock_guard lock(generationsMutex_);
  users_.erase(user);
  ++revocations_;
}

void AccountsService::forget_all() {
  std::lock_guard lock(generationsMutex_);
  generations_.clear();
  users_.clear();
  ++revocations_;
}

Refreshed AccountsService::refresh(const std::string& refresh_token) {
  if (refresh_token.empty()) throw invalid("refreshToken é obrigatório");
  const auto t = now();
  // Each use hands out the next token, living a full term: a user who keeps working stays
  // signed in, and a copied token is good only until either side uses it.
  Refreshed r;
  r.refreshToken = random_token();
  const auto rotation = store_.accounts().rotate_refresh_token(sha256_hex(refresh_token), sha256_hex(r.refreshToken), t,
                                                               t + options_.refreshTokenTtl);
  if (rotation.reused) std::cerr << "[auth] a spent refresh token was used again: its session was ended\n";
  if (!rotation.user)
    throw Refusal(RefusalKind::unauthenticated, "invalid_refresh_token", "Sessão expirada. Faça login novamente.");
  r.accessToken = tokens_.issue(*rotation.user, t, rotation.generation);
  r.accessExpiresAt = t + tokens_.ttl();
  return r;
}

void AccountsService::logout(const std::string& refresh_token) {
  if (refresh_token.empty()) throw invalid("refreshToken é obrigatório");
  store_.accounts().revoke_refresh_token(sha256_hex(refresh_token), now());
}

void AccountsService::logout_everywhere(UserId user) {
  store_.accounts().end_sessions(user, now());
  revoked(user);
}

void AccountsService::forgot_password(const std::string& email_in, const std::string& client) {
  const auto email = lowercase_ascii(trim(email_in));
  if (email.empty()) throw invalid("E-mail é obrigatório", {{"email", "E-mail é obrigatório"}});
  if (!is_valid_email(email)) throw invalid("E-mail inválido", {{"email", "E-mail inválido"}});
  limit("reset:" + client, options_.resetAttempts);
  hit("reset:" + client);
  // Silently capped per address, so that nobody can flood a mail box through us.
  const auto mail_key = "mail:" + email;
  if (store_.attempts().attempts(mail_key, now(), options_.attemptWindow).first >= 5) return;
  hit(mail_key);

  auto found = store_.accounts().find_credentials(email);
  if (!found) return;
  const auto t = now();
  const auto token = random_token();
  std::string code;
  bool stored = false;
  for (int tries = 0; tries < 20 && !stored; ++tries) {
    code = random_digits(6);
    stored = store_.accounts().add_password_reset(found->user.id, code_hash(code), sha256_hex(token), t,
                                                  t + options_.resetTtl);
  }
  if (!stored) {
    std::cerr << "[auth] could not draw a free reset code\n";
    return;
  }
  const auto minutes = std::max<std::int64_t>(1, options_.resetTtl / 60);
  MailMessage m;
  m.to = email;
  m.subject = "Tarvo - Recuperação de senha";
  m.text = "Olá, " + found->user.data.name +
           ".\n\n"
           "Recebemos um pedido para redefinir a senha da sua conta no Tarvo.\n\n"
           "Código de verificação: " +
           code +
           "\n\n"
           "Ou abra este link para criar uma nova senha:\n" +
           options_.publicUrl + "/reset-password?token=" + token +
           "\n\n"
           "O código e o link valem por " +
           std::to_string(minutes) +
           " minutos e podem ser usados uma única vez.\n"
           "Se você não pediu a troca de senha, ignore esta mensagem.\n";
  mailer_.send(m);
}

void AccountsService::reset_password(const std::string& code_in, const std::string& new_password,
                                     const std::string& email_in, const std::string& client) {
  const auto code = trim(code_in);
  if (code.empty()) throw invalid("Código é obrigatório", {{"code", "Código é obrigatório"}});
  if (auto p = password_problem(new_password)) throw invalid(*p, {{"newPassword", *p}});
  limit("reset:" + client, options_.resetAttempts);
  hit("reset:" + client);

  // The recovery screen sends the code alone; a caller that also names the e-mail narrows
  // the match to that account.
  std::optional<UserId> only_user;
  if (const auto email = lowercase_ascii(trim(email_in)); !email.empty()) {
    auto found = store_.accounts().find_credentials(email);
    if (!found) throw bad_reset();
    only_user = found->user.id;
  }
  const bool by_code = is_six_digits(code);
  const auto hash = by_code ? code_hash(code) : sha256_hex(code);
  if (!by_code && code.size() < 20) throw bad_reset();  // neither a code nor a link token
  const auto password_hash = hasher_.hash(new_password);
  const auto user = store_.accounts().complete_password_reset(by_code, hash, only_user, password_hash, now());
  if (!user) throw bad_reset();
  revoked(*user);
}

bool AccountsService::validate_reset_token(const std::string& token, const std::string& client) {
  limit("reset:" + client, options_.resetAttempts);
  hit("reset:" + client);
  if (token.size() < 20) return false;
  return store_.accounts().reset_token_pending(sha256_hex(token), now());
}

}  // namespace tarvo
