// The thin file-system commands: open_folder, check_path_exists, delete_os_folder,
// write_file and open_folder_dialog.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "dispatch.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

std::string text(const Json& args, const char* key) { return args.at(key).get<std::string>(); }

// Paths arrive as UTF-8 text; the system's own form is made in one place.
fs::path path_of(const std::string& utf8) { return platform::path_from_utf8(utf8); }

fs::path path_arg(const Json& args, const char* key) { return path_of(text(args, key)); }

bool exists_no_throw(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

Json open_folder(const Json& args, Platform& platform) {
  std::string path = text(args, "path");
  if (!exists_no_throw(path_of(path))) throw CommandFailure("Path does not exist: " + path);
  if (auto err = platform.open_file_manager(path)) throw CommandFailure("Failed to open folder: " + *err);
  return nullptr;
}

Json check_path_exists(const Json& args, Platform&) {
  // Any doubt (no right to look, an invalid path) answers false.
  std::string path = text(args, "path");
  return path.find('\0') == std::string::npos && exists_no_throw(path_of(path));
}

Json delete_os_folder(const Json& args, Platform&) {
  fs::path path = path_arg(args, "osPath");
  std::error_code ec;
  // symlink_status: a dangling link is still "something there" to remove.
  auto st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return false;
  fs::remove_all(path, ec);
  if (ec) throw CommandFailure(ec.message());
  return true;
}

Json write_file(const Json& args, Platform&) {
  fs::path path = path_arg(args, "filePath");
  std::string content = text(args, "content");
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw CommandFailure(ec.message());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw CommandFailure(std::error_code(errno, std::generic_category()).message());
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw CommandFailure(std::error_code(errno, std::generic_category()).message());
  return nullptr;
}

}  // namespace

void register_file_commands(std::map<std::string, Command>& table) {
  table["open_folder"] = sync_command({{"path", ArgKind::Path}}, open_folder);
  table["check_path_exists"] = sync_command({{"path", ArgKind::Text}}, check_path_exists);
  table["delete_os_folder"] = sync_command({{"osPath", ArgKind::Path}}, delete_os_folder);
  table["write_file"] = sync_command({{"filePath", ArgKind::Path}, {"content", ArgKind::Text}}, write_file);
  table["open_folder_dialog"] =
      Command{{}, [](const Json&, Platform& p, Reply r) {
                p.pick_folder("Selecione a pasta para criar as OS",
                              [r](std::optional<std::string> chosen) { r.ok(chosen ? Json(*chosen) : Json(nullptr)); });
              }};
}

}  // namespace tarvo
