// Platform facilities on Windows: the shell's opener (ShellExecuteW) for folders and links, the
// system's folder picker (IFileOpenDialog) and the UI thread's queue, a message-only window.
#include <windows.h>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "platform/files.hpp"
#include "shell/shell.hpp"
#include "shell/win/com.hpp"
#include "shell/win/host_win.hpp"
#include "shell/win/window_rules.hpp"

namespace tarvo::shell {
namespace {

constexpr UINT kRunMessage = WM_APP + 1;

struct Queue {
  std::mutex lock;
  HWND window = nullptr;  // message-only, owned by the UI thread
  DWORD thread = 0;
  std::map<UINT_PTR, std::unique_ptr<std::function<void()>>> timers;
  UINT_PTR next_timer = 1;
};
Queue g_queue;

struct Posted {
  std::function<void()> fn;
  unsigned delay_ms;
};

LRESULT CALLBACK queue_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kRunMessage) {
    std::unique_ptr<Posted> posted(reinterpret_cast<Posted*>(lparam));
    if (posted->delay_ms == 0) {
      posted->fn();
      return 0;
    }
    const UINT_PTR id = g_queue.next_timer++;
    if (!SetTimer(hwnd, id, posted->delay_ms, nullptr)) {
      posted->fn();  // no timer left: late is better than never
      return 0;
    }
    g_queue.timers[id] = std::make_unique<std::function<void()>>(std::move(posted->fn));
    return 0;
  }
  if (msg == WM_TIMER) {
    KillTimer(hwnd, wparam);
    auto it = g_queue.timers.find(wparam);
    if (it == g_queue.timers.end()) return 0;
    auto fn = std::move(it->second);
    g_queue.timers.erase(it);
    (*fn)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

bool make_queue() {
  std::lock_guard<std::mutex> guard(g_queue.lock);
  if (g_queue.window) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = queue_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TarvoQueue";
  RegisterClassExW(&wc);
  g_queue.window =
      CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  g_queue.thread = GetCurrentThreadId();
  return g_queue.window != nullptr;
}

std::wstring wide(const std::string& s) { return platform::utf16_from_utf8(s); }

std::optional<std::string> shell_open(const std::wstring& target, const wchar_t* parameters = nullptr) {
  // ShellExecuteW answers a number above 32 on success.
  const auto code =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), parameters, nullptr, SW_SHOWNORMAL));
  if (code > 32) return std::nullopt;
  return "the system could not open it (ShellExecute error " + std::to_string(code) + ")";
}

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

class WinPlatform final : public Platform {
 public:
  std::optional<std::string> open_file_manager(const std::string& path) override {
    // Explorer by its full path with the folder as its one argument: the folder is never run.
    return shell_open(explorer(), quoted(wide(path)).c_str());
  }

  std::optional<std::string> open_url(const std::string& url) override { return win::open_allowed_url(url); }

  std::optional<std::string> reveal_in_folder(const std::string& path) override {
    const std::wstring argument = L"/select," + quoted(wide(path));
    return shell_open(explorer(), argument.c_str());
  }

  void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    // The dialog's own message loop runs from the UI thread's queue, never nested inside one of
    // the engine's event handlers (the command may have come through one).
    auto shared = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    if (!win::post_to_ui([title, shared] { show_folder_dialog(title, std::move(*shared)); }))
      show_folder_dialog(title, std::move(*shared));
  }

  void post_to_main(std::function<void()> fn, unsigned delay_ms) override {
    if (!win::post_to_ui(std::move(fn), delay_ms))
      std::fprintf(stderr, "[shell] the UI thread's queue is gone: a posted task was dropped\n");
  }

  void emit_event(const std::string& name, const Json& detail) override { win::emit_to_page(name, detail); }

  void quit() override { PostQuitMessage(0); }

 private:
  // IFileOpenDialog's Show runs its own message loop and returns the answer: answered once.
  static void show_folder_dialog(const std::string& title, std::function<void(std::optional<std::string>)> done) {
    std::optional<std::string> chosen;
    win::Ref<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.put()));
    if (FAILED(hr)) {
      std::fprintf(stderr, "[open_folder_dialog] the folder picker is not available (0x%08lx)\n",
                   static_cast<unsigned long>(hr));
      done(std::nullopt);
      return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    const std::wstring wide_title = wide(title);
    if (!wide_title.empty()) dialog->SetTitle(wide_title.c_str());
    HWND owner = GetActiveWindow();
    if (SUCCEEDED(dialog->Show(owner))) {
      win::Ref<IShellItem> item;
      PWSTR path = nullptr;
      if (SUCCEEDED(dialog->GetResult(item.put())) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = platform::utf8_from_utf16(path);
        CoTaskMemFree(path);
      }
    }
    done(chosen);  // cancelled (or closed) answers nullopt
  }

  static std::wstring explorer() {
    wchar_t dir[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return L"explorer.exe";
    return std::wstring(dir, n) + L"\\explorer.exe";
  }
};

}  // namespace

namespace win {

bool post_to_ui(std::function<void()> fn, unsigned delay_ms) {
  HWND window;
  {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    window = g_queue.window;
  }
  if (!window) return false;
  auto* posted = new Posted{std::move(fn), delay_ms};
  if (!PostMessageW(window, kRunMessage, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return false;
  }
  return true;
}

std::optional<std::string> open_allowed_url(const std::string& url) {
  // Only these schemes may reach the system's handlers: a page must not start arbitrary programs.
  if (!opens_in_browser(url)) return "URL scheme not allowed: " + url.substr(0, std::min<std::size_t>(url.size(), 64));
  return shell_open(wide(url));
}

}  // namespace win

bool init(int*, char***) {
  // The window, the folder picker and the engine are apartment-threaded COM on this thread.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return false;
  return make_queue();
}

std::unique_ptr<Platform> make_platform() { return std::make_unique<WinPlatform>(); }

void iterate_until(const std::function<bool()>& done) {
  MSG msg;
  while (!done()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // keep the quit for the outer loop
      return;
    }
    if (got < 0) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace tarvo::shell
