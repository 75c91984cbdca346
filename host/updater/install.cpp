/*
 * Works out how to run an installer: its kind from the target and address, a file name, an
 * argument list and, on Windows, a single command line. Argument lists stay unquoted until the
 * end, when a writer matching the program that will parse the line adds the quotes. The exception
 * is LAUNCHAPPARGS, which is quoted once for the new program and again for msiexec.
 * start_windows_installer runs these steps in order and reports refused arguments as
 * std::runtime_error.
 */
#include "install.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "updater/system.hpp"

namespace tarvo::updater {
namespace {

std::string lower(std::string s) {
  // Taking unsigned char matters: std::tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string url_path(const std::string& url) {
  std::string path = url;
  // Cuts the query and the fragment, so app.msi?x=1#y becomes app.msi and the extension can be
  // tested.
  for (char stop : {'?', '#'})
    if (auto at = path.find(stop); at != std::string::npos) path.resize(at);
  return path;
}

// A NUL would end the command line early and silently drop the words after it.
void refuse_nul(const std::string& word) {
  if (word.find('\0') != std::string::npos)
    throw std::invalid_argument("a command-line argument cannot hold a NUL character");
}

// The program's own word: the system takes it up to the next quote, without escapes.
std::string quote_program(const std::string& program) {
  refuse_nul(program);
  if (program.empty() || program.find('"') != std::string::npos)
    throw std::invalid_argument("not a program path for a command line: " + program);
  return "\"" + program + "\"";
}

// msiexec's property words: NAME=value, NAME a letter or '_' and then letters, digits, '_' or '.'.
std::size_t property_name_length(const std::string& word) {
  // Answers 0 for a word that is not a property, which callers use as false. LAUNCHAPPARGS=x gives
  // 13, while a path such as C:\a=b gives 0 because of the colon.
  const std::size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return 0;
  const unsigned char first = static_cast<unsigned char>(word[0]);
  if (!std::isalpha(first) && first != '_') return 0;
  for (std::size_t i = 1; i < eq; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (!std::isalnum(c) && c != '_' && c != '.') return 0;
  }
  return eq;
}

}  // namespace

InstallerKind installer_kind(const Target& target, const std::string& url) {
  if (target.os == TargetOs::Linux) return InstallerKind::Deb;
  return ends_with(lower(url_path(url)), ".msi") ? InstallerKind::Msi : InstallerKind::Nsis;
}

std::string installer_file_name(InstallerKind kind, const std::string& url) {
  const char* ext = kind == InstallerKind::Deb ? ".deb" : kind == InstallerKind::Msi ? ".msi" : ".exe";
  std::string path = url_path(url);
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is the name.
  std::string name = path.substr(path.rfind('/') + 1);
  // The name comes from the manifest's address; these limits keep out separators, spaces, quotes
  // and a leading dot, so it cannot point into another folder.
  bool plain = !name.empty() && name.size() <= 128 && name[0] != '.' &&
               std::all_of(name.begin(), name.end(), [](unsigned char c) {
                 return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
               });
  // For Nsis, Setup.EXE is kept and setup.zip becomes tarvo-update.exe.
  if (plain && ends_with(lower(name), ext)) return name;
  return std::string("tarvo-update") + ext;
}

std::vector<std::string> installer_command(InstallerKind kind, const std::string& file,
                                           const std::vector<std::string>& app_args) {
  switch (kind) {
    // `file` needs a slash in it, or apt-get would take it for a package name.
    case InstallerKind::Deb: return {"pkexec", "/usr/bin/apt-get", "install", "-y", file};
    case InstallerKind::Nsis: {
      std::vector<std::string> argv{file, "/UPDATE", "/ARGS"};
      // The program's arguments come last, after the /ARGS word that introduces them.
      argv.insert(argv.end(), app_args.begin(), app_args.end());
      return argv;
    }
    case InstallerKind::Msi: {
      // The installed program is started with this text as its command line's tail.
      std::string launch_args;
      // The arguments {a b, c} become "a b" c, which msiexec_command_line later writes as
      // LAUNCHAPPARGS="""a b"" c".
      for (const auto& a : app_args) launch_args += (launch_args.empty() ? "" : " ") + windows_quote_argument(a);
      return {"msiexec.exe", "/i", file, "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=" + launch_args};
    }
  }
  // Reached only for a value outside the enum; the command-line writers refuse the empty list.
  return {};
}

std::string windows_quote_argument(const std::string& arg) {
  refuse_nul(arg);
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  // Backslashes are counted and written only once the next character is known. For a\" the one
  // backslash before the quote becomes three, giving "a\\\"" in full.
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  std::string line = quote_program(argv[0]);
  for (std::size_t i = 1; i < argv.size(); ++i) line += " " + windows_quote_argument(argv[i]);
  return line;
}

std::string msiexec_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  std::string line = quote_program(argv[0]);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    refuse_nul(word);
    line += ' ';
    // Only the value is quoted, never the name. An empty value is written NAME="".
    if (const std::size_t eq = property_name_length(word)) {
      const std::string value = word.substr(eq + 1);
      line += word.substr(0, eq + 1);
      if (!value.empty() && value.find_first_of(" \t\"") == std::string::npos) {
        line += value;
        continue;
      }
      line += '"';
      for (char c : value) line += c == '"' ? std::string("\"\"") : std::string(1, c);
      line += '"';
    } else if (word.find('"') != std::string::npos) {
      throw std::invalid_argument("msiexec takes a quote only inside a property value: " + word);
    } else if (word.empty() || word.find_first_of(" \t") != std::string::npos) {
      line += "\"" + word + "\"";
    } else {
      line += word;
    }
  }
  return line;
}

void start_windows_installer(InstallerKind kind, const std::string& file, const std::vector<std::string>& app_args) {
  // Refused first, because installer_command would answer with the Linux command.
  if (kind == InstallerKind::Deb) throw std::runtime_error("a .deb package is not a Windows installer");
  std::vector<std::string> argv = installer_command(kind, file, app_args);
  std::string line;
  try {
    if (kind == InstallerKind::Msi) {
      // Replaced before the line is built, so the line and start_detached name the same program.
      argv[0] = sys::system_program("msiexec.exe");
      if (argv[0].empty()) throw std::runtime_error("this system has no msiexec");
      line = msiexec_command_line(argv);
    } else {
      line = windows_command_line(argv);
    }
  } catch (const std::invalid_argument& e) {
    // std::invalid_argument is not a std::runtime_error, so it is converted to keep to the one
    // type callers are promised.
    throw std::runtime_error(std::string("cannot start the installer: ") + e.what());
  }
  sys::start_detached(argv[0], line);
}

}  // namespace tarvo::updater
