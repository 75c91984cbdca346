// Small helpers shared by the folder command tests: a temporary folder, file contents, a listing
// of a whole tree, and one invocation through the bridge.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "commands/dispatch.hpp"
#include "fake_platform.hpp"
#include "paths.hpp"
#include "posix_only.hpp"

namespace tarvo::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  explicit TempDir(const fs::path& parent = fs::temp_directory_path()) {
    std::random_device rd;
    for (;;) {
      path_ = parent / ("tarvo-test-" + std::to_string(rd()));
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// A memory-backed folder when there is one: for tests that churn through many small trees and
// do not care which file system they run on.
inline fs::path fast_scratch_parent() {
#ifndef _WIN32
  std::error_code ec;
  fs::path shm = "/dev/shm";
  if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
#endif
  return fs::temp_directory_path();
}

// Whether the file system under `dir` ignores letter case (Windows), found by trying it.
inline bool letter_case_ignored(const fs::path& dir) {
  const fs::path probe = dir / "letter-case-probe";
  fs::create_directories(probe);
  const bool ignored = fs::exists(dir / "LETTER-CASE-PROBE");
  fs::remove(probe);
  return ignored;
}

inline void put_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every item below `root` by relative path: "d" for a folder, "l:<target>" for a link,
// "f:<content>" for a file. Links are not followed.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> items;
  if (!fs::exists(fs::symlink_status(root))) return items;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = platform::path_to_utf8(it->path().lexically_relative(root));
    for (char& c : rel)
      if (c == '\\') c = '/';
    if (it->is_symlink())
      items[rel] = "l:" + platform::path_to_utf8(fs::read_symlink(it->path()));
    else if (it->is_directory())
      items[rel] = "d";
    else
      items[rel] = "f:" + read_all(it->path());
  }
  return items;
}

// One invocation through the bridge's table, as the web view and `tarvo invoke` make it. The
// folder commands never need the platform.
inline Outcome invoke_folder_command(const std::string& command, const Json& args) {
  FakePlatform platform;
  Dispatcher dispatcher(platform);
  Outcome out = call(dispatcher, command, args);
  EXPECT_TRUE(out.answered) << command;
  EXPECT_TRUE(platform.opened.empty()) << command;
  return out;
}

}  // namespace tarvo::testing
