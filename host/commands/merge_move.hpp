// Moving a whole folder tree into another one without ever overwriting anything: same-named
// folders are merged, a file whose place is taken stays in the source (a conflict), and source
// folders that end up empty are removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <system_error>
#include <vector>

#include "dispatch.hpp"

namespace tarvo {

struct MergeMoveResult {
  std::uint32_t moved = 0;             // files now in the destination and no longer in the source
  std::vector<std::string> conflicts;  // destinations that were already taken
  std::vector<std::string> errors;     // one message per failure, in the order met
};

Json to_json(const MergeMoveResult& r);

// The two file operations whose failure paths matter and that a test cannot provoke on demand
// (a rename across file systems, a source that cannot be removed after its copy).
struct MergeMoveOps {
  // Renames `from` to `to` without replacing anything at `to`: an occupied `to` answers
  // std::errc::file_exists and changes nothing.
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  // Removes one non-directory item.
  std::function<std::error_code(const std::filesystem::path&)> remove_file;
};

MergeMoveOps real_merge_move_ops();

struct MergeMoveEnv {
  std::ostream& log;
  MergeMoveOps ops = real_merge_move_ops();
};

// The recursive step: moves what `source` holds into `destination`, filling `result`.
void merge_move(const std::filesystem::path& source, const std::filesystem::path& destination, MergeMoveResult& result,
                const MergeMoveEnv& env);

// True when `to`, once created, would be `from` itself or lie inside it. Both paths are resolved
// (links followed, "." and ".." applied, a trailing separator ignored; a destination that does not
// exist yet is resolved through its deepest existing ancestor) and, besides comparing names, every
// existing folder on the destination's way is compared with the source by identity, which also
// catches a different letter case on a case-insensitive file system and a folder mounted twice.
bool is_same_or_inside(const std::filesystem::path& from, const std::filesystem::path& to);

// Throws CommandFailure, before anything is moved, when the source is missing or not a folder,
// when the destination is the source or inside it, or when the destination cannot be created.
// Problems inside the tree never throw: they are in the result.
MergeMoveResult merge_move_os_folder(const std::string& from_path, const std::string& to_path, std::ostream& log,
                                     const MergeMoveOps& ops = real_merge_move_ops());

}  // namespace tarvo
