// The executable's side of shell.hpp: each function loads the shell library (once) from the
// executable's own folder and forwards to it.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

#include "shell/library.hpp"

namespace tarvo::shell {
namespace {

#ifdef _WIN32
// Loaded by its full path from the executable's folder only, never from the search path, so no
// library planted in the working folder can be picked up.
const LibraryApi* load_library(std::string& error) {
  std::wstring exe(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  exe.resize(n);
  const std::wstring path = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"tarvo-shell.dll";
  HMODULE handle =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!handle) {
    error = "unable to load the desktop shell " + std::string(kLibraryFile) + " (Windows error " +
            std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  auto entry =
      reinterpret_cast<const LibraryApi* (*)()>(reinterpret_cast<void*>(GetProcAddress(handle, kLibraryEntry)));
  const LibraryApi* api = entry ? entry() : nullptr;
  if (!api || api->abiVersion != kLibraryAbiVersion) {
    error = std::string("the desktop shell ") + kLibraryFile + " does not match this executable";
    return nullptr;
  }
  return api;
}
#else
std::string library_path() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return kLibraryFile;  // then the loader's own search path
  std::string path(exe, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + kLibraryFile;
}

const LibraryApi* load_library(std::string& error) {
  const std::string path = library_path();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "unable to load the desktop shell " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto entry = reinterpret_cast<const LibraryApi* (*)()>(dlsym(handle, kLibraryEntry));
  const LibraryApi* api = entry ? entry() : nullptr;
  if (!api || api->abiVersion != kLibraryAbiVersion) {
    error = "the desktop shell " + path + " does not match this executable";
    return nullptr;
  }
  return api;
}
#endif

const LibraryApi* g_api = nullptr;
std::string g_error;

void load_once() { g_api = load_library(g_error); }

const LibraryApi& api() {
  static std::once_flag once;
  std::call_once(once, load_once);
  if (!g_api) throw std::runtime_error(g_error);
  return *g_api;
}

// For the command line: the library is loaded, and the toolkit started, only when a command
// first needs a platform facility.
class LazyPlatform final : public Platform {
 public:
  LazyPlatform(int* argc, char*** argv) : argc_(argc), argv_(argv) {}
  std::optional<std::string> open_file_manager(const std::string& path) override {
    return real().open_file_manager(path);
  }
  std::optional<std::string> open_url(const std::string& url) override { return real().open_url(url); }
  std::optional<std::string> reveal_in_folder(const std::string& path) override {
    return real().reveal_in_folder(path);
  }
  void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    real().pick_folder(title, std::move(done));
  }
  void post_to_main(std::function<void()> fn, unsigned delay_ms) override {
    real().post_to_main(std::move(fn), delay_ms);
  }
  void emit_event(const std::string& name, const Json& detail) override {
    // The command line has no page: download events are written to standard error instead.
    std::fprintf(stderr, "%s %s\n", name.c_str(), detail.dump().c_str());
  }

 private:
  Platform& real() {
    if (!platform_) {
      const auto& a = api();
      // Without a display the picker reports its own failure; the other facilities need none.
      a.init(argc_, argv_);
      platform_.reset(a.make_platform());
    }
    return *platform_;
  }
  int* argc_;
  char*** argv_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace

std::optional<std::string> load() {
  try {
    api();
    return std::nullopt;
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool init(int* argc, char*** argv) { return api().init(argc, argv); }

std::unique_ptr<Platform> make_platform() { return std::unique_ptr<Platform>(api().make_platform()); }

std::unique_ptr<Platform> make_lazy_platform(int* argc, char*** argv) {
  return std::make_unique<LazyPlatform>(argc, argv);
}

int run(Dispatcher& dispatcher, Platform& platform, const RunOptions& options) {
  return api().run(dispatcher, platform, options);
}

void iterate_until(const std::function<bool()>& done) {
  if (done()) return;  // answered already: no event loop, no library
  api().iterate_until(done);
}

std::string http_fetch(const std::string& url, const updater::FetchOptions& options) {
  return api().http_fetch(url, options);
}

}  // namespace tarvo::shell
