// The main window on Win32 + WebView2: the app:// scheme's requests handed to its portable rules
// (shell/app_scheme), navigation policy, outside links, dropped files. The engine comes from the
// WebView2 runtime through WebView2Loader.dll beside tarvo.exe.
#include <windows.h>
#include <bcrypt.h>
#include <cstdio>
#include <memory>
#include <objbase.h>
#include <optional>
#include <shlobj.h>
#include <shlwapi.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dropped_files.hpp"
#include "commands/invocation_queue.hpp"
#include "common/identity.hpp"
#include "platform/files.hpp"
#include "shell/app_scheme.hpp"
#include "shell/assets.hpp"
#include "shell/shell.hpp"
#include "shell/win/com.hpp"
#include "shell/win/host_win.hpp"
#include "shell/win/runtime_win.hpp"
#include "shell/win/window_rules.hpp"

#ifndef TARVO_WEBVIEW2_TARGET_VERSION
#error "TARVO_WEBVIEW2_TARGET_VERSION must be set by the build (the SDK's runtime version)"
#endif

namespace tarvo::shell {
namespace {

namespace id = tarvo::identity;
using win::handler;
using win::Ref;

// Strings are UTF-8 throughout the host and UTF-16 at the Win32 and WebView2 calls; this pair
// converts at that border.
std::wstring wide(std::string_view s) { return platform::utf16_from_utf8(s); }
std::string narrow(std::wstring_view s) { return platform::utf8_from_utf16(s); }

// A string the engine handed out, freed with CoTaskMemFree.
std::string take(LPWSTR s) {
  // A getter that failed leaves its pointer null, which becomes an empty string here. The callers
  // below rely on this when they ignore the getter's HRESULT.
  if (!s) return {};
  std::string out = narrow(s);
  CoTaskMemFree(s);
  return out;
}

// Flushed at once so that the line is out even if the process ends abruptly during the engine's
// start. The cast matches %lx, so E_FAIL prints as 0x80004005.
void log_hr(const char* what, HRESULT hr) {
  std::fprintf(stderr, "[webview2] %s: 0x%08lx\n", what, static_cast<unsigned long>(hr));
  std::fflush(stderr);
}

// State of the one running window, kept in a global because the window procedure and the engine's
// callbacks are plain functions with no context argument. `scheme` and `platform` are borrowed
// from run() and are valid only until it returns. `window` goes back to null in WM_DESTROY, while
// the engine's objects stay until run() resets the whole struct. `exit_code` is what run() returns
// after its message loop.
struct Host {
  AppScheme* scheme = nullptr;
  Platform* platform = nullptr;
  HWND window = nullptr;
  Ref<ICoreWebView2Environment> environment;
  Ref<ICoreWebView2Controller> controller;
  Ref<ICoreWebView2> view;
  int exit_code = 0;
};
Host g_host;

// ---- app:// scheme: the engine's requests handed to the portable rules (shell/app_scheme) ----

// Answers one engine request through its deferral, on the UI thread (the rules answer there: the
// invocation queue posts its replies to it).
class WebView2Responder final : public Responder {
 public:
  // The responder holds its own references to the arguments and the deferral, because the answer
  // may come long after on_resource_requested has returned.
  WebView2Responder(Ref<ICoreWebView2WebResourceRequestedEventArgs> args, Ref<ICoreWebView2Deferral> deferral)
      : args_(std::move(args)), deferral_(std::move(deferral)) {}
  // A copy would hold the same deferral and complete it a second time when destroyed.
  WebView2Responder(const WebView2Responder&) = delete;
  WebView2Responder& operator=(const WebView2Responder&) = delete;
  ~WebView2Responder() override {
    if (deferral_) deferral_->Complete();  // never answered: the engine fails the request
  }

