// The updater: check the manifest at the build's endpoint, download this platform's installer,
// verify its minisign signature against the build's public key, and install it. Portable; the
// operating-system calls sit in system.hpp, how an installer is started in install.hpp. The
// blocking calls belong off the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updater/http.hpp"
#include "updater/install.hpp"
#include "updater/manifest.hpp"

namespace tarvo::updater {

struct Settings {
  std::string endpoint;         // the manifest's address
  std::string public_key;       // base64 of the minisign public key file
  std::string current_version;  // the running version
  Target target = build_target();
  std::vector<std::string> app_args;  // this run's arguments, handed to the new version
  std::string user_agent;
  Fetch fetch;  // the HTTPS transport
};

// Limits of the two requests.
inline constexpr long kConnectTimeoutS = 10;
inline constexpr long kCheckTimeoutS = 30;
inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxInstallerBytes = std::size_t{512} << 20;

class Updater {
 public:
  explicit Updater(Settings settings);
  const Settings& settings() const { return settings_; }

  // The manifest when it describes a newer version, nullopt when not. Throws std::runtime_error.
  std::optional<Manifest> check() const;

  // Downloads the entry's installer and verifies it; answers the verified bytes. `emit` receives
  // each download event ({"event":"Started","data":{"contentLength":n}}, "Progress" with
  // "chunkLength", "Finished"). Nothing is written to disk. Throws std::runtime_error.
  std::string download(const Manifest& m, const std::function<void(const Json&)>& emit) const;

  // Writes verified bytes to a private temporary folder and runs the installer. Throws.
  InstallOutcome install(const Manifest& m, const std::string& verified) const;

 private:
  Settings settings_;
  std::string executable_;
  std::string executable_stamp_;
};

}  // namespace tarvo::updater
