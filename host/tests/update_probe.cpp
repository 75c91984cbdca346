// The whole update on Windows, as the window will run it, for scripts/test-windows.sh:
//   update-probe.exe ENDPOINT PUBLIC_KEY TOTAL_SECONDS [the program's arguments...]
// Checks ENDPOINT over WinHTTP, downloads this build's entry, verifies it with PUBLIC_KEY (base64
// of a minisign public key file: a test key, which the shipped tarvo.exe never takes from
// outside) and starts the installer with the arguments. TOTAL_SECONDS bounds each request (a
// stalled server is refused after it, and so is the download as a whole). Prints one line:
// "no update", "installer started", or "refused: <why>" (exit code 1); a refusal the user sees
// reads "refused: <the page's reason> | <detail>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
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
  s.download_timeout_s = total;
  s.fetch = [total](const std::string& url, const FetchOptions& o) {
    FetchOptions bounded = o;
    if (bounded.total_timeout_s <= 0 || bounded.total_timeout_s > total) bounded.total_timeout_s = total;
    return winhttp_fetch(url, bounded);
  };
  try {
    Updater updater(s);
    auto found = updater.check();
    if (!found) {
      std::printf("no update\n");
      return 0;
    }
    std::uintmax_t received = 0;
    bool started = false, finished = false;
    const VerifiedFile file = updater.download(*found, [&](const Json& e) {
      const auto name = e.at("event").get<std::string>();
      if (name == "Started") started = true;
      if (name == "Progress") received += e.at("data").at("chunkLength").get<std::uintmax_t>();
      if (name == "Finished") finished = true;
    });
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(file.path), ec);
    if (!started || !finished || ec || received != size) {
      std::printf("refused: the download's events do not add up (%ju of %ju bytes)\n", received,
                  static_cast<std::uintmax_t>(ec ? 0 : size));
      Updater::discard(file);
      return 1;
    }
    if (updater.install(*found, file) != InstallOutcome::ExitForInstaller) {
      std::printf("refused: the installer was not started\n");
      return 1;
    }
    std::printf("installer started\n");
    return 0;
  } catch (const UpdateFailure& e) {
    std::string detail = e.what();
    detail.erase(0, detail.find('\n') + 1);
    std::printf("refused: %s | %s\n", e.reason.c_str(), detail.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::printf("refused: %s\n", e.what());
    return 1;
  }
}
