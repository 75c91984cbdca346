// What the portable core asks of the file system, with one POSIX and one Win32 side. Outside this
// layer every path travels as UTF-8 text; inside, each side speaks its system's own form (bytes on
// POSIX, UTF-16 on Windows), so a name such as "Avaliação" reaches the disk unchanged everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvo::platform {

namespace fs = std::filesystem;

// UTF-8 text to a path of this system, and back. Converting back never fails: text that is not
// valid in the other form is carried over with replacement characters by the caller's checks.
// On Windows the separators of the result are the system's own ('\').
fs::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const fs::path& path);

enum class EntryType { Directory, File, Link, Other };

struct DirEntry {
  std::string name;  // UTF-8 on Windows; the name's own bytes on POSIX
  EntryType type;    // links are reported as links, never followed
};

// One folder's listing, read entry by entry, with each entry's type taken from the listing.
class DirListing {
 public:
  virtual ~DirListing() = default;
  // The next entry other than "." and ".."; false at the end or on a failed step (then `ec`).
  virtual bool next(DirEntry& entry, std::error_code& ec) = 0;
  // Whether `relative` ("sub/name", '/'-separated, UTF-8) exists below this folder, following
  // links: an existence test made from the open folder, without resolving its path again.
  virtual bool has(const std::string& relative) const = 0;
};

std::unique_ptr<DirListing> open_listing(const fs::path& folder, std::error_code& ec);

// Renames without ever replacing what is at `to` (file_exists then). A rename between volumes
// fails with cross_device_link, so the caller may copy instead.
std::error_code rename_no_replace(const fs::path& from, const fs::path& to);

// Renames `from` over `to`, replacing a file or link there in one step (never a folder). Both
// must be on one volume.
std::error_code rename_replace(const fs::path& from, const fs::path& to);

// Removes one file or link. On Windows a read-only file is made writable first, as a file
// copied from a read-only original keeps that attribute.
std::error_code remove_file(const fs::path& path);

// Makes `folder` and every missing folder above it; nothing to do when it is a folder already,
// not_a_directory when something else is there (std::filesystem::create_directories' contract).
// On Windows through the long form, so a tree past 248 characters is made on any Windows.
std::error_code make_dirs(const fs::path& folder);

// Removes `folder` only when it is an empty folder; never a file put there meanwhile.
std::error_code remove_empty_dir(const fs::path& folder);

// What is at `path`, as std::filesystem's status() and symlink_status() answer it: not_found (with
// `ec` set) when nothing is there, none with `ec` on another failure. symlink_status reports a
// link (on Windows a symbolic link or junction) as a link; status follows it.
fs::file_status status(const fs::path& path, std::error_code& ec);
fs::file_status symlink_status(const fs::path& path, std::error_code& ec);
// Whether something is at `path`, following links; false without `ec` when nothing is.
bool exists(const fs::path& path, std::error_code& ec);

// Removes `path` with everything below it (std::filesystem::remove_all's contract: nothing there
// is no failure). A link is removed itself and never entered, at any depth.
std::error_code remove_tree(const fs::path& path);

// Gives `to` the permissions of `from` (on Windows: its read-only attribute) and, with
// `with_write_time`, its last write time.
std::error_code copy_metadata(const fs::path& from, const fs::path& to, bool with_write_time);

// Makes `to` a link with the target of the link `from`; file_exists when `to` is taken. Windows
// answers not_supported (making links there needs a right users rarely have).
std::error_code copy_link(const fs::path& from, const fs::path& to);

// Whether the file at `path` may be written to, asked by opening it for appending (nothing
// written).
bool is_writable_file(const fs::path& path);

// The absolute path with every link resolved (canonical), the same for a path whose end does not
// exist yet, resolved through its deepest existing folder (weakly_canonical), and whether two
// paths name one file or folder (compared by identity: volume and file number).
fs::path canonical(const fs::path& path, std::error_code& ec);
fs::path weakly_canonical(const fs::path& path, std::error_code& ec);
bool equivalent(const fs::path& a, const fs::path& b, std::error_code& ec);

// A file opened for reading, or created for writing only when nothing exists at its path.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&&) = delete;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File open_read(const fs::path& path, std::error_code& ec);
  // Exclusive: fails with file_exists when anything is at `path`, even a dangling link.
  static File create_exclusive(const fs::path& path, std::error_code& ec);

  bool is_open() const { return fd_ >= 0; }
  // Bytes read (0 at the end), or -1 with `ec`.
  long read(char* buffer, std::size_t size, std::error_code& ec);
  // The open file's size in bytes, or 0 with `ec`.
  std::uint64_t size(std::error_code& ec) const;
  std::error_code write_all(const char* data, std::size_t size);
  // Flushes what was written to the device (durable before the original is deleted).
  std::error_code sync();
  std::error_code close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Names that this system's file system refuses or silently changes, as a reason, or empty when
// the name is usable. POSIX refuses only what the core already cleans; Windows also refuses
// device names (CON, NUL, COM1…), trailing dots and spaces, and its reserved characters.
std::string name_refusal(std::string_view name);
// The Windows rule itself, available on every system so that it can be tested anywhere.
std::string windows_name_refusal(std::string_view name);

// The form in which a path reaches the Win32 file-system calls: absolute and with the
// extended-length prefix ("\\?\C:\…", "\\?\UNC\server\share\…"), so that a path longer than
// MAX_PATH (260 characters) works whatever the system's long-path setting. The prefix turns the
// system's own clean-up off, so this does it the way the system would: '/' becomes '\', empty and
// "." names go, ".." takes the name before it (never the drive or the share), a name ending in one
// dot loses it and the last name its trailing dots and spaces. A relative path ("a\b", "\a",
// "D:a") is first made absolute from `current_dir`, the process's current folder, as the system
// does. Left as they are: the empty path, paths already in a device form ("\\?\…", "\\.\…",
// "\??\…"), a UNC path without its share, and a relative path when `current_dir` is not absolute.
// Pure and available on every system, so that it is tested anywhere.
std::wstring windows_long_path(std::wstring_view path, std::wstring_view current_dir);

// The program's arguments as UTF-8 (on Windows read from the wide command line, since main()
// receives them in the ANSI code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

#ifdef _WIN32
// UTF-8 ⇄ UTF-16 for text that is not a path (command lines): nothing else changes, not even '/'.
std::wstring utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::wstring_view utf16);
// windows_long_path() from the process's current folder: what every Win32 file-system call of
// the host is given.
std::wstring long_path(std::wstring_view path);
#endif

}  // namespace tarvo::platform
