// Files dropped on the window. The web view hands the page empty File objects for dropped files,
// so the host reads them itself and gives the page each file's name and bytes.
#pragma once

#include <string>
#include <vector>

#include "dispatch.hpp"

namespace tarvo {

// Largest dropped file read into the page; bigger ones are listed with an error instead.
inline constexpr std::size_t kMaxDroppedFileBytes = 8 * 1024 * 1024;

// One element per path, in order: {"name", "contentBase64"} for a readable regular file (its bytes
// as they are, in base64: the API server decides the text's encoding, so a Windows-1252 file keeps
// its accents), or {"name", "error"} when it cannot be read. Folders are skipped: a drop zone
// takes files.
Json read_dropped_files(const std::vector<std::string>& paths, std::size_t max_bytes = kMaxDroppedFileBytes);

}  // namespace tarvo
