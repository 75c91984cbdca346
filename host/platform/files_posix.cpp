// The POSIX side of the file-system layer: paths are the name's own bytes.
#include "platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::platform {

namespace {

// Call it right after the failed call, before anything else can change errno. A zero errno becomes
// EIO, since a code of 0 would read as success to the caller.
std::error_code last_error() {
  const int e = errno;
  return {e ? e : EIO, std::generic_category()};
}

class PosixListing final : public DirListing {
 public:
  // Takes ownership of `dir`: the destructor closes it, so the caller must not.
  explicit PosixListing(DIR* dir) : dir_(dir) {}
  ~PosixListing() override { closedir(dir_); }

  bool next(DirEntry& entry, std::error_code& ec) override {
    const int fd = dirfd(dir_);
    for (;;) {
      // readdir returns null both at the end and on failure; only errno tells them apart, and a
      // value left by an earlier call would turn a normal end into an error.
      errno = 0;
      const dirent* d = readdir(dir_);
      if (!d) {
        if (errno != 0) ec = last_error();
        return false;
      }
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      EntryType type = EntryType::Other;
      switch (d->d_type) {
        case DT_DIR: type = EntryType::Directory; break;
        case DT_REG: type = EntryType::File; break;
        case DT_LNK: type = EntryType::Link; break;
        case DT_UNKNOWN: {
          // Some file systems leave the type out of the listing: ask for this one entry.
          struct stat st {};
          // The entry is still handed out when its type can't be read: the result is true with
          // `ec` set, and the next call goes on with the following name. So `ec` has to be looked
          // at even after true, and since success never clears it, the caller must reset it.
          if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ec = last_error();
            entry = {name, EntryType::Other};
            return true;
          }
          type = S_ISDIR(st.st_mode)   ? EntryType::Directory
                 : S_ISREG(st.st_mode) ? EntryType::File
                 : S_ISLNK(st.st_mode) ? EntryType::Link
                                       : EntryType::Other;
          break;
        }
        default: break;
      }
      entry = {name, type};
      return true;
    }
  }

  // Looked up from the open folder's descriptor, so it still works if the folder has been renamed.
  // Links are followed: a dangling one counts as absent, as does any other failure.
  bool has(const std::string& relative) const override {
    struct stat st {};
    return fstatat(dirfd(dir_), relative.c_str(), &st, 0) == 0;
  }

 private:
  DIR* dir_;
};

}  // namespace

fs::path path_from_utf8(std::string_view utf8) { return fs::path(std::string(utf8)); }

std::string path_to_utf8(const fs::path& path) { return path.string(); }

std::unique_ptr<DirListing> open_listing(const fs::path& folder, std::error_code& ec) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    ec = last_error();
    return nullptr;
  }
  ec.clear();
  return std::make_unique<PosixListing>(dir);
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  // Atomic: another program creating `to` in the meantime can never be overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL can also mean a folder moved into itself; the plain rename below then fails with the
  // same error, so nothing is hidden by falling through.
  const int e = errno;
  // File systems without the no-replace flag answer EINVAL; fall back to check-then-rename.
  if (e != EINVAL && e != ENOSYS) return {e, std::generic_category()};
#endif
  struct stat st {};
  // lstat, not stat, so that a dangling link at `to` counts as existing and is not replaced.
  if (::lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code rename_replace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

std::error_code remove_empty_dir(const fs::path& folder) {
  if (::rmdir(folder.c_str()) != 0) return last_error();
  return {};
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// On failure the File holds -1, which the destructor skips; `ec` tells the caller.
File File::open_read(const fs::path& path, std::error_code& ec) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ec = fd < 0 ? last_error() : std::error_code();
  return File(fd);
}

File File::create_exclusive(const fs::path& path, std::error_code& ec) {
  // O_EXCL makes an existing name fail with EEXIST, even a dangling link. The umask takes its bits
  // off 0666: with 022 the file gets 0644.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ec = fd < 0 ? last_error() : std::error_code();
  return File(fd);
}

// May return fewer bytes than asked; 0 for a non-zero `size` means end of file. `ec` is written
// only on failure.
long File::read(char* buffer, std::size_t size, std::error_code& ec) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    ec = last_error();
    return -1;
  }
}

std::uint64_t File::size(std::error_code& ec) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    ec = last_error();
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// One write may take only part: of 10 bytes, if 4 are taken, `data` moves on by 4 and the loop
// sends the other 6.
std::error_code File::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::sync() {
  if (::fsync(fd_) != 0) return last_error();
  return {};
}

std::error_code File::close() {
  const int fd = fd_;
  // Forgotten before closing, so that neither the destructor nor a second close() can close a
  // number the system may have given to another file.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return last_error();
  return {};
}

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::error_code make_dirs(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return ec;
}

}  // namespace tarvo::platform

// What std::filesystem does here is what the core was written against: these only forward.
namespace tarvo::platform {

fs::file_status status(const fs::path& path, std::error_code& ec) { return fs::status(path, ec); }
fs::file_status symlink_status(const fs::path& path, std::error_code& ec) { return fs::symlink_status(path, ec); }
bool exists(const fs::path& path, std::error_code& ec) { return fs::exists(path, ec); }

std::error_code remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return ec;
}

std::error_code copy_metadata(const fs::path& from, const fs::path& to, bool with_write_time) {
  std::error_code ec;
  const fs::file_status st = fs::status(from, ec);
  if (ec) return ec;
  fs::permissions(to, st.permissions(), ec);
  // A failed permission change doesn't stop the time from being copied; when both fail, the
  // permission error is the one returned.
  if (!with_write_time) return ec;
  std::error_code time_ec;
  const auto when = fs::last_write_time(from, time_ec);
  if (!time_ec) fs::last_write_time(to, when, time_ec);
  return ec ? ec : time_ec;
}

std::error_code copy_link(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The target is copied as written, so a relative one is resolved from the new link's folder.
  const fs::path target = fs::read_symlink(from, ec);
  if (ec) return ec;
  fs::create_symlink(target, to, ec);  // fails with "file exists" rather than replace
  return ec;
}

// Without O_TRUNC the content stays untouched. A folder answers false, because it can't be opened
// for writing.
bool is_writable_file(const fs::path& path) {
  // Opened as a writer appending would open it, but never created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

fs::path canonical(const fs::path& path, std::error_code& ec) { return fs::canonical(path, ec); }
fs::path weakly_canonical(const fs::path& path, std::error_code& ec) { return fs::weakly_canonical(path, ec); }
bool equivalent(const fs::path& a, const fs::path& b, std::error_code& ec) { return fs::equivalent(a, b, ec); }

}  // namespace tarvo::platform