  // The answer goes in two steps: the response is put on the arguments, then the deferral is
  // completed, which lets the engine read it. With the environment gone no response can be built,
  // so this returns early and the destructor completes the deferral.
  void respond(Response r) override {
    if (!g_host.environment) return;  // the window has gone
    std::wstring headers;
    // The engine takes all headers as one string with a CRLF after each, for example
    // "Content-Type: text/html\r\n".
    for (const auto& [name, value] : r.headers()) headers += wide(name) + L": " + wide(value) + L"\r\n";
    // SHCreateMemStream copies the bytes, so `r` may go away while the engine still reads the
    // stream.
    Ref<IStream> body(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(r.body.data()), static_cast<UINT>(r.body.size())));
    Ref<ICoreWebView2WebResourceResponse> response;
    HRESULT hr = g_host.environment->CreateWebResourceResponse(body.get(), r.status, wide(r.reason).c_str(),
                                                               headers.c_str(), response.put());
    if (SUCCEEDED(hr)) hr = args_->put_Response(response.get());
    if (FAILED(hr)) log_hr("answering an app:// request", hr);
    // Completed even when building the response failed, so that the page's request ends instead of
    // hanging. The reset then keeps the destructor from completing the same deferral again.
    deferral_->Complete();
    deferral_.reset();
  }

 private:
  Ref<ICoreWebView2WebResourceRequestedEventArgs> args_;
  Ref<ICoreWebView2Deferral> deferral_;
};

// An absent header gives nullopt and a header present with no value gives an empty string, so the
// scheme's rules can tell the two apart. Contains is asked first because GetHeader reports a
// missing name as a failure.
std::optional<std::string> header(ICoreWebView2HttpRequestHeaders* headers, const wchar_t* name) {
  BOOL present = FALSE;
  if (!headers || FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(name, &value))) return std::nullopt;
  return take(value);
}

// The request's body, read up to `limit` bytes; nullopt when it holds more.
std::optional<std::string> read_body(ICoreWebView2WebResourceRequest* request, std::size_t limit) {
  // A request without a body, such as a GET, has no content stream; that counts as an empty body
  // and not as one over the limit.
  Ref<IStream> stream;
  if (FAILED(request->get_Content(stream.put())) || !stream) return std::string();
  std::string body;
  char chunk[64 * 1024];
  for (;;) {
    ULONG n = 0;
    // A stream may signal its end by S_FALSE with a last short piece or by S_OK with zero bytes,
    // so both stop the loop. A read error also stops it, and what was read so far is returned.
    const HRESULT hr = stream->Read(chunk, sizeof chunk, &n);
    if (FAILED(hr) || n == 0) break;
    // Checked before appending, so `body` never grows past the limit. With a limit of 100000, a
    // first chunk of 65536 and a second of 34464 are accepted exactly; one byte more gives
    // nullopt.
    if (body.size() + n > limit) return std::nullopt;
    body.append(chunk, n);
    if (hr == S_FALSE) break;
  }
  return body;
}

// Turns an engine request into a SchemeRequest and gives it to the scheme with a responder that
// answers it, now or later. S_OK is returned on the early exits too: without a response set, the
// engine carries on with the request by itself.
HRESULT on_resource_requested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* raw_args) {
  // The engine only lends the pointer for the call, while Ref releases what it holds, so a
  // reference is added first. The other callbacks that keep an engine object do the same.
  raw_args->AddRef();
  Ref<ICoreWebView2WebResourceRequestedEventArgs> args(raw_args);
  Ref<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put()))) return S_OK;
  LPWSTR uri = nullptr, method = nullptr;
  request->get_Uri(&uri);
  request->get_Method(&method);
  const std::string url = take(uri);
  std::string verb = take(method);
  const auto path = win::scheme_path(url);
  if (!g_host.scheme || !path) return S_OK;  // not ours: the engine answers it (not found)
  Ref<ICoreWebView2HttpRequestHeaders> headers;
  request->get_Headers(headers.put());
  // Without a deferral the engine would take the request as finished when this handler returns,
  // before a queued command could reply.
  Ref<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) return S_OK;
  // The body is not read here: the lambda keeps its own reference to the request and reads only
  // when the scheme asks, with the limit the scheme chooses.
  SchemeRequest r{std::move(verb), *path, header(headers.get(), L"Origin"), header(headers.get(), L"Content-Length"),
                  // The handler is registered on the main view only: other views never get here.
                  true, [request](std::size_t limit) { return read_body(request.get(), limit); }};
  g_host.scheme->serve(r, std::make_unique<WebView2Responder>(args, deferral));
  return S_OK;
}

