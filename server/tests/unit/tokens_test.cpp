/*
 * Exercises signed access tokens, their base64url text form, random and digest helpers, and
 * password hashing. Token tests pass the clock in as a plain number and build keys from one
 * repeated byte, so expiry and signature results need no waiting or stored secrets. Each token
 * goes through issue and then check, which returns a verdict and fills the claims object handed to
 * it.
 */
#include "security/tokens.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "security/passwords.hpp"

namespace tarvo {
namespace {

SecretKey key(unsigned char fill) {
  SecretKey k;
  k.fill(fill);
  return k;
}

TEST(Base64Url, RoundTripsAndRejectsForeignAlphabets) {
  for (const std::string& s :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\xff\xfe\x00\x01", 4)})
    EXPECT_EQ(base64url_decode(base64url_encode(s)), s);
  // The bits of fb ff split into 62, 63 and 60, so this reaches both characters that differ from
  // the standard alphabet and shows that padding is left out.
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
  EXPECT_FALSE(base64url_decode("+/8"));
  EXPECT_FALSE(base64url_decode("Zm9v="));
  EXPECT_FALSE(base64url_decode("Zm 9v"));
}

TEST(AccessTokens, CarryTheUserUntilExpiry) {
  ASSERT_GE(sodium_init(), 0);
  AccessTokens tokens(key(1), 900);
  const auto t = tokens.issue(42, 1000);
  AccessClaims c;
  EXPECT_EQ(tokens.check(t, 1000, c), TokenCheck::ok);
  EXPECT_EQ(c.user, 42);
  EXPECT_EQ(c.expiresAt, 1900);
  // Expiry is exclusive: issued at 1000 with a lifetime of 900, the token passes at 1899 and is
  // refused at 1900.
  EXPECT_EQ(tokens.check(t, 1899, c), TokenCheck::ok);
  EXPECT_EQ(tokens.check(t, 1900, c), TokenCheck::expired);
  // The account's session generation at issue travels with the token.
  EXPECT_EQ(c.generation, 0);
  EXPECT_EQ(tokens.check(tokens.issue(42, 1000, 7), 1000, c), TokenCheck::ok);
  EXPECT_EQ(c.generation, 7);
}

TEST(AccessTokens, RefuseEveryAlteration) {
  AccessTokens tokens(key(1), 900);
  const auto t = tokens.issue(42, 1000);
  const auto d1 = t.find('.'), d2 = t.rfind('.');
  const auto header = t.substr(0, d1), payload = t.substr(d1 + 1, d2 - d1 - 1), sig = t.substr(d2 + 1);
  // The result always differs from the input yet stays inside the alphabet, so a refusal comes
  // from the signature and not from decoding.
  auto flip = [](std::string s, std::size_t i) {
    s[i] = s[i] == 'A' ? 'B' : 'A';
    return s;
  };
  struct Case {
    const char* what;
    std::string token;
    TokenCheck expected;
  };
  // The verdicts also fix an order: an empty signature under the genuine header is bad_signature,
  // while a foreign header is malformed before its signature matters.
  const std::vector<Case> cases = {
      {"other key", AccessTokens(key(2), 900).issue(42, 1000), TokenCheck::bad_signature},
      {"payload byte", header + "." + flip(payload, 5) + "." + sig, TokenCheck::bad_signature},
      {"signature byte", header + "." + payload + "." + flip(sig, 3), TokenCheck::bad_signature},
      {"no signature", header + "." + payload + ".", TokenCheck::bad_signature},
      {"alg none", base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".", TokenCheck::malformed},
      {"two parts", header + "." + payload, TokenCheck::malformed},
      {"four parts", t + "." + sig, TokenCheck::malformed},
      {"empty", "", TokenCheck::malformed},
      {"non-numeric subject, validly signed",
       [&] {
         // Signed with the right key but carrying a subject that is not a user id.
         const std::string body = header + "." + base64url_encode(R"({"sub":"admin","exp":99999})");
         // Signing by hand gets past the signature check, and exp lies far beyond 1000, so only
         // the subject can cause the refusal.
         unsigned char mac[32];
         auto k = key(1);
         crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(), k.data());
         return body + "." + base64url_encode(std::string(reinterpret_cast<char*>(mac), 32));
       }(),
       TokenCheck::malformed},
  };
  for (const auto& c : cases) {
    AccessClaims claims;
    EXPECT_EQ(tokens.check(c.token, 1000, claims), c.expected) << c.what;
  }
}

TEST(RandomValues, HaveTheirShapeAndDiffer) {
  const auto a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 43u);  // 32 bytes
  EXPECT_NE(a, b);
  // Repeated because a lost leading zero would shorten only about one code in ten.
  for (int i = 0; i < 200; ++i) {
    const auto d = random_digits(6);
    ASSERT_EQ(d.size(), 6u);
    ASSERT_EQ(d.find_first_not_of("0123456789"), std::string::npos);
  }
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(hmac_sha256_hex(key(1), "123456"), hmac_sha256_hex(key(2), "123456"));
}

TEST(Passwords, AreArgon2idHashesThatVerifyOnlyTheirPassword) {
  ASSERT_GE(sodium_init(), 0);
  PasswordHasher hasher(HashStrength::interactive, 2);
  const auto h = hasher.hash("Senha#123");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(h.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << h;
  EXPECT_TRUE(hasher.verify(h, "Senha#123"));
  EXPECT_FALSE(hasher.verify(h, "senha#123"));
  EXPECT_FALSE(hasher.verify("not a hash", "Senha#123"));
  EXPECT_NE(hasher.hash("Senha#123"), h);  // salted
}

}  // namespace
}  // namespace tarvo
