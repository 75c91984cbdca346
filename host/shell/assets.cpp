/*
 * Finds a UI file in the compiled-in table and returns its decompressed body with a content type
 * chosen from the path's extension. find_served runs the steps in order: a linear search for the
 * exact path, a Brotli decode into a new string, then the type lookup. A path without an entry and
 * an entry that fails to decode both give nullopt, so callers cannot tell them apart.
 */
#include "assets.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <cstring>

namespace tarvo::assets {
namespace {

const Asset* find(std::string_view path) {
  for (std::size_t i = 0; i < kTableSize; ++i)
    if (path == kTable[i].path) return &kTable[i];
  return nullptr;
}

std::optional<std::string> decompress(const Asset& a) {
  std::string out(a.raw_size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written; a stream that decodes to
  // fewer bytes than raw_size still reports success, hence the size check below.
  std::size_t out_size = a.raw_size;
  if (BrotliDecoderDecompress(a.size, a.data, &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != a.raw_size)
    return std::nullopt;
  return out;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  // The last dot counts: "/app.min.JS" gives "js" once lowercased. Without a dot the extension
  // stays empty, matches no entry and falls through to application/octet-stream.
  auto dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [e, t] : types)
    if (ext == e) return t;
  return "application/octet-stream";
}

std::optional<Served> find_served(std::string_view path) {
  const Asset* a = find(path);
  if (!a) return std::nullopt;
  auto body = decompress(*a);
  if (!body) return std::nullopt;
  return Served{std::move(*body), content_type_for(path)};
}

}  // namespace tarvo::assets
