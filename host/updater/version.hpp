// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers, empty for a release
  std::string build;             // ignored by the order
};

// nullopt when `text` is not a semantic version (leading zeros, empty identifiers, stray text).
std::optional<Version> parse_version(const std::string& text);

// <0, 0 or >0. A pre-release sorts before its release; numeric identifiers sort numerically and
// before alphanumeric ones; a shorter list of equal identifiers sorts first; build parts are ignored.
int compare(const Version& a, const Version& b);

}  // namespace tarvo::updater
