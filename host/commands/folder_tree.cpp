/*
 * Builds service-order folder trees and month files under base / user / year / month, and holds
 * the text rules that turn received values into folder names. User, year, month and order names
 * are cleaned, then pass require_component before they are joined into a path. Both
 * create_os_folder_structure and write_month_file finish their checks on the received values
 * before calling mkdirs, and throw CommandFailure for refusals and system errors. utf8_lossy sits
 * beneath both the name cleaning and path_text, so cleaned names and returned paths are valid
 * UTF-8.
 */
#include "folder_tree.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/files.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Decodes one UTF-8 sequence at `i`. Returns the code point and advances `i`; for an invalid
// sequence returns -1 and advances past its maximal valid prefix (at least one byte), so each
// broken sequence becomes exactly one replacement character.
std::int32_t decode_one(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  std::int32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return -1;
  }
  ++i;
  for (int k = 1; k < len; ++k) {
    if (i >= s.size()) return -1;
    unsigned char b = byte(i);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // The offending byte is not consumed, since it may start a character of its own. E2 28 A1
    // gives a replacement, then "(", then another replacement.
    if (b < min || b > max) return -1;
    // Each following byte adds six bits: for C3 A3, 3 shifted left by 6 and joined with 0x23 gives
    // 0xE3, the letter "ã".
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// These are the characters with Unicode's White_Space property. The -1 of a broken sequence
// matches none of them, and neither does the zero-width space U+200B.
bool is_white_space(std::int32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// A cleaned component must stay one folder below its parent.
void require_component(std::string_view what, const std::string& cleaned, const std::string& received) {
  if (cleaned.empty() || cleaned == "." || cleaned == "..")
    throw CommandFailure("invalid " + std::string(what) + " \"" + received + "\": it gives the folder name \"" +
                         cleaned + "\", which cannot be used; nothing was created");
  // Names the system would refuse, or change silently (a trailing dot on Windows), are refused
  // here: the path we answer must be the one that exists on disk.
  if (std::string why = platform::name_refusal(cleaned); !why.empty())
    throw CommandFailure("invalid " + std::string(what) + " \"" + received + "\": it gives the folder name \"" +
                         cleaned + "\", which cannot be used (" + why + "); nothing was created");
}

// A NUL ends the path early for system calls that take zero-terminated text, so another folder
// than the one named could be reached.
void require_no_nul(std::string_view what, const std::string& value) {
  if (value.find('\0') != std::string::npos)
    throw CommandFailure("invalid " + std::string(what) + ": it contains a NUL character; nothing was created");
}

}  // namespace

// Valid text comes out byte for byte the same, so passing a string through twice does no harm. A
// broken byte grows to three, so the result can outgrow the reserved size.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t start = i;
    if (decode_one(bytes, i) < 0)
      out += kReplacement;
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

// For replies and messages. A name with broken sequences loses its original bytes here, so the
// text may no longer open the file; disk work keeps using the fs::path.
std::string path_text(const fs::path& p) { return utf8_lossy(platform::path_to_utf8(p)); }

// Keeps the span from the first to the last non-space character, so inner spaces stay. For " Rua A
// ", first is 1 and last_end is 6, which gives "Rua A". Cutting at decoded positions never splits
// a character.
std::string trim_unicode(std::string_view text) {
  std::string valid = utf8_lossy(text);
  std::string_view s = valid;
  std::size_t first = 0, i = 0;
  std::size_t last_end = 0;  // end of the last non-space character
  bool seen = false;
  while (i < s.size()) {
    std::size_t start = i;
    bool space = is_white_space(decode_one(s, i));
    if (!space) {
      if (!seen) first = start;
      seen = true;
      last_end = i;
    }
  }
  if (!seen) return {};
  return std::string(s.substr(first, last_end - first));
}

std::string system_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// The limit counts code points, not bytes, so the cut falls between characters. Nothing is
// trimmed, and the result may be empty or "..", which callers must refuse before using it as a
// folder. scan_os_folders cleans the user name with this too: changing the rules would make it
// look for another folder than the one already on disk.
std::string clean_name(std::string_view name) {
  std::string valid = utf8_lossy(name);
  std::string out;
  out.reserve(valid.size());
  std::size_t chars = 0, i = 0;
  while (i < valid.size() && chars < kCleanNameMaxChars) {
    std::size_t start = i;
    decode_one(valid, i);
    // Just one-byte characters are compared, so bytes inside an accented letter are never
    // replaced.
    if (i - start == 1 &&
        std::find(INVALID_NAME_CHARS.begin(), INVALID_NAME_CHARS.end(), valid[start]) != INVALID_NAME_CHARS.end())
      out += '-';
    else
      out.append(valid, start, i - start);
    ++chars;
  }
  return out;
}

// The match is on the exact text of the table's key; any other spelling of a month is cleaned and
// becomes a folder name itself.
std::string month_folder_name(std::string_view month) {
  for (const auto& [number, name] : MONTH_FOLDERS)
    if (month == number) return std::string(name);
  return clean_name(month);
}

// With data, identifier "123", city "Natal" and the other fields empty give "123 - Natal", from
// which identifier_from_folder_name gets "123" back. The length limit applies to each part, so the
// joined name can be longer.
std::string os_folder_name(std::string_view identifier_number, const std::optional<FolderData>& data) {
  if (!data) return clean_name(identifier_number);
  std::string name;
  for (std::string_view part : {identifier_number, std::string_view(data->typology_code), std::string_view(data->city),
                                std::string_view(data->neighborhood), std::string_view(data->street)}) {
    // Trimming comes first so that outer spaces do not use up the character limit.
    std::string cleaned = clean_name(trim_unicode(part));
    if (cleaned.empty()) continue;
    if (!name.empty()) name += " - ";
    name += cleaned;
  }
  return name;
}

Json to_json(const FolderStructure& s) {
  return Json{{"base_path", s.base_path},
              {"os_path", s.os_path},
              {"documentos_siopi_path", s.documentos_siopi_path},
              {"fotos_vistoria_path", s.fotos_vistoria_path},
              {"laudo_path", s.laudo_path}};
}

// Through the file-system layer: on Windows a tree past 248 characters is refused by the system's
// own folder creation unless the path is given in its long form.
std::error_code make_dirs(const fs::path& p) { return platform::make_dirs(p); }

// When something already stands at os_path, the same paths are returned and no folder is made.
FolderStructure create_os_folder_structure(const std::string& base_path, const std::string& user_name,
                                           const std::string& identifier_number, const std::string& year,
                                           const std::string& month, const std::optional<FolderData>& data,
                                           const MakeDirs& mkdirs) {
  // Every check comes before the first folder is made, so a refused request leaves no trace.
  if (base_path.empty()) throw CommandFailure("invalid base path: it is empty; nothing was created");
  require_no_nul("base path", base_path);
  require_no_nul("user name", user_name);
  require_no_nul("identifier", identifier_number);
  require_no_nul("year", year);
  require_no_nul("month", month);
  if (data) {
    require_no_nul("typology code", data->typology_code);
    require_no_nul("city", data->city);
    require_no_nul("neighborhood", data->neighborhood);
    require_no_nul("street", data->street);
  }

  std::string user = clean_name(user_name);
  std::string year_name = clean_name(year);
  std::string month_name = month_folder_name(month);
  std::string os_name = os_folder_name(identifier_number, data);
  require_component("user name", user, user_name);
  require_component("year", year_name, year);
  require_component("month", month_name, month);
  require_component("service-order folder name", os_name, identifier_number);

  // operator/ adds a separator only when the left side does not already end with one.
  const auto u8 = [](std::string_view text) { return platform::path_from_utf8(text); };
  fs::path os_path = u8(base_path) / u8(user) / u8(year_name) / u8(month_name) / u8(os_name);
  fs::path siopi = os_path / u8("DOCUMENTOS SIOPI");
  fs::path fotos = os_path / u8("FOTOS VISTORIA");
  fs::path laudo = os_path / u8("LAUDO");

  std::error_code ec;
  // symlink_status makes a dangling link count as existing. If the status cannot be read, exists
  // stays false and mkdirs gets to report the error.
  auto st = platform::symlink_status(os_path, ec);
  bool exists = !ec && st.type() != fs::file_type::not_found;
  if (!exists) {
    // An existing service-order folder is the user's: we never add to it, so we only get here
    // for a new one.
    for (const fs::path& leaf : {siopi / u8("PLS"), siopi / u8("ULTIMA RAE"), siopi / u8("OUTROS"), fotos,
                                 laudo / u8("MODELO DE REGRESSÃO"), laudo / u8("RAE"), laudo / u8("LAUDO")}) {
      // The list names just the deepest folders, so mkdirs has to create missing parents, os_path
      // among them.
      if (std::error_code err = mkdirs(leaf)) throw CommandFailure(system_error_text(err));
    }
  }

  return FolderStructure{path_text(u8(base_path)), path_text(os_path), path_text(siopi), path_text(fotos),
                         path_text(laudo)};
}

// Unlike the folder names, file_name is refused rather than cleaned, so the file gets exactly the
// name asked for or none.
std::string write_month_file(const std::string& base_path, const std::string& user_name, const std::string& year,
                             const std::string& month, const std::string& file_name, const std::string& content,
                             const MakeDirs& mkdirs) {
  if (base_path.empty()) throw CommandFailure("invalid base path: it is empty; nothing was written");
  require_no_nul("base path", base_path);
  require_no_nul("user name", user_name);
  require_no_nul("year", year);
  require_no_nul("month", month);
  // The 255 counts bytes, so an accented letter in UTF-8 uses two or more of them.
  if (file_name.empty() || file_name == "." || file_name == ".." || file_name.size() > 255 ||
      std::any_of(file_name.begin(), file_name.end(), [](char c) {
        // Without the cast, a signed char would make the bytes of accented letters negative, and
        // they would be refused as control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
               std::find(INVALID_NAME_CHARS.begin(), INVALID_NAME_CHARS.end(), c) != INVALID_NAME_CHARS.end();
      }))
    throw CommandFailure("invalid file name \"" + utf8_lossy(file_name) + "\"; nothing was written");
  if (std::string why = platform::name_refusal(file_name); !why.empty())
    throw CommandFailure("invalid file name \"" + utf8_lossy(file_name) + "\" (" + why + "); nothing was written");
  if (content.size() > kMonthFileMaxBytes)
    throw CommandFailure("content too large: " + std::to_string(content.size()) + " bytes, at most " +
                         std::to_string(kMonthFileMaxBytes) + "; nothing was written");

  std::string user = clean_name(user_name);
  std::string year_name = clean_name(year);
  std::string month_name = month_folder_name(month);
  require_component("user name", user, user_name);
  require_component("year", year_name, year);
  require_component("month", month_name, month);

  const auto u8 = [](std::string_view text) { return platform::path_from_utf8(text); };
  // Built by the same rules as in create_os_folder_structure, so the file lands beside that
  // month's service-order folders.
  fs::path folder = u8(base_path) / u8(user) / u8(year_name) / u8(month_name);
  // The month folder may be there already, from an earlier file or order, so mkdirs must treat an
  // existing folder as success.
  if (std::error_code err = mkdirs(folder)) throw CommandFailure(system_error_text(err));
  fs::path target = folder / u8(file_name);
  if (std::error_code err = write_whole_file(target, content)) throw CommandFailure(system_error_text(err));
  return path_text(target);
}

}  // namespace tarvo
