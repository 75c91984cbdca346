// The updater's operations on the command bridge. Each does its network and disk work on a
// thread of its own and answers on the main thread; download events reach the page as
// "tarvo:updater-event" events whose detail is {channel, message}.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "updater/updater.hpp"

namespace tarvo::updater {

inline constexpr const char* kEventName = "tarvo:updater-event";
// How long the page has, after an install that replaced the program, to tell the user before
// the program restarts.
inline constexpr unsigned kRestartDelayMs = 2500;

// Adds updater_status, updater_check, updater_download, updater_install and
// updater_download_and_install.
void register_commands(Dispatcher& dispatcher, std::shared_ptr<const Updater> updater);

// The executable to start again (with the same arguments) once the event loop has ended, when
// an installed update asked for it.
std::optional<std::string> take_restart_request();

}  // namespace tarvo::updater
