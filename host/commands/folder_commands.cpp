// The service-order folder commands: the folder tree, the scan and the merge-move.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>

#include "dispatch.hpp"
#include "folder_scan.hpp"
#include "folder_tree.hpp"
#include "merge_move.hpp"

namespace tarvo {
namespace {

// at and get throw on a missing key or a value that is not a string, so the keys a handler reads
// this way have to match those it is registered with below.
std::string text(const Json& args, const char* key) { return args.at(key).get<std::string>(); }

// The bridge checks that folderData is an object or absent; its four fields are checked here,
// before anything touches the disk, with the bridge's own wording.
std::optional<FolderData> folder_data(const Json& args) {
  auto it = args.find("folderData");
  // A JSON null counts as absent. os_folder_name then uses the identifier alone.
  if (it == args.end() || it->is_null()) return std::nullopt;
  // Empty strings pass this check; os_folder_name later leaves empty parts out of the name.
  auto field = [&](const char* key) {
    auto f = it->find(key);
    if (f == it->end())
      throw CommandFailure(std::string("invalid args for command create_os_folder_structure: missing required key "
                                       "folderData.") +
                           key);
    if (!f->is_string())
      throw CommandFailure(std::string("invalid args for command create_os_folder_structure: key folderData.") + key +
                           " must be a string");
    return f->get<std::string>();
  };
  // Braces evaluate left to right, so with several bad fields the error names the first one in
  // this order.
  return FolderData{field("typology_code"), field("city"), field("neighborhood"), field("street")};
}

Json create(const Json& args, Platform&) {
  auto data = folder_data(args);
  return to_json(create_os_folder_structure(text(args, "basePath"), text(args, "userName"),
                                            text(args, "identifierNumber"), text(args, "year"), text(args, "month"),
                                            data));
}

// Diagnostics go to stderr, not into the reply: an invalid user name or a missing user folder
// reaches the caller as an empty list.
Json scan(const Json& args, Platform&) {
  return to_json(scan_os_folders(text(args, "basePath"), text(args, "userName"), std::cerr));
}

Json merge(const Json& args, Platform&) {
  return to_json(merge_move_os_folder(text(args, "fromPath"), text(args, "toPath"), std::cerr));
}

// Strict standard base64 (padding optional, no other character); nothing when it is not that.
std::optional<std::string> from_base64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Four digits carry three bytes. A remainder of two digits holds one more byte and three hold
  // two, but a single digit has 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  // The 2 covers the tail: 7 digits give 7 / 4 * 3 + 2 = 5 bytes.
  out.reserve(text.size() / 4 * 3 + 2);
  // A sliding window: old bits fall off the top of the unsigned value, and have counts the low
  // bits not yet written out.
  std::uint32_t bits = 0;
  int have = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else
      return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    have += 6;
    // For "TQ", T is 19 and Q is 16, so bits is 19 * 64 + 16 = 1232 with 12 bits waiting. Shifting
    // right by 4 gives 77, the byte "M".
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>((bits >> have) & 0xFF);
    }
  }
  return out;
}

// `content` is the file's text, or with `encoding` "base64" its bytes (a workbook is not text).
Json write_month(const Json& args, Platform&) {
  std::string content = text(args, "content");
  auto encoding = args.find("encoding");
  if (encoding != args.end() && !encoding->is_null()) {
    if (!encoding->is_string() || encoding->get<std::string>() != "base64")
      throw CommandFailure("invalid args for command write_month_file: encoding must be \"base64\" or absent");
    // Empty content decodes to an empty string, not to nullopt, so an empty file can be written.
    auto bytes = from_base64(content);
    if (!bytes) throw CommandFailure("invalid args for command write_month_file: content is not base64");
    content = std::move(*bytes);
  }
  // After decoding, content holds the real bytes, so the size limit in write_month_file applies to
  // the file and not to its longer base64 form.
  return write_month_file(text(args, "basePath"), text(args, "userName"), text(args, "year"), text(args, "month"),
                          text(args, "fileName"), content);
}

}  // namespace

// Assigning through [] replaces an entry already in the table under the same name.
void register_folder_commands(std::map<std::string, Command>& table) {
  table["create_os_folder_structure"] = sync_command({{"basePath", ArgKind::Text},
                                                      {"userName", ArgKind::Text},
                                                      {"identifierNumber", ArgKind::Text},
                                                      {"year", ArgKind::Text},
                                                      {"month", ArgKind::Text},
                                                      {"folderData", ArgKind::OptionalObject}},
                                                     create);
  table["scan_os_folders"] = sync_command({{"basePath", ArgKind::Text}, {"userName", ArgKind::Text}}, scan);
  table["merge_move_os_folder"] = sync_command({{"fromPath", ArgKind::Path}, {"toPath", ArgKind::Path}}, merge);
  // The optional encoding key is not declared in this list; write_month checks its type and value
  // itself.
  table["write_month_file"] = sync_command({{"basePath", ArgKind::Text},
                                            {"userName", ArgKind::Text},
                                            {"year", ArgKind::Text},
                                            {"month", ArgKind::Text},
                                            {"fileName", ArgKind::Text},
                                            {"content", ArgKind::Text}},
                                           write_month);
}

}  // namespace tarvo
