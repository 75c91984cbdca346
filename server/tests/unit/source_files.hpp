#pragma once
// Files of the source tree that the unit tests read (shared tables of cases, fuzz inputs). Found
// at run time, not compiled in, so the test objects are the same in every checkout and the
// compiler cache can reuse them: TARVO_SOURCE_DIR when set (CTest sets it), else the nearest
// folder above the working directory that holds testdata/.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tarvo::test {

inline std::filesystem::path source_root() {
  if (const char* dir = std::getenv("TARVO_SOURCE_DIR"); dir && *dir) return dir;
  for (auto dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::is_directory(dir / "testdata")) return dir;
    if (dir == dir.parent_path()) break;
  }
  throw std::runtime_error("source tree not found: set TARVO_SOURCE_DIR");
}

inline std::filesystem::path source_file(const std::string& relative) { return source_root() / relative; }

inline nlohmann::json read_json(const std::string& relative) {
  const auto path = source_file(relative);
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return nlohmann::json::parse(in);
}

}  // namespace tarvo::test
