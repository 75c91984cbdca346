// The one decoder of request bodies: absent, null and a value told apart, wrong types refused by
// name, and the few loose forms forms send (digits as text, "" for an emptied drop-down).
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "http/request.hpp"

namespace tarvo::http {
namespace {

// The field a refusal names and its message; empty when nothing was refused.
struct Refused {
  std::string field, message;
};

template <class F>
Refused refusal_of(F&& read) {
  try {
    read();
  } catch (const Refusal& e) {
    EXPECT_EQ(e.kind, RefusalKind::invalid);
    return {e.fields.empty() ? "" : e.fields.front().first, e.what()};
  }
  return {};
}

TEST(Fields, AbsentNullAndAValueAreThreeAnswers) {
  const json body = json::parse(R"({"name": "Ana", "note": null, "id": "42", "none": "", "n": 7, "flag": false,
                                    "address": {"city": 3}})");
  const Fields f(body);
  EXPECT_FALSE(f.given_text("missing").has_value());
  ASSERT_TRUE(f.given_text("note").has_value());
  EXPECT_FALSE(f.given_text("note")->has_value());
  EXPECT_EQ(f.given_text("name").value(), "Ana");
  // A drop-down's value: digits as text, "" when nothing is chosen.
  EXPECT_EQ(f.given_id("id").value(), 42);
  ASSERT_TRUE(f.given_id("none").has_value());
  EXPECT_FALSE(f.given_id("none")->has_value());
  EXPECT_EQ(f.given_text_or_number("n").value(), "7");
  EXPECT_EQ(f.given_boolean("flag").value(), false);
  // The short reads fold absent and null together.
  EXPECT_EQ(f.text("note"), "");
  EXPECT_EQ(f.text("missing"), "");
  // Members of nested objects are named by their path.
  const auto address = f.object("address");
  ASSERT_TRUE(address.has_value());
  const auto r = refusal_of([&] { address->given_text("city"); });
  EXPECT_EQ(r.field, "address.city");
  EXPECT_EQ(r.message, "O campo address.city deve ser um texto.");
}

TEST(Fields, WrongTypesAreRefusedByName) {
  const json body = json::parse(R"({"t": 1, "i": 1.5, "big": 9223372036854775808, "letters": "12a", "b": "sim",
                                    "o": [], "ids": [1, "2", ""], "notList": 3, "month": 202503})");
  const Fields f(body);
  const std::vector<std::pair<std::function<void()>, Refused>> cases = {
      {[&] { f.given_text("t"); }, {"t", "O campo t deve ser um texto."}},
      {[&] { f.given_integer("i"); }, {"i", "O campo i deve ser um número inteiro."}},
      {[&] { f.given_id("big"); }, {"big", "O campo big deve ser um número inteiro."}},
      {[&] { f.given_id("letters"); }, {"letters", "O campo letters deve ser um número inteiro."}},
      {[&] { f.given_boolean("b"); }, {"b", "O campo b deve ser verdadeiro ou falso."}},
      {[&] { f.given_object("o", "um endereço"); }, {"o", "O campo o deve ser um endereço."}},
      // Every entry of a list must name an order: "" names none.
      {[&] { f.given_id_list("ids", "uma lista de números de OS"); },
       {"ids", "O campo ids deve ser uma lista de números de OS."}},
      {[&] { f.given_id_list("notList", "uma lista de números de OS"); },
       {"notList", "O campo notList deve ser uma lista de números de OS."}},
      {[&] { f.given_text("month", "um texto no formato AAAA-MM"); },
       {"month", "O campo month deve ser um texto no formato AAAA-MM."}},
  };
  for (const auto& [read, expected] : cases) {
    const auto r = refusal_of(read);
    EXPECT_EQ(r.field, expected.field) << expected.message;
    EXPECT_EQ(r.message, expected.message);
  }
  const json good = json::parse(R"({"ids": [3, "4", 0]})");
  EXPECT_EQ(Fields(good).given_id_list("ids", "uma lista").value().value(), (std::vector<std::int64_t>{3, 4, 0}));
}

TEST(Fields, NulIsRefusedWhereNoFamilyRuleChecksIt) {
  const json body{{"text", std::string("a\0b", 3)}};
  const Fields f(body);
  // Read in full, the family's own rule words the refusal (orders: "Cliente contém ...").
  EXPECT_EQ(f.given_text("text").value().value(), std::string("a\0b", 3));
  for (const auto& read :
       std::vector<std::function<void()>>{[&] { f.text("text"); }, [&] { f.given_text_or_number("text"); }}) {
    const auto r = refusal_of(read);
    EXPECT_EQ(r.field, "text");
    EXPECT_EQ(r.message, "O campo text não pode conter o caractere nulo.");
  }
}

}  // namespace
}  // namespace tarvo::http
