// Starts an .exe installer the way the updater does, for the installer's own test under Wine:
//   update-start.exe <installer.exe> [the program's arguments...]
#include <cstdio>
#include <exception>

#include "platform/files.hpp"
#include "updater/install.hpp"

int main(int argc, char** argv) {
  const auto words = tarvo::platform::utf8_arguments(argc, argv);
  if (words.size() < 2) {
    std::fprintf(stderr, "usage: update-start <installer.exe> [arguments...]\n");
    return 2;
  }
  try {
    tarvo::updater::start_windows_installer(tarvo::updater::InstallerKind::Nsis, words[1],
                                            {words.begin() + 2, words.end()});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