// ---- navigation, new windows, dropped files ---------------------------------------------------

HRESULT on_navigation_starting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string url = take(uri);
  if (win::navigation_allowed(url)) return S_OK;
  // The main view never leaves the application's origin: no other page may see the bridge. A link
  // the user followed goes to the system's browser instead.
  args->put_Cancel(TRUE);
  // Stays FALSE if the query fails, so a redirect or a script's navigation is blocked without
  // opening the browser. A followed "mailto:" link is opened outside; a followed "file:" link is
  // only logged.
  BOOL by_user = FALSE;
  args->get_IsUserInitiated(&by_user);
  // The address comes from the page and may be very long, as with data: addresses, so only its
  // first 512 bytes are logged.
  std::fprintf(stderr, "[navigation] blocked: %s\n", url.substr(0, 512).c_str());
  if (by_user && win::opens_in_browser(url)) win::open_allowed_url(url);
  return S_OK;
}

HRESULT on_new_window(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // No second view ever: links that ask for a window go to the system's browser (allowed schemes).
  args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string url = take(uri);
  if (auto why = win::open_allowed_url(url))
    std::fprintf(stderr, "[navigation] new window refused: %s\n", why->c_str());
  return S_OK;
}

// The page's drop catcher (drop_script) posts "tarvo-drop" with the dropped File objects; their
// paths go to the same reader as on Linux and the page gets the same "tarvo:files-dropped" event.
HRESULT on_web_message(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr, text = nullptr;
  args->get_Source(&source);
  // The message is accepted only from a document of the application's own origin, whatever it
  // contains.
  if (!win::is_app_url(take(source))) return S_OK;
  // Fails for a message that is not a string; such messages are ignored without an error.
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
  if (take(text) != win::kDropMessage) return S_OK;
  Ref<ICoreWebView2WebMessageReceivedEventArgs2> args2;
  // The result is not checked here because `args2` stays null when the runtime lacks this
  // interface, and that is tested below.
  args->QueryInterface(IID_ICoreWebView2WebMessageReceivedEventArgs2, reinterpret_cast<void**>(args2.put()));
  Ref<ICoreWebView2ObjectCollectionView> objects;
  if (!args2 || FAILED(args2->get_AdditionalObjects(objects.put())) || !objects) return S_OK;
  UINT32 count = 0;
  objects->get_Count(&count);
  std::vector<std::string> paths;
  // At most the first 1000 objects are looked at, which bounds the work on the UI thread. The
  // limit counts objects, so entries skipped for being no file or having no path use it up too.
  for (UINT32 i = 0; i < count && i < 1000; ++i) {
    Ref<IUnknown> object;
    if (FAILED(objects->GetValueAtIndex(i, object.put()))) continue;
    auto file = object.as<ICoreWebView2File>(IID_ICoreWebView2File);
    LPWSTR path = nullptr;
    if (file && SUCCEEDED(file->get_Path(&path))) paths.push_back(take(path));
  }
  if (paths.empty()) return S_OK;
  // The page gets no event when the reader returns nothing for the dropped paths.
  Json files = read_dropped_files(paths);
  if (!files.empty()) win::emit_to_page("tarvo:files-dropped", std::move(files));
  return S_OK;
}

// Runs beside the bridge in the top frame of app://localhost only: hands the page's dropped files
// to the host (the page's own drop handling goes on unchanged).
std::string drop_script() {
  // The origin test compares "app:" + "//" + "localhost" with kOrigin. `send` is bound to `view`
  // because the method needs its object as receiver. The listener is a capturing one on window, so
  // it sees the drop before the page's own elements do and still works if they stop the event; it
  // never cancels it.
  return std::string(
             "(function(){\n"
             "  if (window !== window.top || location.protocol + '//' + location.host !== '") +
         id::kOrigin +
         "') return;\n"
         "  var view = window.chrome && window.chrome.webview;\n"
         "  if (!view || typeof view.postMessageWithAdditionalObjects !== 'function') return;\n"
         "  var send = view.postMessageWithAdditionalObjects.bind(view);\n"
         "  window.addEventListener('drop', function (e) {\n"
         "    var files = e.dataTransfer && e.dataTransfer.files;\n"
         "    if (files && files.length) send('" +
         std::string(win::kDropMessage) +
         "', files);\n"
         "  }, true);\n"
         "})();\n";
}

