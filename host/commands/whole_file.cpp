#include "whole_file.hpp"

#include <cstdio>
#include <random>
#include <string>

#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

// A fresh name in `folder`, created exclusively so that no file of the user's is ever taken over.
// Short and fixed in form, so that a target name near the system's length limit still has one.
platform::File create_temp_beside(const fs::path& folder, fs::path& temp, std::error_code& ec) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tarvo-%08x.tmp", static_cast<unsigned>(random()));
    temp = folder / name;
    platform::File file = platform::File::create_exclusive(temp, ec);
    if (!ec) return file;
    if (ec != std::errc::file_exists) break;
  }
  return {};
}

}  // namespace

std::error_code write_whole_file(const fs::path& target, std::string_view content) {
  std::error_code ec;
  const fs::file_status existing = platform::symlink_status(target, ec);
  if (ec && existing.type() != fs::file_type::not_found) return ec;
  ec.clear();
  if (existing.type() == fs::file_type::directory) return std::make_error_code(std::errc::is_a_directory);
  if (existing.type() == fs::file_type::regular) {
    // Replacing by rename needs no right on the file itself: ask for it as writing in place would.
    if (!platform::is_writable_file(target)) return std::make_error_code(std::errc::permission_denied);
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp;
  platform::File out = create_temp_beside(folder, temp, ec);
  if (ec) return ec;
  ec = out.write_all(content.data(), content.size());
  if (!ec) ec = out.sync();
  if (std::error_code closed = out.close(); closed && !ec) ec = closed;
  if (!ec && existing.type() == fs::file_type::regular) platform::copy_metadata(target, temp, false);
  if (!ec) ec = platform::rename_replace(temp, target);
  if (ec) platform::remove_file(temp);  // ours: created exclusively above
  return ec;
}

}  // namespace tarvo
