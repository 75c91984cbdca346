#pragma once
// The import's text handling: any bytes to clean UTF-8, blanks, quoting in messages, and the
// folding that labels and values are compared by.
#include <cstddef>
#include <string>
#include <string_view>

#include "domain/validation.hpp"  // trim_view

namespace tarvo::importing {

// The code point at s[i] and its length in bytes; 0 for a byte that starts no valid sequence
// (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);
void put_utf8(std::string& out, char32_t c);
// A byte of a Windows-1252 text as its code point (U+FFFD for the five unassigned ones).
char32_t cp1252_char(unsigned char b);
// Valid UTF-8 with "\n" as the only line break and no control character but tab. A byte that
// is not UTF-8 is read as Windows-1252.
std::string clean_text(std::string_view in);

bool is_blank(char c);
bool is_digit(char c);
bool is_letter(char c);
// Trimmed, every run of blanks made one space.
std::string collapse(std::string_view s);
// At most `max` characters of clean text, for quoting in a message.
std::string shorten(std::string_view s, std::size_t max = 40);
std::string quote(std::string_view s);
// Lower-case ASCII: accented Latin letters lose their accents, ordinal marks and combining
// accents vanish, any other character becomes `other`.
std::string fold(std::string_view s, char other);

}  // namespace tarvo::importing
