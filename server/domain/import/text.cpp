#include "domain/import/text.hpp"

#include <array>

#include "domain/search.hpp"
#include "domain/validation.hpp"

namespace tarvo::importing {
namespace {

// Windows-1252 at 0x80-0x9F (0 where it has no character); above that it is Latin-1.
constexpr std::array<char16_t, 32> kCp1252 = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point at s[i] and its length in bytes; 0 for a byte that starts no valid sequence
// (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n > s.size() - i) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

char32_t cp1252_char(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  return kCp1252[b - 0x80] ? kCp1252[b - 0x80] : 0xFFFD;
}

// Valid UTF-8 with "\n" as the only line break and no control character but tab. A file saved
// by an old Windows editor is Windows-1252, so a byte that is not UTF-8 is read as that.
std::string clean_text(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 8);
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t c;
    std::size_t n = decode_utf8(in, i, c);
    if (n == 0) {
      c = cp1252_char(static_cast<unsigned char>(in[i]));
      n = 1;
    }
    i += n;
    if (c == '\r') {
      if (i < in.size() && in[i] == '\n') ++i;
      out += '\n';
    } else if (c == '\n' || c == '\f' || c == '\v' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      out += '\n';
    } else if (c == '\t') {
      out += '\t';
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // other control characters carry nothing a reader sees
    } else if (c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) {
      out += ' ';  // no-break and other wide spaces, common in text copied from web pages
    } else if (c == 0xFEFF || (c >= 0x200B && c <= 0x200D) || c == 0x2060) {
      // byte-order marks (also where files were joined) and zero-width characters
    } else {
      put_utf8(out, c);
    }
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Trimmed, every run of blanks made one space.
std::string collapse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool gap = false;
  for (char c : trim_view(s)) {
    if (is_blank(c)) {
      gap = true;
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// At most `max` characters of clean text, for quoting in a message.
std::string shorten(std::string_view s, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (++chars > max) return std::string(s.substr(0, i)) + "…";
  }
  return std::string(s);
}

std::string quote(std::string_view s) { return "\"" + shorten(s) + "\""; }

// Lower-case ASCII: accented Latin letters lose their accents, ordinal marks and combining
// accents vanish, any other character becomes `other`.
std::string fold(std::string_view s, char other) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    std::size_t n = decode_utf8(s, i, c);
    if (n == 0) n = 1, c = 0xFFFD;  // clean text has none; kept safe for any input
    i += n;
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xC0 && c <= 0xFF) {
      // Without their accents as search folds them; þ and ß as letters, × and ÷ as spaces.
      char base = latin1_base_letter(c);
      if (!base) base = c == 0xDF ? 's' : (c == 0xDE || c == 0xFE) ? 't' : ' ';
      out += base;
    } else if (c == 0xAA || c == 0xBA || c == 0xB0 || (c >= 0x300 && c <= 0x36F)) {
      // "Nº", "N°", "1ª" and decomposed accents
    } else {
      out += other;
    }
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace tarvo::importing
