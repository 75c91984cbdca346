// The UI's files, compiled into the executable, Brotli-compressed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::assets {

struct Asset {
  const char* path;  // starts with "/"
  const unsigned char* data;
  std::size_t size;
  std::size_t raw_size;
};

extern const Asset kTable[];
extern const std::size_t kTableSize;

struct Served {
  std::string body;
  std::string content_type;
};

// The entry at exactly `path` ("/index.html"), decompressed, with its content type; nullopt when
// there is none (or it does not decompress). Which path to ask for is the app:// scheme's rule
// (shell/app_scheme).
std::optional<Served> find_served(std::string_view path);

std::string content_type_for(std::string_view path);

}  // namespace tarvo::assets
