#pragma once
// The file operations of the store's backups that differ between systems, one declaration for
// both: files_posix.cpp and files_win32.cpp hold the two sides. Paths arrive as UTF-8 text (from
// the command line, the environment and the API); on Windows the narrow form of a path is in the
// ANSI code page, so every conversion goes through path_from_utf8 / utf8_of.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvo::store {

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// Windows' extended-length form of a path, which every Win32 file call takes past 260
// characters: "C:\a\..\b" → "\\?\C:\b", "\\server\share\x" → "\\?\UNC\server\share\x" ('/' taken
// as '\', "." and ".." resolved, as the prefix turns that off). Relative paths, a drive-relative
// "C:x", a root-relative "\x" and paths already in a device or extended form are answered as
// they are. Pure text, so that the rule is tested on every system.
std::wstring windows_extended_path(std::wstring_view path);

// A descriptor of the C runtime for the zlib streams (gzdopen), opened the careful way: not
// handed to programs this one starts; a created file only its owner may read (0600 on POSIX; on
// Windows it takes its folder's ACL). -1 on failure, with the reason in `error`.
int create_file_for_writing(const std::filesystem::path& path, std::string& error);
// Opens an existing regular file; sets `not_a_file` (and answers -1) for a folder or device.
int open_file_for_reading(const std::filesystem::path& path, bool& not_a_file, std::string& error);
int duplicate_descriptor(int fd);
bool write_descriptor(int fd, const char* data, std::size_t size);
// The file's data on disk (fsync; FlushFileBuffers on Windows).
bool flush_descriptor(int fd);
void close_descriptor(int fd);
FILE* open_stdio(const std::filesystem::path& path, const char* mode);

// Renames `from` to `to`, replacing a file there, in one step; on disk before it answers
// (the folder's entry synced on POSIX, MOVEFILE_WRITE_THROUGH on Windows).
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// A lock on a file, taken without waiting: shared or alone, released when the handle closes
// (and by the system when the process ends, however it ends). flock on POSIX, LockFileEx on
// Windows. nullopt when another holds it in a way that excludes this one, or the file cannot be
// opened.
std::optional<std::intptr_t> lock_file(const std::filesystem::path& path, bool exclusive);
void unlock_file(std::intptr_t handle);

}  // namespace tarvo::store
