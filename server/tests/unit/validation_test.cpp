/*
 * Checks the rules for user input and the attempt limiter. Single-field checks answer with a yes
 * or no or a problem text, while the form validators return a cleaned copy, and the profile one
 * throws Refusal on a bad state.
 */
#include "domain/validation.hpp"

#include <gtest/gtest.h>

#include "security/rate_limiter.hpp"

namespace tarvo {
namespace {

TEST(Email, AcceptsUsualAddressesOnly) {
  for (const char* ok : {"a@b.co", "maria.silva+os@example.com.br", "x_y-z@sub.domain.org"})
    EXPECT_TRUE(is_valid_email(ok)) << ok;
  for (const char* bad : {"", "maria", "maria@", "@example.com", "a@b", "a@@b.com", "a@b..com", "a b@c.com",
                          "a@b.com\r\nBcc: x@y.com", "a@-b.com", ".a@b.com", "a..b@c.com", "<a@b.com>"})
    EXPECT_FALSE(is_valid_email(bad)) << bad;
}

TEST(ZipCode, IsEightDigitsBareOrMasked) {
  EXPECT_TRUE(is_zip_code("01001-000"));
  EXPECT_TRUE(is_zip_code("01001000"));
  // The second entry has eight digits but a misplaced dash, so counting digits alone is not
  // enough.
  for (const char* bad : {"", "0100-1000", "01001-00", "0100100a", "01001-0000", "abcde-fgh"})
    EXPECT_FALSE(is_zip_code(bad)) << bad;
}

TEST(Passwords, CountCharactersNotBytes) {
  EXPECT_EQ(utf8_length("ããã"), 3u);
  EXPECT_TRUE(password_problem("ãããããããã") == std::nullopt);
  // Seven characters here take 14 bytes in UTF-8, so a byte count would wrongly let them through.
  EXPECT_EQ(password_problem("ããããããã"), "Senha deve ter no mínimo 8 caracteres");
  EXPECT_EQ(password_problem(std::string(257, 'a')), "Senha deve ter no máximo 256 caracteres");
}

TEST(States, AreTheTwentySevenCodes) {
  // Trying all 676 pairs catches a surplus code as well as a missing one.
  int n = 0;
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b = 'A'; b <= 'Z'; ++b) n += is_state_code(std::string{a, b});
  EXPECT_EQ(n, 27);
  EXPECT_TRUE(is_state_code("DF"));
  EXPECT_FALSE(is_state_code("sp"));
}

TEST(Registration, NormalisesWhatItKeeps) {
  RegistrationRequest r;
  r.name = "  Maria  ";
  r.email = " Maria@Example.COM ";
  r.password = " com espaço ";
  r.professionId = 1;
  r.hasAddress = true;
  r.zipCode = "01001-000";
  r.street = "Rua A";
  r.number = "1";
  r.neighborhood = "Centro";
  r.city = "Santos";
  r.state = "SP";
  auto a = validate_registration(r);
  EXPECT_EQ(a.data.name, "Maria");
  EXPECT_EQ(a.email, "maria@example.com");
  EXPECT_EQ(a.password, " com espaço ");  // a password is taken exactly as typed
  EXPECT_EQ(a.data.professionId, 1);
  EXPECT_EQ(a.data.address.addressLine1, "Rua A");
}

TEST(Profile, AnEmptyNameMeansKeepTheCurrentOne) {
  ProfileUpdate p;
  p.name = "   ";
  // Trimming leaves nothing of the blanks, and the optional name then stays unset.
  EXPECT_FALSE(validate_profile(p).name);
  p.name = " Ana ";
  EXPECT_EQ(validate_profile(p).name, "Ana");
  p.address.state = "XX";
  EXPECT_THROW(validate_profile(p), Refusal);
}

TEST(RateLimiter, BlocksAfterTheLimitUntilTheWindowCloses) {
  RateLimiter l(3, 100);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.blocked_for("k", 1000 + i), 0);
    l.hit("k", 1000 + i);
  }
  // The wait runs from the first hit, not the latest: 1000 + 100 - 1010 = 90. Asking does not
  // count as an attempt; only hit does.
  EXPECT_EQ(l.blocked_for("k", 1010), 90);
  EXPECT_EQ(l.blocked_for("other", 1010), 0);
  EXPECT_EQ(l.blocked_for("k", 1100), 0);  // the window opened at 1000
  l.hit("k", 1100);
  EXPECT_EQ(l.blocked_for("k", 1101), 0);  // a fresh window with one attempt
  l.hit("k", 1101);
  l.hit("k", 1102);
  // This is the third hit since 1100, so the limit is reached again.
  EXPECT_GT(l.blocked_for("k", 1103), 0);
  l.clear("k");
  EXPECT_EQ(l.blocked_for("k", 1103), 0);
}

}  // namespace
}  // namespace tarvo
