// How a verified installer is run: the kind of an entry, the file name it is written under, the
// command per installer kind and, on Windows, the command line that carries that command. Needs
// neither the network nor the signature library, so every build has it, the Windows one included.
#pragma once

#include <string>
#include <vector>

#include "updater/manifest.hpp"

namespace tarvo::updater {

enum class InstallOutcome {
  Installed,         // nothing changed on disk that this process runs from
  RestartIntoNew,    // the program was replaced: restart it with the same arguments
  ExitForInstaller,  // the installer runs on its own and replaces the program (Windows)
};

// The installer kind of an entry: Linux builds install .deb packages; on Windows an ".msi"
// address goes through the system installer and anything else is an NSIS ".exe".
InstallerKind installer_kind(const Target& target, const std::string& url);

// The file name the verified installer is written under (the address's last part when it is a
// plain name with the kind's extension, otherwise a fixed name).
std::string installer_file_name(InstallerKind kind, const std::string& url);

// The command that installs `file`. A .deb goes through apt-get behind pkexec (the desktop's
// graphical privilege prompt), so its dependencies are resolved as well. An .exe gets "/UPDATE",
// "/ARGS" and the program's arguments; an .msi goes through msiexec with the program's arguments
// as one command-line text in LAUNCHAPPARGS.
std::vector<std::string> installer_command(InstallerKind kind, const std::string& file,
                                           const std::vector<std::string>& app_args);

// One argument written for a Windows command line so that CommandLineToArgvW, and the C runtime
// of every program, gives it back unchanged: quoted when empty or when it holds a space, a tab or
// a quote; inside the quotes a quote is escaped with a backslash and the backslashes right before
// a quote, or before the closing quote, are doubled. Other backslashes stay as they are.
std::string windows_quote_argument(const std::string& arg);

// The command line (UTF-8) that starts `argv` on Windows: argv[0], the program, always in plain
// quotes (the system reads it without escapes, so a program path holding a quote is refused with
// std::invalid_argument), the rest through windows_quote_argument.
std::string windows_command_line(const std::vector<std::string>& argv);

// The same for msiexec, which parses its own command line: a property is written NAME="value"
// with the value's quotes doubled, any other word (an option, the package's path) in plain quotes
// when it holds a space; a quote outside a property value is refused with std::invalid_argument.
std::string msiexec_command_line(const std::vector<std::string>& argv);

// Starts the written installer `file` of a Windows kind (Nsis, Msi) with the program's arguments
// and does not wait: the installer replaces this program and then starts the new version. msiexec
// is taken from the system's own folder, never from the search path. Throws std::runtime_error
// when it cannot be started, and always on systems other than Windows.
void start_windows_installer(InstallerKind kind, const std::string& file, const std::vector<std::string>& app_args);

}  // namespace tarvo::updater
