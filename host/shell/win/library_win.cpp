// The shell library's only exported symbol (tarvo-shell.dll).
#include "shell/library.hpp"

// The host gets one static table of entry points that lives as long as the library;
// make_platform's unique_ptr is released, so the caller owns that Platform.
extern "C" __declspec(dllexport) const tarvo::shell::LibraryApi* tarvo_shell_library() {
  static const tarvo::shell::LibraryApi api{
      tarvo::shell::kLibraryAbiVersion,
      &tarvo::shell::init,
      [] { return tarvo::shell::make_platform().release(); },
      &tarvo::shell::run,
      &tarvo::shell::iterate_until,
      &tarvo::updater::winhttp_fetch,
  };
  return &api;
}
