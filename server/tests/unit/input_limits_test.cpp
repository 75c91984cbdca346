// What the server accepts as text and dates, and what its kept list answers really hold.
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

#include "domain/calendar.hpp"
#include "domain/validation.hpp"
#include "http/list_cache.hpp"

namespace tarvo {
namespace {

TEST(Utf8, OnlyWellFormedTextIsValid) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"Conceição", true},
      {"\xF0\x9F\x8F\xA0", true},      // a house, four bytes
      {"\xEF\xBF\xBF", true},          // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\xFF", false},                 // never in UTF-8
      {"a\xC3", false},                // cut short
      {"\xC0\xAF", false},             // overlong "/"
      {"\xE0\x80\xAF", false},         // overlong, three bytes
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\xC3\x28", false},             // a bad continuation byte
      {std::string("a\0b", 3), true},  // NUL is UTF-8; it is refused on its own
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Dates, OnlyTheYears1900To2199AreAccepted) {
  for (const auto& [text, ok] : std::vector<std::pair<const char*, bool>>{{"1899-12-31", false},
                                                                          {"1900-01-01", true},
                                                                          {"2025-03-10", true},
                                                                          {"2199-12-31", true},
                                                                          {"2200-01-01", false},
                                                                          {"0000-01-01", false},
                                                                          {"9999-12-31", false}}) {
    auto d = parse_date(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(accepted_year(*d), ok) << text;
  }
}

// Bytes the allocator hands out, as it counts them.
std::size_t allocated() { return mallinfo2().uordblks; }

TEST(ListCache, CountsWhatItsAnswersReallyHold) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps no glibc count to compare with";
#endif
  // Small answers, where the bookkeeping outweighs the text, and larger ones, with and
  // without their gzip form: the count is never below what the allocator gave out.
  // Text that compresses well and text that hardly does (a list of varied records comes
  // between): the gzip form is counted as it is.
  std::mt19937 rng(1);
  for (const std::size_t body_size : {40u, 600u, 20000u}) {
    for (const bool gzip : {false, true})
      for (const bool varied : {false, true}) {
        SCOPED_TRACE(std::to_string(body_size) + (gzip ? " gzip" : "") + (varied ? " varied" : ""));
        auto cache = std::make_unique<http::ListCache>(std::size_t{1} << 40);
        const auto before = allocated();
        constexpr int kAnswers = 2000;
        for (int i = 0; i < kAnswers; ++i) {
          const auto key = "7:" + std::to_string(i) + ":search:alfa-beta-gama";
          std::string text(body_size, 'x');
          if (varied)
            for (auto& c : text) c = static_cast<char>('a' + rng() % 26);
          std::string body = "{\"data\":[" + text + "]}";
          auto kept = cache->put(key, 1, std::move(body));
          if (gzip) kept->gzip();
        }
        const auto used = allocated() - before;
        EXPECT_GE(cache->bytes(), used) << "counted " << cache->bytes() << ", allocated " << used;
        // And not wildly above: the budget stays meaningful.
        EXPECT_LE(cache->bytes(), used * 3) << "counted " << cache->bytes() << ", allocated " << used;
        cache.reset();
      }
  }
}

TEST(ListCache, StaysWithinItsBudget) {
  http::ListCache cache(1 << 20);
  for (int i = 0; i < 20000; ++i) cache.put("k" + std::to_string(i), 1, std::string(100, 'x'));
  EXPECT_LE(cache.bytes(), std::size_t{1} << 20);
  EXPECT_TRUE(cache.find("k19999", 1));
  EXPECT_FALSE(cache.find("k0", 1));
  EXPECT_FALSE(cache.find("k19999", 2));  // another version: gone
  EXPECT_FALSE(cache.find("k19999", 1));
}

}  // namespace
}  // namespace tarvo
