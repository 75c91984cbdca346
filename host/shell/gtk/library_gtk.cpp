// The shell library's only exported symbol (everything else in it is hidden).
#include "shell/library.hpp"

extern "C" __attribute__((visibility("default"))) const tarvo::shell::LibraryApi* tarvo_shell_library() {
  static const tarvo::shell::LibraryApi api{
      tarvo::shell::kLibraryAbiVersion,
      &tarvo::shell::init,
      [] { return tarvo::shell::make_platform().release(); },
      &tarvo::shell::run,
      &tarvo::shell::iterate_until,
      &tarvo::updater::curl_fetch,
  };
  return &api;
}
