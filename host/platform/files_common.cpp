// The parts of the file-system layer that are the same on every system.
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarvo::platform {

std::string windows_name_refusal(std::string_view name) {
  if (name.empty()) return "it is empty";
  const char last = name.back();
  if (last == '.' || last == ' ') return "Windows does not accept a name that ends with a dot or a space";
  for (unsigned char c : name) {
    if (c < 0x20) return "Windows does not accept control characters in a name";
    if (std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return std::string("Windows does not accept the character '") + static_cast<char>(c) + "' in a name";
  }
  // Device names are refused with any extension and in any case: "con", "Nul.txt", "COM1.doc".
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  bool device = std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
  if (!device && stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0))
    device = stem[3] >= '0' && stem[3] <= '9';
  // The superscript digits count as well ("COM¹").
  if (!device && stem.size() == 5 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0))
    device = stem.substr(3) == "\xC2\xB9" || stem.substr(3) == "\xC2\xB2" || stem.substr(3) == "\xC2\xB3";
  if (device) return "\"" + std::string(name) + "\" is a device name on Windows";
  return {};
}

std::string name_refusal(std::string_view name) {
#ifdef _WIN32
  return windows_name_refusal(name);
#else
  (void)name;
  return {};
#endif
}

}  // namespace tarvo::platform
