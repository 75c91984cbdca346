/*
 * Reduces text to a plain form for searching, so that "É", "é" and "e" compare equal, and cuts a
 * query into terms of that same form. Text to be matched against the terms has to go through the
 * same folding.
 */
#include "domain/search.hpp"

namespace tarvo {
namespace {

// Base letters of U+00C0…U+00FF; 0 keeps the character as it is (×, ÷, Þ, þ, ß).
constexpr char kLatin1Base[64] = {
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // C0–CF
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   0,    // D0–DF
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0–EF
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y',  // F0–FF
};

// All are ASCII, so no byte of a multi-byte UTF-8 character matches.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// 0 means either out of range or no base letter.
char latin1_base_letter(char32_t c) { return c >= 0xC0 && c <= 0xFF ? kLatin1Base[c - 0xC0] : 0; }

std::string fold_for_search(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // In UTF-8, C3 80 to C3 BF encode U+00C0 to U+00FF, so the second byte gives the table
      // index: "É" is C3 89, entry 9, 'e'.
      if (next >= 0x80 && next <= 0xBF && kLatin1Base[next - 0x80]) {
        out.push_back(kLatin1Base[next - 0x80]);
        ++i;
      } else {
        // Only the lead byte is copied; the next round copies the second unchanged.
        out.push_back(text[i]);
      }
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::vector<std::string> search_terms(std::string_view text, std::size_t max_terms) {
  std::vector<std::string> terms;
  const auto folded = fold_for_search(text);
  std::size_t i = 0;
  while (i < folded.size() && terms.size() < max_terms) {
    while (i < folded.size() && is_blank(folded[i])) ++i;
    const auto start = i;
    while (i < folded.size() && !is_blank(folded[i])) ++i;
    // Trailing blanks leave i at start, so no empty term is added.
    if (i > start) terms.push_back(folded.substr(start, i - start));
  }
  return terms;
}

}  // namespace tarvo
