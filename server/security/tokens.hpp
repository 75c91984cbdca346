#pragma once
// Access tokens: compact JWTs signed with HMAC-SHA256 under one fixed header. Only that
// exact header is accepted (no algorithm negotiation) and the expiry is checked here.
// Refresh tokens and reset links: random values, stored only as hashes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/records.hpp"

namespace tarvo {

using SecretKey = std::array<unsigned char, 32>;

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

// A fresh random value of `bytes` bytes, base64url-encoded.
std::string random_token(std::size_t bytes = 32);
// A uniformly drawn number of `digits` decimal digits, leading zeros kept.
std::string random_digits(int digits);

std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(const SecretKey& key, std::string_view data);

struct AccessClaims {
  UserId user = 0;
  std::int64_t expiresAt = 0;
  std::int64_t generation = 0;  // the account's session generation at issue (0 when absent)
};

enum class TokenCheck { ok, malformed, bad_signature, expired };

class AccessTokens {
 public:
  AccessTokens(const SecretKey& key, std::int64_t ttl_seconds) : key_(key), ttl_(ttl_seconds) {}
  std::string issue(UserId user, std::int64_t now, std::int64_t generation = 0) const;
  TokenCheck check(std::string_view token, std::int64_t now, AccessClaims& out) const;
  std::int64_t ttl() const { return ttl_; }

 private:
  SecretKey key_;
  std::int64_t ttl_;
};

}  // namespace tarvo
