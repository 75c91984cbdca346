// The update manifest served at the update endpoint, and the choice of this platform's entry.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "updater/version.hpp"

namespace tarvo::updater {

using Json = nlohmann::ordered_json;

// Which builds look for which manifest entries. An input rather than the compile target, so that
// every platform's choice can be checked on any machine.
enum class TargetOs { Linux, Windows };
enum class InstallerKind { Deb, Nsis, Msi };

struct Target {
  TargetOs os;
  std::string arch;  // "x86_64"
  InstallerKind installer;
};

// The manifest keys to look for, in order: "{os}-{arch}-{installer kind}", then "{os}-{arch}".
std::vector<std::string> platform_keys(const Target& target);

// The target this program was compiled for.
Target build_target();

struct Manifest {
  std::string version_text;
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the chosen entry's installer address
  std::string signature;  // base64 of the installer's minisign signature file
  std::string platform;   // the key the entry was found under, empty for the single-platform form
  Json raw;
};

// True when `text` is an RFC 3339 date-time ("2025-03-01T12:00:00Z", "...+03:00", fractions).
bool is_rfc3339(const std::string& text);

// Parses a manifest and picks the entry for `keys`. Throws std::runtime_error with the reason
// (not JSON, no valid `version`, bad `pub_date`, no entry, entry without `url` or `signature`).
Manifest parse_manifest(const std::string& body, const std::vector<std::string>& keys);

// The metadata a check answers to the UI; `rid` is the handle for the later download.
Json update_metadata(const Manifest& m, const std::string& current_version, int rid);

}  // namespace tarvo::updater
