#include "merge_move.hpp"

#include <memory>
#include <ostream>

#include "folder_tree.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  auto st = platform::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

std::error_code remove_one(const fs::path& p) { return platform::remove_file(p); }

// Removes `dir` only if it is an empty directory; never a file put there meanwhile.
void remove_if_empty_dir(const fs::path& dir) { platform::remove_empty_dir(dir); }

std::string text(const fs::path& p) { return platform::path_to_utf8(p); }

// Copies a regular file to a `to` that must not exist yet (created exclusively), flushed to
// the device before the caller deletes the original. A failed copy leaves no partial file behind.
std::error_code copy_regular_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  platform::File in = platform::File::open_read(from, ec);
  if (ec) return ec;
  platform::File out = platform::File::create_exclusive(to, ec);
  if (ec) return ec;
  auto buffer = std::make_unique<char[]>(1 << 20);
  for (;;) {
    const long n = in.read(buffer.get(), 1 << 20, ec);
    if (n <= 0) break;
    if ((ec = out.write_all(buffer.get(), static_cast<std::size_t>(n)))) break;
  }
  if (!ec) ec = out.sync();
  if (std::error_code closed = out.close(); closed && !ec) ec = closed;
  if (ec) {
    platform::remove_file(to);  // ours: created exclusively above
    return ec;
  }
  platform::copy_metadata(from, to, true);  // the copy stands without them
  return {};
}

// The fallback when renaming fails (another file system): a link is recreated as a link, a file
// copied; anything else cannot be carried over.
std::error_code copy_item(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  auto st = platform::symlink_status(from, ec);
  if (ec) return ec;
  if (st.type() == fs::file_type::symlink) return platform::copy_link(from, to);
  if (st.type() == fs::file_type::regular) return copy_regular_file(from, to);
  return std::make_error_code(std::errc::not_supported);
}

void add_error(MergeMoveResult& r, const MergeMoveEnv& env, const std::string& message) {
  env.log << "[merge_move] error: " << message << '\n';
  r.errors.push_back(utf8_lossy(message));
}

void add_conflict(MergeMoveResult& r, const MergeMoveEnv& env, const fs::path& target) {
  env.log << "[merge_move] conflict, kept both (not overwritten): " << text(target) << '\n';
  r.conflicts.push_back(path_text(target));
}

void count_moved(MergeMoveResult& r) {
  if (r.moved != UINT32_MAX) ++r.moved;
}

void move_file(const fs::path& item, const fs::path& target, MergeMoveResult& r, const MergeMoveEnv& env) {
  // The rename refuses to replace, so it is the conflict test as well: one system call per file
  // in the usual case. Its folder was made before the listing was walked; should it be gone
  // (removed meanwhile), it is made again and the rename tried once more.
  std::error_code ec = env.ops.rename(item, target);
  if (ec == std::errc::no_such_file_or_directory && !exists_no_follow(target.parent_path())) {
    fs::path parent = target.parent_path();
    if (std::error_code mk = make_dirs(parent)) {
      add_error(r, env, "failed to create dir " + text(parent) + ": " + system_error_text(mk));
      return;
    }
    ec = env.ops.rename(item, target);
  }
  if (!ec) {
    count_moved(r);
    return;
  }
  if (ec == std::errc::file_exists) {
    add_conflict(r, env, target);
    return;
  }
  ec = copy_item(item, target);
  if (ec == std::errc::file_exists) {
    add_conflict(r, env, target);
    return;
  }
  if (ec) {
    add_error(r, env, "failed to copy " + text(item) + " -> " + text(target) + ": " + system_error_text(ec));
    return;
  }
  if ((ec = env.ops.remove_file(item))) {
    add_error(r, env, "copied " + text(item) + " but failed to remove source: " + system_error_text(ec));
    return;
  }
  count_moved(r);
}

bool starts_with_components(const fs::path& whole, const fs::path& prefix) {
  auto w = whole.begin();
  for (auto p = prefix.begin(); p != prefix.end(); ++p, ++w) {
    if (w == whole.end() || *w != *p) return false;
  }
  return true;
}

}  // namespace

MergeMoveOps real_merge_move_ops() { return MergeMoveOps{platform::rename_no_replace, remove_one}; }

Json to_json(const MergeMoveResult& r) {
  return Json{{"moved", r.moved}, {"conflicts", r.conflicts}, {"errors", r.errors}};
}

