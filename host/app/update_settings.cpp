#include "app/update_settings.hpp"

#include <cstdlib>

#include "common/identity.hpp"
#include "platform/files.hpp"
#include "shell/shell.hpp"

#ifndef TARVO_UPDATE_ENDPOINT
#error "TARVO_UPDATE_ENDPOINT must be set by the build"
#endif
#ifndef TARVO_UPDATE_PUBLIC_KEY
#error "TARVO_UPDATE_PUBLIC_KEY must be set by the build"
#endif

namespace tarvo {

updater::Settings update_settings(int argc, char** argv) {
  updater::Settings s;
  s.endpoint = TARVO_UPDATE_ENDPOINT;
  // The key is compiled in and nothing at run time replaces it.
  s.public_key = TARVO_UPDATE_PUBLIC_KEY;
#ifdef TARVO_UPDATE_ENDPOINT_FROM_ENV
  // Test builds only (they carry a test key): the suites point them at a loopback update server.
  if (const char* e = std::getenv("TARVO_UPDATE_ENDPOINT"); e && *e) s.endpoint = e;
  // ... and shorten the download's time limit, so a trickling server is refused within a test.
  if (const char* t = std::getenv("TARVO_UPDATE_DOWNLOAD_TIMEOUT_S"); t && *t) {
    const long seconds = std::strtol(t, nullptr, 10);
    if (seconds > 0 && seconds <= updater::kDownloadTimeoutS) s.download_timeout_s = seconds;
  }
#endif
  s.current_version = identity::kVersion;
  s.user_agent = std::string(identity::kProductName) + "/" + identity::kVersion;
  s.fetch = &shell::http_fetch;
  // Handed to the new version as they came; on Windows read from the wide command line.
  const auto words = platform::utf8_arguments(argc, argv);
  if (!words.empty()) s.app_args.assign(words.begin() + 1, words.end());
  return s;
}

}  // namespace tarvo
