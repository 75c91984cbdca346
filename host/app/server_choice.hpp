// Which API server the window talks to: this computer's own (started by the window) or an office
// server at an address the user chose. The choice is the host's, kept in a file of its own in
// the per-user data folder: the page can ask for a change only through the commands below, which
// check the address themselves, and the change takes effect at the next start.
#pragma once

#include <filesystem>
#include <string>

#include "commands/dispatch.hpp"
#include "updater/http.hpp"

namespace tarvo {

struct ServerChoice {
  // The office server's API base ("https://host/api"); empty: this computer.
  std::string office_api_base;
  // The last office address used, offered again after switching back to this computer.
  std::string last_office_api_base;
  bool office() const { return !office_api_base.empty(); }
};

// A typed address made into an API base, or the reason (Portuguese) it is refused. The scheme
// may be left out: https is assumed, http for a loopback or private-network address. Plain HTTP
// is taken only for loopback and private-network addresses given as numbers (10/8, 172.16/12,
// 192.168/16, 169.254/16, ::1, fc00::/7, fe80::/10) and the name "localhost": any other name may
// resolve anywhere, so it needs HTTPS. The path ends in "/api" ("/api" is added when missing).
struct OfficeAddress {
  std::string api_base;
  std::string refusal;
};
OfficeAddress parse_office_address(const std::string& typed);

// Asks `api_base` + "/system/health" whether a Tarvo server answers there; empty when it does,
// else the reason (Portuguese). Blocking: call it off the main thread.
std::string check_office_server(const std::string& api_base, const updater::Fetch& fetch);

// The file holding the choice: "server.json" in the per-user data folder
// ($XDG_DATA_HOME/com.tarvo.desktop, ~/.local/share/com.tarvo.desktop; %LOCALAPPDATA%\com.tarvo.desktop).
std::filesystem::path server_choice_file();

// The saved choice; this computer when there is none or it cannot be read (a damaged or foreign
// file never sends the window elsewhere: an office address in it is checked again as typed).
ServerChoice load_server_choice(const std::filesystem::path& file);
// Writes the choice whole under a temporary name and renames it over the file. Throws
// std::runtime_error (with a Portuguese reason) when it cannot be written.
void save_server_choice(const std::filesystem::path& file, const ServerChoice& choice);

struct ServerCommandSettings {
  std::filesystem::path file;
  // The API base this run uses (what the page must call), and whether it is an office server.
  std::string active_api_base;
  bool active_office = false;
  updater::Fetch fetch;
};

// Adds server_choice_get (the saved choice and the one in use), server_choice_set_office
// ({address}: checked, then saved) and server_choice_set_local.
void register_server_commands(Dispatcher& dispatcher, ServerCommandSettings settings);

}  // namespace tarvo