void merge_move(const fs::path& source, const fs::path& destination, MergeMoveResult& result, const MergeMoveEnv& env) {
  struct Item {
    fs::path path;
    bool is_dir;
  };
  // The listing is taken whole before anything moves: a directory changed while it is being
  // read may or may not show the change, and we want each entry visited exactly once.
  std::vector<Item> items;
  std::error_code ec;
  {
    auto listing = platform::open_listing(source, ec);
    if (!listing) {
      add_error(result, env, "failed to read " + text(source) + ": " + system_error_text(ec));
      return;
    }
    // Types come from the listing where the file system gives them (no extra system call).
    platform::DirEntry entry;
    for (;;) {
      ec.clear();
      const bool more = listing->next(entry, ec);
      if (ec) {
        add_error(result, env, "failed to read an entry in " + text(source) + ": " + system_error_text(ec));
        if (more) continue;  // this entry's type could not be read: it stays where it is
        break;
      }
      if (!more) break;
      items.push_back({source / platform::path_from_utf8(entry.name), entry.type == platform::EntryType::Directory});
    }
  }

  for (const Item& item : items) {
    fs::path target = destination / item.path.filename();
    if (!item.is_dir) {
      move_file(item.path, target, result, env);
      continue;
    }
    // A link where a folder would be merged is not that folder: following it would put the
    // files wherever it points, outside the destination or even back into the source. Made as a
    // plain folder would be, it fails as a taken name does.
    if (platform::symlink_status(target, ec).type() == fs::file_type::symlink) {
      add_error(result, env,
                "failed to create dir " + text(target) + ": " +
                    system_error_text(std::make_error_code(std::errc::file_exists)));
      continue;
    }
    if (std::error_code mk = make_dirs(target)) {
      add_error(result, env, "failed to create dir " + text(target) + ": " + system_error_text(mk));
      continue;
    }
    merge_move(item.path, target, result, env);
    remove_if_empty_dir(item.path);
  }
}

bool is_same_or_inside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::path src = platform::canonical(from, ec);
  if (ec) src = fs::absolute(from, ec).lexically_normal();
  // A second pass resolves links met where ".." steps of a not-yet-existing part led back into
  // existing folders.
  fs::path dst = fs::absolute(to, ec);  // not normalised first: ".." after a link is the link target's parent
  for (int pass = 0; pass < 2; ++pass) {
    fs::path resolved = platform::weakly_canonical(dst, ec);
    if (ec) {  // unresolvable: fall back to the plain form; the identity walk below still applies
      dst = dst.lexically_normal();
      break;
    }
    dst = resolved;
  }
  if (starts_with_components(dst, src)) return true;
  for (fs::path p = dst;; p = p.parent_path()) {
    std::error_code eq;
    if (platform::equivalent(p, src, eq) && !eq) return true;
    if (p == p.parent_path()) break;
  }
  return false;
}

MergeMoveResult merge_move_os_folder(const std::string& from_path, const std::string& to_path, std::ostream& log,
                                     const MergeMoveOps& ops) {
  // A path with a NUL would be cut short by the system and name another folder.
  if (from_path.find('\0') != std::string::npos)
    throw CommandFailure("invalid source path: it contains a NUL character");
  if (to_path.find('\0') != std::string::npos)
    throw CommandFailure("invalid destination path: it contains a NUL character");

  const fs::path from = platform::path_from_utf8(from_path), to = platform::path_from_utf8(to_path);
  std::error_code ec;
  auto st = platform::status(from, ec);
  if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none)
    throw CommandFailure(utf8_lossy("Source path does not exist: " + from_path));
  if (st.type() != fs::file_type::directory)
    throw CommandFailure(utf8_lossy("Source path is not a directory: " + from_path));
  if (!to_path.empty() && is_same_or_inside(from, to))
    throw CommandFailure(utf8_lossy("Destination " + to_path + " is the same as or inside the source " + from_path +
                                    " — refusing to move"));
  ec = to_path.empty() ? std::make_error_code(std::errc::invalid_argument) : make_dirs(to);
  if (ec) throw CommandFailure(utf8_lossy("failed to create destination " + to_path + ": " + system_error_text(ec)));

  MergeMoveResult result;
  MergeMoveEnv env{log, ops};
  merge_move(from, to, result, env);
  // A source given as a link to a folder keeps its link: only a real, emptied folder goes.
  if (platform::symlink_status(from, ec).type() == fs::file_type::directory) remove_if_empty_dir(from);

  log << "[merge_move_os_folder] " << from_path << " -> " << to_path << ": moved=" << result.moved
      << ", conflicts=" << result.conflicts.size() << ", errors=" << result.errors.size() << '\n';
  return result;
}

}  // namespace tarvo
