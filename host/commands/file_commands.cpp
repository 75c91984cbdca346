// The thin file-system commands: open_folder, check_path_exists, delete_os_folder,
// write_file and open_folder_dialog.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "dispatch.hpp"
#include "platform/files.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace tarvo {
namespace {

// A copy of an imported text is a few kilobytes; anything near this is not one.
constexpr std::size_t kWriteFileMaxBytes = 32 * 1024 * 1024;

std::string text(const Json& args, const char* key) { return args.at(key).get<std::string>(); }

// Paths arrive as UTF-8 text; the system's own form is made in one place.
fs::path path_of(const std::string& utf8) { return platform::path_from_utf8(utf8); }

fs::path path_arg(const Json& args, const char* key) { return path_of(text(args, key)); }

bool exists_no_throw(const fs::path& p) {
  std::error_code ec;
  return platform::exists(p, ec) && !ec;
}

Json open_folder(const Json& args, Platform& platform) {
  std::string path = text(args, "path");
  if (!exists_no_throw(path_of(path))) throw CommandFailure("Path does not exist: " + path);
  // Only folders go to the file manager: handed a file, it would open it with its program (on
  // Windows "explorer" runs a program file it is given).
  std::error_code ec;
  if (platform::status(path_of(path), ec).type() != fs::file_type::directory)
    throw CommandFailure("Failed to open folder: " +
                         (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
  if (auto err = platform.open_file_manager(path)) throw CommandFailure("Failed to open folder: " + *err);
  return nullptr;
}

Json check_path_exists(const Json& args, Platform&) {
  // Any doubt (no right to look, an invalid path) answers false.
  std::string path = text(args, "path");
  return path.find('\0') == std::string::npos && exists_no_throw(path_of(path));
}

// A folder whose removal takes far more than a service order with it: the root of a file
// system, or the user's home folder or a folder that holds it.
bool too_wide_to_delete(const fs::path& folder) {
  std::error_code ec;
  const fs::path resolved = platform::canonical(folder, ec);
  if (ec) return false;
  if (resolved == resolved.root_path()) return true;
#ifdef _WIN32
  const wchar_t* home_var = _wgetenv(L"USERPROFILE");
  if (!home_var || !*home_var) return false;
  const fs::path home = platform::weakly_canonical(fs::path(home_var), ec);
#else
  const char* home_var = std::getenv("HOME");
  if (!home_var || !*home_var) return false;
  const fs::path home = platform::weakly_canonical(fs::path(home_var), ec);
#endif
  if (ec) return false;
  auto h = home.begin();
  for (auto r = resolved.begin(); r != resolved.end(); ++r, ++h)
    if (h == home.end() || *h != *r) return false;
  return true;
}

Json delete_os_folder(const Json& args, Platform&) {
  const std::string& text_path = args.at("osPath").get_ref<const std::string&>();
  fs::path path = path_of(text_path);
  std::error_code ec;
  // symlink_status: a dangling link is still "something there" to remove; a link is removed
  // itself, never what it points to.
  auto st = platform::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return false;
  if (st.type() == fs::file_type::directory && too_wide_to_delete(path))
    throw CommandFailure("refusing to delete " + text_path +
                         ": it is the root of a file system or holds the user's home folder");
  ec = platform::remove_tree(path);
  if (ec) throw CommandFailure(ec.message());
  return true;
}

Json write_file(const Json& args, Platform&) {
  fs::path path = path_arg(args, "filePath");
  const std::string& content = args.at("content").get_ref<const std::string&>();
  if (content.size() > kWriteFileMaxBytes)
    throw CommandFailure("content too large: " + std::to_string(content.size()) + " bytes, at most " +
                         std::to_string(kWriteFileMaxBytes) + "; nothing was written");
  // A name the system refuses or silently changes (on Windows a trailing dot or a device name)
  // would write another file than the one named, or none at all.
  if (path.has_filename()) {
    std::string name = platform::path_to_utf8(path.filename());
    if (std::string why = platform::name_refusal(name); !why.empty())
      throw CommandFailure("invalid file name \"" + name + "\" (" + why + "); nothing was written");
  }
  std::error_code ec;
  if (path.has_parent_path()) {
    if ((ec = platform::make_dirs(path.parent_path()))) throw CommandFailure(ec.message());
  }
  if ((ec = write_whole_file(path, content))) throw CommandFailure(ec.message());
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
