/*
 * Thin wrappers over the system's file calls, one set for Windows and one for POSIX: create
 * exclusively, write until all is out, close. The caller owns the descriptor and must close it
 * even after a failed write.
 */
#include "app/private_file.hpp"

#include <algorithm>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace tarvo {

std::filesystem::path utf8_path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

#ifdef _WIN32

int create_private_file(const std::string& path) {
  // _O_BINARY keeps line ends as given; text mode would turn each LF of a CRLF into another CRLF.
  return ::_wopen(utf8_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

bool write_file_descriptor(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // _write answers an int, so chunks stay at 1 GiB, which fits it.
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 30));
    const int w = ::_write(fd, data.data() + done, chunk);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool close_file_descriptor(int fd) { return ::_close(fd) == 0; }

#else

int create_private_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool write_file_descriptor(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the data; the loop goes on from there.
    const auto w = ::write(fd, data.data() + done, data.size() - done);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool close_file_descriptor(int fd) { return ::close(fd) == 0; }

#endif

}  // namespace tarvo
