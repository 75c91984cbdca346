/*
 * Makes random tokens, digests and signed access tokens on top of libsodium. An access token is
 * header.claims.signature, each part in base64url, with an HMAC-SHA256 over the first two parts
 * and the dot between them. issue builds it and check takes it apart again, looking at the claims
 * only after the signature has matched. No state is kept here, so a token is judged by its own
 * content, the key and the time passed in.
 */
#include "security/tokens.hpp"

#include <charconv>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace tarvo {
namespace {
// base64url of {"alg":"HS256","typ":"JWT"}
constexpr std::string_view kHeader = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";

std::string hex(const unsigned char* p, std::size_t n) {
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte that is popped afterwards:
  // 32 bytes need 65 and give 64 characters.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

std::string sign(const SecretKey& key, std::string_view data) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(data.data()), data.size(), key.data());
  return base64url_encode({reinterpret_cast<const char*>(mac), sizeof mac});
}
}  // namespace

std::string base64url_encode(std::string_view bytes) {
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Because end is passed, libsodium stops at a foreign character without failing, so the
  // comparison with the end of the text is what refuses trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The argument counts random bytes, not characters: 32 bytes give a token of 43 characters.
std::string random_token(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url_encode(raw);
}

// Each digit is drawn on its own and evenly, so leading zeros occur and the result must stay text.
std::string random_digits(int digits) {
  std::string out;
  for (int i = 0; i < digits; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return hex(h, sizeof h);
}

std::string hmac_sha256_hex(const SecretKey& key, std::string_view data) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(data.data()), data.size(), key.data());
  return hex(mac, sizeof mac);
}

std::string AccessTokens::issue(UserId user, std::int64_t now, std::int64_t generation) const {
  // Issued at 1000 with a ttl_ of 900, a token carries exp 1900: check accepts it at 1899 and
  // calls it expired at 1900.
  const nlohmann::json claims = {{"sub", std::to_string(user)}, {"iat", now}, {"exp", now + ttl_}, {"gen", generation}};
  std::string body = std::string(kHeader) + "." + base64url_encode(claims.dump());
  return body + "." + sign(key_, body);
}

TokenCheck AccessTokens::check(std::string_view token, std::int64_t now, AccessClaims& out) const {
  const auto dot1 = token.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  // Exactly two dots are required; with no first dot, dot2 is npos as well and ends here.
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return TokenCheck::malformed;
  // The header is compared whole and never parsed, so a token cannot choose another algorithm.
  if (token.substr(0, dot1) != kHeader) return TokenCheck::malformed;

  const auto mac = base64url_decode(token.substr(dot2 + 1));
  if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return TokenCheck::bad_signature;
  const auto signed_part = token.substr(0, dot2);
  if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                                    reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                    key_.data()) != 0)
    return TokenCheck::bad_signature;

  // Signed by us: the payload is ours, but read it defensively all the same.
  const auto payload = base64url_decode(token.substr(dot1 + 1, dot2 - dot1 - 1));
  if (!payload) return TokenCheck::malformed;
  // With exceptions off, broken JSON gives a discarded value, which fails is_object() below.
  const auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string() || !claims.contains("exp") ||
      !claims["exp"].is_number_integer())
    return TokenCheck::malformed;
  const auto& sub = claims["sub"].get_ref<const std::string&>();
  UserId id = 0;
  auto [end, ec] = std::from_chars(sub.data(), sub.data() + sub.size(), id);
  // The whole text must be a positive number: "12x", "0" and an overflowing value are all refused.
  if (ec != std::errc() || end != sub.data() + sub.size() || id <= 0) return TokenCheck::malformed;
  // A token without gen counts as generation 0.
  std::int64_t generation = 0;
  if (claims.contains("gen")) {
    if (!claims["gen"].is_number_integer()) return TokenCheck::malformed;
    generation = claims["gen"].get<std::int64_t>();
  }
  const auto exp = claims["exp"].get<std::int64_t>();
  if (now >= exp) return TokenCheck::expired;
  // out is written only on success; on any other result the caller's value is untouched.
  out = {id, exp, generation};
  return TokenCheck::ok;
}

}  // namespace tarvo
