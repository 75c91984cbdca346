/*
 * Turns a list of dropped paths into a JSON array for the page. Each path's status is taken first;
 * folders are left out, and what remains becomes an item holding a name and either base64 content
 * or an error text. File bytes pass through read_limited, which holds them to the limit, before
 * base64 encodes them. A file that cannot be read costs just its own item, because the failure
 * becomes text and the loop goes on.
 */
#include "dropped_files.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "folder_tree.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

// Three bytes fill 24 bits of n, read off as four 6-bit digits. Missing bytes count as zero and
// their digits become '='. The single byte "M" (0x4D) gives digits 19 and 16, then two pads:
// "TQ==".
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

// The file's bytes, at most `max_bytes`; an error text when it cannot be read or is larger.
std::string read_limited(const fs::path& p, std::size_t max_bytes, std::string& content) {
  std::error_code ec;
  platform::File in = platform::File::open_read(p, ec);
  if (ec) return ec.message();
  const std::uint64_t size = in.size(ec);
  if (ec) return ec.message();
  const auto too_large = [&](std::uint64_t n) {
    return "file too large (" + std::to_string(n) + " bytes; at most " + std::to_string(max_bytes) + ")";
  };
  if (size > max_bytes) return too_large(size);
  // Read up to one byte past the limit: a file that grew since its size was taken is caught too.
  content.reserve(static_cast<std::size_t>(size));
  char chunk[16384];
  while (content.size() <= max_bytes) {
    // The loop condition keeps the requested count at one or more, so a zero from read means the
    // end of the file.
    const long n = in.read(chunk, std::min(sizeof chunk, max_bytes + 1 - content.size()), ec);
    if (n < 0) return "cannot read the file";
    if (n == 0) return {};
    content.append(chunk, static_cast<std::size_t>(n));
  }
  return too_large(content.size());
}

}  // namespace

Json read_dropped_files(const std::vector<std::string>& paths, std::size_t max_bytes) {
  Json out = Json::array();
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path p = platform::path_from_utf8(path);
    const fs::file_status st = platform::status(p, ec);
    // A skipped folder leaves no gap, so an item's index can be lower than its path's.
    if (st.type() == fs::file_type::directory) continue;
    Json item = {{"name", path_text(p.filename())}};
    std::string content;
    if (ec) {
      item["error"] = ec.message();
    } else if (st.type() != fs::file_type::regular) {
      // Never opened: reading a pipe or a device could wait forever.
      item["error"] = "not a regular file";
    } else if (std::string error = read_limited(p, max_bytes, content); !error.empty()) {
      item["error"] = error;
    } else {
      item["contentBase64"] = base64(content);
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tarvo
