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

// Answers a request path: the entry itself, or "index.html" for any path without an entry, so the
// UI's own addresses ("/settings") load the UI. nullopt only if the table is broken.
std::optional<Served> serve(std::string_view path);

std::string content_type_for(std::string_view path);

}  // namespace tarvo::assets
