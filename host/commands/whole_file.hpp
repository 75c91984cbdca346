// Writing a file's whole content so that no failure ever costs the user what was there before.
// Portable: the platform layer only.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarvo {

// Creates `target` or replaces its whole content with `content`. The bytes go to a new file beside
// it, flushed to the device, which is then renamed over `target`: a full disk or a failed write
// leaves the earlier file whole and no cut-short file behind. A link at `target` is replaced by
// the file, never written through, so nothing outside the named folder changes. A file we may not
// write to stays as it is (permission denied), a folder at `target` is never touched, and a
// replaced file keeps its permissions.
std::error_code write_whole_file(const std::filesystem::path& target, std::string_view content);

}  // namespace tarvo
