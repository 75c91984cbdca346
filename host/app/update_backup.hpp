// Before an update is installed the local database is copied into the backup folder: the new
// version may change its schema, and a failed or unwanted update must be undone by a restore.
// The copy is taken by `tarvo-server backup --before-update`, which refuses while a server uses
// the database: the window stops its own server first.
#pragma once

#include <string>

namespace tarvo {

// tarvo-server beside the host (the package), or in the build tree's layout; empty when neither.
std::string find_server_program(const std::string& exe_dir);

// Runs `program backup --before-update` and waits for it. Throws updater::UpdateFailure when it
// cannot be started or does not end well: the update must not be installed then.
void backup_before_update(const std::string& program);

}  // namespace tarvo
