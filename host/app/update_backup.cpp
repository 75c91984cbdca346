/*
 * Locates the tarvo-server executable near the host and runs its backup command, turning each
 * outcome other than exit code 0 into an UpdateFailure. The search result can be passed straight
 * on, because an empty path is reported as a failed backup too.
 */
#include "app/update_backup.hpp"

#include <filesystem>

#include "platform/files.hpp"
#include "updater/system.hpp"
#include "updater/updater.hpp"

namespace tarvo {

std::string find_server_program(const std::string& exe_dir) {
#ifdef _WIN32
  const char* name = "tarvo-server.exe";
#else
  const char* name = "tarvo-server";
#endif
  const auto dir = platform::path_from_utf8(exe_dir);
  // The first match wins, so a server beside the host is preferred to one in the sibling "server"
  // directory.
  for (const auto& candidate : {dir / name, dir / ".." / "server" / name}) {
    std::error_code ec;
    if (platform::status(candidate, ec).type() == std::filesystem::file_type::regular)
      return platform::path_to_utf8(candidate);
  }
  return "";
}

void backup_before_update(const std::string& program) {
  if (program.empty())
    throw updater::UpdateFailure(updater::reason::kBackupFailed, "tarvo-server was not found beside the program");
  const std::vector<std::string> argv{program, "backup", "--before-update"};
  std::string detail;
  try {
#ifdef _WIN32
    const int code = updater::sys::run_and_wait(argv);
    if (code == 0) return;
    detail = "tarvo-server backup ended with code " + std::to_string(code);
#else
    const auto done = updater::sys::run_and_wait_capturing(argv);
    if (done.code == 0) return;
    detail = "tarvo-server backup ended with code " + std::to_string(done.code) +
             (done.error_tail.empty() ? "" : ": " + done.error_tail);
#endif
  } catch (const std::exception& e) {
    detail = e.what();
  }
  // Both a nonzero exit code and an exception from starting the program arrive here, with the
  // cause in detail.
  throw updater::UpdateFailure(updater::reason::kBackupFailed, detail);
}

}  // namespace tarvo
