// store/files.hpp on POSIX systems.
#include "store/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::store {
namespace fs = std::filesystem;

// On failure the result is -1 and error holds the system's text. An existing file is emptied at
// once but keeps its mode; 0600 applies only to one created here.
int create_file_for_writing(const fs::path& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

int open_file_for_reading(const fs::path& path, bool& not_a_file, std::string& error) {
  not_a_file = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // A read-only open() succeeds on a directory too, so the type is asked of the descriptor itself.
  // This case sets not_a_file and leaves error as it was.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    not_a_file = true;
    return -1;
  }
  return fd;
}

int duplicate_descriptor(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool write_descriptor(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // write() may take only part: 4096 of 10000 bytes moves data on by 4096 and leaves 5904. A
    // result of 0 counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool flush_descriptor(int fd) { return ::fsync(fd) == 0; }
void close_descriptor(int fd) { ::close(fd); }
FILE* open_stdio(const fs::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

void replace_file(const fs::path& from, const fs::path& to, std::error_code& ec) {
  fs::rename(from, to, ec);
  if (ec) return;
  // The new entry on disk too, not only the file's data.
  const auto folder = to.parent_path().empty() ? fs::path(".") : to.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened by now, so a folder that cannot be opened is not reported
  // through ec.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::optional<std::intptr_t> lock_file(const fs::path& path, bool exclusive) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // LOCK_NB makes a held lock an immediate nullopt instead of a wait. The lock lives with the open
  // descriptor, which is why unlock_file() only closes it.
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

void unlock_file(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace tarvo::store
