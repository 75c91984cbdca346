// Paths in tests as the commands see them: UTF-8 text in and out, whatever the system's own form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace tarvo::testing {

inline std::string str(const std::filesystem::path& p) { return platform::path_to_utf8(p); }
inline std::filesystem::path u8(std::string_view text) { return platform::path_from_utf8(text); }

}  // namespace tarvo::testing