// ---- the window -------------------------------------------------------------------------------

void fit_view() {
  // WM_SIZE arrives during creation and the first ShowWindow, before the engine has answered.
  // Those calls do nothing, and on_controller calls this once the view exists.
  if (!g_host.controller || !g_host.window) return;
  RECT bounds;
  GetClientRect(g_host.window, &bounds);
  g_host.controller->put_Bounds(bounds);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SIZE: fit_view(); return 0;
    case WM_GETMINMAXINFO: {
      // Forms and tables need room: the window never gets smaller than half its first size.
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = id::kWindowWidth / 2;
      info->ptMinTrackSize.y = id::kWindowHeight / 2;
      return 0;
    }
    // The window itself takes no keys: focus given to it, for example after switching back with
    // Alt+Tab, is passed on to the page.
    case WM_SETFOCUS:
      if (g_host.controller) g_host.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DESTROY:
      // The controller is closed while its parent window still exists. `window` is cleared next so
      // that later callbacks do not size or destroy a dead handle, and the quit message ends
      // run()'s loop. Its code 0 is not used: the result is in `exit_code`.
      if (g_host.controller) g_host.controller->Close();
      g_host.window = nullptr;
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// Returns null on failure and leaves the Windows error for run() to report. The size passed is the
// outer size of the window in its restored state, as run() shows it maximized.
HWND create_window() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // Win32 takes a system colour as a brush when 1 is added to its index.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  // tarvo.exe's icon (resource 1), the system's application icon when it has none.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.hIconSm = wc.hIcon;
  wc.lpszClassName = L"TarvoMainWindow";
  // The class stays registered after a run, so a second run in the same process finds it already
  // there and goes on.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return CreateWindowExW(0, wc.lpszClassName, wide(id::kWindowTitle).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, id::kWindowWidth, id::kWindowHeight, nullptr, nullptr, instance, nullptr);
}

// Makes the secret for this run's scheme: 16 random bytes as 32 hex digits, high half first, so
// the byte 0xA7 becomes "a7". An empty result means the system's generator failed, and run() then
// refuses to start.
std::string random_nonce() {
  unsigned char bytes[16];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// The base folder is created if missing. Nullopt makes run() stop with a message instead of
// letting the engine choose a place for the profile.
std::optional<std::wstring> profile_folder() {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local))) return std::nullopt;
  const std::string base = take(local);
  auto folder = win::user_data_folder(base);
  if (!folder) return std::nullopt;
  return wide(*folder);
}

HRESULT on_controller(HRESULT hr, ICoreWebView2Controller* controller) {
  if (FAILED(hr) || !controller) {
    log_hr("the view could not be created", hr);
    g_host.exit_code = win::kExitNoWindow;
    if (g_host.window) DestroyWindow(g_host.window);
    return S_OK;
  }
  controller->AddRef();
  g_host.controller = Ref<ICoreWebView2Controller>(controller);
  controller->get_CoreWebView2(g_host.view.put());
  ICoreWebView2* view = g_host.view.get();
  // The view starts with no useful size, and no WM_SIZE need follow, so it is fitted to the window
  // now.
  fit_view();

  // Settings apply from the next navigation on, so they are in force for the first page.
  Ref<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put()))) {
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);  // the drop catcher's one message
    settings->put_IsZoomControlEnabled(FALSE);
#ifdef NDEBUG
    settings->put_AreDevToolsEnabled(FALSE);
