// The scan that finds existing service-order folders under base / user / year / month, so that
// service orders can be re-linked to their folders. Read-only; never fails.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch.hpp"

namespace tarvo {

// A folder holding any of these is a service-order folder: the current layout first, then the
// older one that offices still have on disk.
inline constexpr std::array<std::string_view, 6> OS_FOLDER_MARKERS = {"DOCUMENTOS SIOPI", "FOTOS VISTORIA", "LAUDO",
                                                                      "DOCUMENTOS",       "FOTOS",          "LAUDOS"};

struct ScannedOsFolder {
  std::string identifier;
  std::string os_path;
};

Json to_json(const std::vector<ScannedOsFolder>& folders);

// The real subfolders of `folder`, in listing order. Links are neither returned nor followed.
// Problems are written to `log` and skipped.
std::vector<std::filesystem::path> list_subdirs(const std::filesystem::path& folder, std::ostream& log);

// The identifier is the folder name up to the first " - " (the whole name when there is none).
std::string identifier_from_folder_name(std::string_view name);

// Text in double quotes with backslash, quote and control characters escaped, for diagnostics.
std::string quoted(std::string_view text);

std::vector<ScannedOsFolder> scan_os_folders(const std::string& base_path, const std::string& user_name,
                                             std::ostream& log);

}  // namespace tarvo
