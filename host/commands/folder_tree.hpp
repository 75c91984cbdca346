// The service-order folder tree: name cleaning, month folders and the creation of the tree
// base / user / year / month / service order / {DOCUMENTOS SIOPI, FOTOS VISTORIA, LAUDO} / ...
// Portable: std::filesystem only.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "dispatch.hpp"

namespace tarvo {

// The characters that cannot appear in a folder name on the platforms we serve.
inline constexpr std::array<char, 10> INVALID_NAME_CHARS = {'/', '\\', '?', '%', '*', ':', '|', '"', '<', '>'};
inline constexpr std::size_t kCleanNameMaxChars = 50;

// Month "01".."12" and its folder name ("MARCO" without cedilla on purpose: it is what the
// offices' existing folders are called).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MONTH_FOLDERS = {{
    {"01", "JANEIRO"},
    {"02", "FEVEREIRO"},
    {"03", "MARCO"},
    {"04", "ABRIL"},
    {"05", "MAIO"},
    {"06", "JUNHO"},
    {"07", "JULHO"},
    {"08", "AGOSTO"},
    {"09", "SETEMBRO"},
    {"10", "OUTUBRO"},
    {"11", "NOVEMBRO"},
    {"12", "DEZEMBRO"},
}};

// Text helpers shared by the folder commands.
// Invalid UTF-8 sequences become U+FFFD, so every text we hand to JSON is valid.
std::string utf8_lossy(std::string_view bytes);
std::string path_text(const std::filesystem::path& p);
// Removes Unicode white space (the White_Space property) at both ends.
std::string trim_unicode(std::string_view text);
// "message (os error N)", the form of every operating-system error text the folder commands give.
std::string system_error_text(const std::error_code& ec);

// Each INVALID_NAME_CHARS character becomes "-", then the first 50 characters are kept.
// No trimming: callers trim first where they want it.
std::string clean_name(std::string_view name);

std::string month_folder_name(std::string_view month);

struct FolderData {
  std::string typology_code;
  std::string city;
  std::string neighborhood;
  std::string street;
};

// With folder data: identifier, typology, city, neighbourhood, street, each trimmed and cleaned,
// empty parts dropped, joined with " - ". Without: the cleaned identifier, untrimmed.
std::string os_folder_name(std::string_view identifier_number, const std::optional<FolderData>& data);

struct FolderStructure {
  std::string base_path;
  std::string os_path;
  std::string documentos_siopi_path;
  std::string fotos_vistoria_path;
  std::string laudo_path;
};

Json to_json(const FolderStructure& s);

// Creates one folder and every missing folder above it; an existing folder is not an error.
// A parameter so that tests can make one particular creation fail.
using MakeDirs = std::function<std::error_code(const std::filesystem::path&)>;
std::error_code make_dirs(const std::filesystem::path& p);

// Throws CommandFailure with the operating system's error text when a folder cannot be created
// (folders created before stay), or with a text of its own when a name component would be empty,
// "." or ".." or hold a NUL character (then nothing is created).
FolderStructure create_os_folder_structure(const std::string& base_path, const std::string& user_name,
                                           const std::string& identifier_number, const std::string& year,
                                           const std::string& month, const std::optional<FolderData>& data,
                                           const MakeDirs& mkdirs = make_dirs);

// A file of the month as a whole, such as the month's invoicing sheet, written into the month's
// folder base / user / year / month (the folders the month's service orders live in, made when
// missing) and answered with its path. file_name must be one plain name: not empty, at most 255
// bytes, none of INVALID_NAME_CHARS, no NUL or control character, not "." or ".."; content at
// most kMonthFileMaxBytes. Checks come before anything touches the disk. The file is written
// beside its final name and renamed over it, so a failed write never leaves a cut-short file.
inline constexpr std::size_t kMonthFileMaxBytes = 32 * 1024 * 1024;
std::string write_month_file(const std::string& base_path, const std::string& user_name, const std::string& year,
                             const std::string& month, const std::string& file_name, const std::string& content,
                             const MakeDirs& mkdirs = make_dirs);

}  // namespace tarvo
