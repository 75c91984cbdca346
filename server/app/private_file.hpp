#pragma once
// Files that only this user may read (the token secret, mail in the outbox), created the same
// careful way on every system.
#include <filesystem>
#include <string>

namespace tarvo {

// Creates `path` for writing and fails when it exists (errno EEXIST), without handing the
// descriptor to programs this one starts. On POSIX the file gets mode 0600; on Windows it takes
// the ACL of its folder, which in the user's own profile only the user (and administrators) may
// read. Answers a descriptor, or -1 with errno set.
int create_private_file(const std::string& path);
// Writes all of `data`; false on a short write.
bool write_file_descriptor(int fd, const std::string& data);
// Closes; false when the system reports the data could not be written.
bool close_file_descriptor(int fd);

// A path from UTF-8 text: Windows' narrow file names are in the ANSI code page, not UTF-8.
std::filesystem::path utf8_path(const std::string& path);

}  // namespace tarvo
