#pragma once
#include <string>
#include <vector>

namespace tarvo {

// `tarvo-server backup --to FILE` and `tarvo-server restore --from FILE`, with the server's
// other options (--database, --backup-dir) for the database. Both refuse while a server uses
// it. `backup` without --to writes into the backup folder under the usual name: an automatic copy
// kept by the retention rule, or with --before-update the copy the desktop app takes before it
// installs an update (kept like the one before a schema change; no database yet is no failure).
// `args` are the command's own (UTF-8); answers the process's exit code.
int backup_command(const std::string& command, std::vector<std::string> args);

}  // namespace tarvo
