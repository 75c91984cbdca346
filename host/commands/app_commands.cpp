// Host operations besides the file commands that the UI may call: application queries and the
// URL opener. Anything not registered here or in another group is refused by the dispatcher.
#include <algorithm>
#include <cctype>

#include "common/identity.hpp"
#include "dispatch.hpp"

namespace tarvo {
namespace {

std::string url_scheme(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(),
                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

Json open_url(const Json& args, Platform& platform) {
  std::string url = args.at("url").get<std::string>();
  std::string scheme = url_scheme(url);
  // Only these schemes may reach the system's handlers: a page must not start arbitrary programs.
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel")
    throw CommandFailure("URL scheme not allowed: " + (scheme.empty() ? url : scheme));
  if (auto err = platform.open_url(url)) throw CommandFailure("Failed to open URL: " + *err);
  return nullptr;
}

Json reveal(const Json& args, Platform& platform) {
  std::string path = args.at("path").get<std::string>();
  if (auto err = platform.reveal_in_folder(path)) throw CommandFailure("Failed to reveal item: " + *err);
  return nullptr;
}

}  // namespace

void register_app_commands(std::map<std::string, Command>& table) {
  table["app_version"] = sync_command({}, [](const Json&, Platform&) { return Json(identity::kVersion); });
  table["app_name"] = sync_command({}, [](const Json&, Platform&) { return Json(identity::kProductName); });
  table["app_identifier"] = sync_command({}, [](const Json&, Platform&) { return Json(identity::kIdentifier); });
  table["opener_open_url"] = sync_command({{"url", ArgKind::Text}}, open_url);
  table["opener_reveal_item_in_dir"] = sync_command({{"path", ArgKind::Path}}, reveal);
}

}  // namespace tarvo