#endif
  }
  // One token serves all registrations and is overwritten each time, because no handler is ever
  // removed; they last as long as the view. The engine keeps its own reference to each handler, so
  // the temporary Ref may go at the end of its statement.
  EventRegistrationToken token;
  // The bridge first, then the drop catcher; both at document creation, both acting only in the
  // top frame of app://localhost (the engine runs them in every frame).
  view->AddScriptToExecuteOnDocumentCreated(wide(g_host.scheme->bridge_script()).c_str(), nullptr);
  view->AddScriptToExecuteOnDocumentCreated(wide(drop_script()).c_str(), nullptr);

  auto view22 = g_host.view.as<ICoreWebView2_22>(IID_ICoreWebView2_22);
  if (!view22) {
    // The filter by request source (the page's frames' requests, never a worker's) needs a newer
    // runtime than the one installed.
    win::tell("O Microsoft Edge WebView2 Runtime instalado é antigo demais para o Tarvo. Atualize-o e tente de novo.");
    g_host.exit_code = win::kExitNoRuntime;
    DestroyWindow(g_host.window);
    return S_OK;
  }
  const std::wstring filter = wide(std::string(id::kOrigin) + "/*");
  view22->AddWebResourceRequestedFilterWithRequestSourceKinds(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  view->add_WebResourceRequested(handler<ICoreWebView2WebResourceRequestedEventHandler>(
                                     IID_ICoreWebView2WebResourceRequestedEventHandler, on_resource_requested)
                                     .get(),
                                 &token);
  view->add_NavigationStarting(handler<ICoreWebView2NavigationStartingEventHandler>(
                                   IID_ICoreWebView2NavigationStartingEventHandler, on_navigation_starting)
                                   .get(),
                               &token);
  view->add_NewWindowRequested(handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
                                   .get(),
                               &token);
  view->add_WebMessageReceived(handler<ICoreWebView2WebMessageReceivedEventHandler>(
                                   IID_ICoreWebView2WebMessageReceivedEventHandler, on_web_message)
                                   .get(),
                               &token);
  // window.close() in the page only raises this event; destroying the host window is left to the
  // program.
  view->add_WindowCloseRequested(
      handler<ICoreWebView2WindowCloseRequestedEventHandler>(IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                                             [](ICoreWebView2*, IUnknown*) -> HRESULT {
                                                               if (g_host.window) DestroyWindow(g_host.window);
                                                               return S_OK;
                                                             })
          .get(),
      &token);
  // The root page, served through on_resource_requested like every other address of the origin.
  const std::wstring first = wide(std::string(id::kOrigin) + "/");
  view->Navigate(first.c_str());
  return S_OK;
}

// First asynchronous step of the start: keeps the environment, which also builds the responses for
// WebView2Responder, and asks for the controller. run() calls it directly with a null environment
// when the creation call fails at once, so both kinds of failure end here.
HRESULT on_environment(HRESULT hr, ICoreWebView2Environment* environment) {
  log_hr("environment call answered", hr);
  if (FAILED(hr) || !environment) {
    // The loader's answer for a missing runtime. It gets the install dialog and exit code 102; any
    // other failure gets an error message and 101.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
      g_host.exit_code = win::kExitNoRuntime;
      win::offer_runtime(g_host.window);
    } else {
      // The message shows the HRESULT as a signed decimal, so 0x80004005 reads as -2147467259; the
      // log line above has the hexadecimal form.
      win::tell("O Tarvo não conseguiu iniciar o Microsoft Edge WebView2 Runtime (erro " + std::to_string(hr) + ").");
      g_host.exit_code = win::kExitNoWindow;
    }
    // Tested because the dialogs above run their own message loop, during which the user may
    // already have closed the window.
    if (g_host.window) DestroyWindow(g_host.window);
    return S_OK;
  }
  environment->AddRef();
  g_host.environment = Ref<ICoreWebView2Environment>(environment);
  hr = environment->CreateCoreWebView2Controller(
      g_host.window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                         IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, on_controller)
                         .get());
  // When the call fails at once its handler does not run, so the failure is passed to it by hand
  // and cleans up in one place.
  if (FAILED(hr)) on_controller(hr, nullptr);
  return S_OK;
}

}  // namespace

namespace win {

// False before on_controller has made the view and after run() has ended. True means that the
// event was handed to the scheme, not that the page has received it.
bool emit_to_page(const std::string& name, Json detail) {
  if (!g_host.view || !g_host.scheme) return false;
  g_host.scheme->emit(name, std::move(detail));
  return true;
}

}  // namespace win

