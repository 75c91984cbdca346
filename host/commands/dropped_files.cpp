#include "dropped_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "folder_tree.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {

Json read_dropped_files(const std::vector<std::string>& paths, std::size_t max_bytes) {
  Json out = Json::array();
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path p = platform::path_from_utf8(path);
    if (fs::is_directory(p, ec)) continue;
    Json item = {{"name", path_text(p.filename())}};
    auto size = fs::file_size(p, ec);
    if (ec) {
      item["error"] = ec.message();
    } else if (size > max_bytes) {
      item["error"] = "file too large (" + std::to_string(size) + " bytes; at most " + std::to_string(max_bytes) + ")";
    } else {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      if (!in && !in.eof()) {
        item["error"] = "cannot read the file";
      } else {
        item["content"] = utf8_lossy(ss.str());
      }
    }
    out.push_back(std::move(item));
  }
  return out;
}

std::string dropped_files_event_script(const Json& files) {
  // dump() escapes every character that could end the literal, so file text cannot become code.
  return "window.dispatchEvent(new CustomEvent('tarvo:files-dropped', { detail: " +
         files.dump(-1, ' ', true, Json::error_handler_t::replace) + " }));";
}

}  // namespace tarvo
