// The desktop shell is a shared library beside the executable (libtarvo-shell.so), loaded only
// when a window or a platform facility is needed: `tarvo invoke` of a folder command then never
// pays for loading the toolkit and the web engine. This is the one symbol it exports.
#pragma once

#include <functional>

#include "shell/shell.hpp"

namespace tarvo::shell {

// The library's implementations of the functions of shell.hpp.
struct LibraryApi {
  int abiVersion;
  bool (*init)(int* argc, char*** argv);
  Platform* (*make_platform)();  // the caller owns the result
  int (*run)(Dispatcher& dispatcher, Platform& platform, const RunOptions& options);
  void (*iterate_until)(const std::function<bool()>& done);
  std::string (*http_fetch)(const std::string& url, const updater::FetchOptions& options);
};

// Raised with each change of LibraryApi, so that an executable never drives a library built
// from other sources.
inline constexpr int kLibraryAbiVersion = 3;
#ifdef _WIN32
inline constexpr const char* kLibraryFile = "tarvo-shell.dll";
#else
inline constexpr const char* kLibraryFile = "libtarvo-shell.so";
#endif
inline constexpr const char* kLibraryEntry = "tarvo_shell_library";

}  // namespace tarvo::shell

extern "C" const tarvo::shell::LibraryApi* tarvo_shell_library();
