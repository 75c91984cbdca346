#include "dropped_files.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "folder_tree.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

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
        item["contentBase64"] = base64(ss.str());
      }
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tarvo