int run(Dispatcher& dispatcher, Platform& platform, const RunOptions&) {
  const std::string test = win::test_switch();
  // The engine first: without it nothing below can work, and the user is told before any window.
  std::string why;
  auto loader = win::load_loader(why);
  if (!loader) {
    win::tell(std::string(win::kLoaderMissingText) + "\n(" + why + ")");
    return win::kExitNoWindow;
  }
  // The probe runs before any window so that a missing runtime costs the user one dialog and no
  // empty window. With the switch set to "window" the start goes on regardless, and on_environment
  // reports the failure.
  HRESULT probe = S_OK;
  const auto version = win::runtime_version(*loader, probe);
  if (version) {
    std::fprintf(stderr, "[webview2] runtime %s\n", narrow(*version).c_str());
  } else {
    log_hr("no runtime", probe);
    if (test != "window") {
      win::offer_runtime(nullptr);
      return win::kExitNoRuntime;
    }
  }

  const std::string nonce = random_nonce();
  if (nonce.empty()) {
    std::fprintf(stderr, "failed to initialise the random source\n");
    return win::kExitNoWindow;
  }
  // Commands may finish on another thread, but the engine's objects belong to the UI thread, so
  // replies are posted to its queue.
  InvocationQueue queue(dispatcher, [](std::function<void()> fn) {
    if (!win::post_to_ui(std::move(fn))) std::fprintf(stderr, "[shell] reply dropped: the window has closed\n");
  });
  // The first lambda refers to `queue`, so `queue` must be declared before the scheme and thus
  // outlive it. The second looks up the page's files; nullopt means that there is no asset for
  // that path.
  AppScheme scheme(
      nonce,
      [&queue](std::string command, Json args, Reply reply) {
        queue.push(std::move(command), std::move(args), std::move(reply));
      },
      [](std::string_view path) -> std::optional<Asset> {
        auto served = assets::find_served(path);
        if (!served) return std::nullopt;
        return Asset{std::move(served->body), std::move(served->content_type)};
      });
  // Clears whatever an earlier run left, the exit code included, before any callback can fire.
  g_host = Host{};
  g_host.scheme = &scheme;
  g_host.platform = &platform;
  // Requests that arrive after this run are refused, not served by a gone scheme.
  struct Uninstall {
    ~Uninstall() { g_host = Host{}; }
  } uninstall;

  const auto profile = profile_folder();
  if (!profile) {
    win::tell("O Tarvo não encontrou a pasta de dados do usuário (AppData\\Local).");
    return win::kExitNoWindow;
  }
  g_host.window = create_window();
  if (!g_host.window) {
    std::fprintf(stderr, "unable to create the main window (Windows error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return win::kExitNoWindow;
  }
  std::fprintf(stderr, "[webview2] window created\n");
  ShowWindow(g_host.window, SW_SHOWMAXIMIZED);
  UpdateWindow(g_host.window);

  // `options_ref` owns the object; the raw pointer is kept only to reach the interface that takes
  // the custom schemes.
  auto* options = new win::EnvironmentOptions(TARVO_WEBVIEW2_TARGET_VERSION);
  Ref<ICoreWebView2EnvironmentOptions> options_ref(options);
  const std::wstring origin = wide(id::kOrigin);
  Ref<ICoreWebView2CustomSchemeRegistration> app(
      new win::SchemeRegistration(wide(id::kScheme), std::vector<std::wstring>{origin}));
  app->put_TreatAsSecure(TRUE);
  app->put_HasAuthorityComponent(TRUE);
  ICoreWebView2CustomSchemeRegistration* schemes[] = {app.get()};
  static_cast<ICoreWebView2EnvironmentOptions4*>(options)->SetCustomSchemeRegistrations(1, schemes);

  std::fprintf(stderr, "[webview2] creating the environment in %s\n", narrow(*profile).c_str());
  std::fflush(stderr);
  // Returns before the environment exists; on_environment is called later from the message loop
  // below. The null browser folder selects the installed runtime.
  HRESULT hr =
      loader->create_environment(nullptr, profile->c_str(), options_ref.get(),
                                 handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, on_environment)
                                     .get());
  // A failure may come back at once instead of through the handler.
  if (FAILED(hr)) on_environment(hr, nullptr);

  MSG msg;
  // GetMessageW gives 0 for the quit message and -1 on error; testing for more than 0 ends the
  // loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The value is copied out before `uninstall` resets g_host.
  return g_host.exit_code;
}

}  // namespace tarvo::shell
