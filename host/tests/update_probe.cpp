// The whole update on Windows, as the window will run it, for scripts/test-windows.sh:
//   update-probe.exe ENDPOINT PUBLIC_KEY TOTAL_SECONDS [the program's arguments...]
// Checks ENDPOINT over WinHTTP, downloads this build's entry, verifies it with PUBLIC_KEY (base64
// of a minisign public key file: a test key, which the shipped tarvo.exe never takes from
// outside) and starts the installer with the arguments. TOTAL_SECONDS bounds each request (a
// stalled server is refused after it). Prints one line: "no update", "installer started", or
// "refused: <why>" (exit code 1).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/files.hpp"
#include "updater/http.hpp"
#include "updater/updater.hpp"

int main(int argc, char** argv) {
  using namespace tarvo::updater;
  const auto words = tarvo::platform::utf8_arguments(argc, argv);
  if (words.size() < 4) {
    std::fprintf(stderr, "usage: update-probe ENDPOINT PUBLIC_KEY TOTAL_SECONDS [arguments...]\n");
    return 2;
  }
  const long total = std::strtol(words[3].c_str(), nullptr, 10);
  Settings s;
  s.endpoint = words[1];
  s.public_key = words[2];
  s.current_version = TARVO_VERSION;
  s.app_args.assign(words.begin() + 4, words.end());
  s.user_agent = std::string("Tarvo/") + TARVO_VERSION;
  s.fetch = [total](const std::string& url, const FetchOptions& o) {
    FetchOptions bounded = o;
    bounded.total_timeout_s = total;
    return winhttp_fetch(url, bounded);
  };
  try {
    Updater updater(s);
    auto found = updater.check();
    if (!found) {
      std::printf("no update\n");
      return 0;
    }
    std::size_t received = 0;
    bool started = false, finished = false;
    const std::string bytes = updater.download(*found, [&](const Json& e) {
      const auto name = e.at("event").get<std::string>();
      if (name == "Started") started = true;
      if (name == "Progress") received += e.at("data").at("chunkLength").get<std::size_t>();
      if (name == "Finished") finished = true;
    });
    if (!started || !finished || received != bytes.size()) {
      std::printf("refused: the download's events do not add up (%zu of %zu bytes)\n", received, bytes.size());
      return 1;
    }
    if (updater.install(*found, bytes) != InstallOutcome::ExitForInstaller) {
      std::printf("refused: the installer was not started\n");
      return 1;
    }
    std::printf("installer started\n");
    return 0;
  } catch (const std::exception& e) {
    std::printf("refused: %s\n", e.what());
    return 1;
  }
}
