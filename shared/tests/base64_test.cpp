#include "shared/base64.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

struct Case {
  std::string_view text;
  std::optional<std::string> bytes;
};

TEST(Base64, DecodesStandardTextAndRefusesAnythingElse) {
  using namespace std::literals;
  const Case cases[] = {
      {""sv, ""s},
      {"TQ=="sv, "M"s},
      {"TWE="sv, "Ma"s},
      {"TWFu"sv, "Man"s},
      {"TQ"sv, "M"s},    // padding left out
      {"TWE"sv, "Ma"s},  // padding left out
      {"UEsDBAAA/w=="sv, "PK\x03\x04\0\0\xff"s},
      {"+/+/"sv, "\xfb\xff\xbf"s},
      {"Sm/Do28="sv, "Jo\xc3\xa3o"s},
      {"T"sv, std::nullopt},           // six bits: no whole byte
      {"TWFuT"sv, std::nullopt},       // the same after a whole group
      {"TW=u"sv, std::nullopt},        // padding inside
      {"TW u"sv, std::nullopt},        // a space
      {"TWF\n"sv, std::nullopt},       // a line break
      {"TWF-"sv, std::nullopt},        // the URL alphabet's 62
      {"TWF_"sv, std::nullopt},        // the URL alphabet's 63
      {"TW\xc3\xa3"sv, std::nullopt},  // a letter outside the alphabet
      {"TW\0u"sv, std::nullopt},       // a NUL
  };
  for (const auto& c : cases) EXPECT_EQ(tarvo::from_base64(c.text), c.bytes) << "text: " << c.text;
}

}  // namespace
