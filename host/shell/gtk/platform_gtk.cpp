// Platform facilities on Linux: the desktop's default opener, GIO's URL handlers and the GTK
// folder picker.
#include <gtk/gtk.h>
#include <memory>

#include "shell/gtk/page.hpp"
#include "shell/shell.hpp"

namespace tarvo::shell {
namespace {

// Returns nullopt once the program has started, otherwise glib's message. An opener that starts
// and then fails goes unnoticed, since its exit status is never collected.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv_in) {
  std::vector<char*> argv;
  // These pointers borrow the strings of argv_in, so that vector must stay unchanged until the
  // spawn call returns.
  for (const auto& a : argv_in) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD glib double-forks, so the opener never becomes a zombie of ours.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    std::string msg = error->message;
    g_error_free(error);
    return msg;
  }
  return std::nullopt;
}

// A relative path that starts with "-" would reach the opener as one of its options.
std::string as_operand(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

class GtkPlatform final : public Platform {
 public:
  std::optional<std::string> open_file_manager(const std::string& path) override {
    return spawn_detached({"xdg-open", as_operand(path)});
  }

  std::optional<std::string> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
    std::string msg = error ? error->message : "no handler";
    // Read before the error is freed, because it decides whether the xdg-open fallback is tried.
    // If the fallback cannot start either, the caller gets GIO's message, not the spawn's.
    const bool no_handler = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
    if (error) g_error_free(error);
    // Desktops without GIO's handler lists still open links through xdg-open (and $BROWSER).
    if (no_handler && !spawn_detached({"xdg-open", url})) return std::nullopt;
    return msg;
  }

  std::optional<std::string> reveal_in_folder(const std::string& path) override {
    gchar* dir = g_path_get_dirname(path.c_str());
    std::string parent = dir;
    g_free(dir);
    // For "-notes/a.txt" the parent is "-notes", which as_operand turns into "./-notes".
    return spawn_detached({"xdg-open", as_operand(parent)});
  }

  // Returns before the user has chosen; done runs later from the response handler, with nullopt on
  // cancel. Only without a display is it called before this method returns.
  void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
      g_printerr("[open_folder_dialog] no display to show the folder picker on\n");
      done(std::nullopt);
      return;
    }
    GtkWindow* parent = nullptr;
    for (GList* l = gtk_window_list_toplevels(); l; l = l->next) {
      // The first toplevel is the fallback and an active one replaces it; with no toplevels the
      // dialog has no parent.
      if (gtk_window_is_active(GTK_WINDOW(l->data)) || !parent) parent = GTK_WINDOW(l->data);
    }
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    struct Pending {
      std::function<void(std::optional<std::string>)> done;
      bool answered = false;
    };
    // On the heap because it must outlive this call; the response handler deletes it.
    auto* pending = new Pending{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       auto* p = static_cast<Pending*>(data);
                       if (p->answered) return;
                       p->answered = true;
                       std::optional<std::string> chosen;
                       // Escape answers DELETE_EVENT, not CANCEL: anything but ACCEPT is a cancel.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                           gchar* utf8 = g_filename_display_name(file);  // invalid parts become U+FFFD
                           chosen = utf8;
                           g_free(utf8);
                           g_free(file);
                         }
                       }
                       // The callback is moved out first, so Pending and the dialog are already
                       // released when it runs; chosen is its own copy and needs neither.
                       auto cb = std::move(p->done);
                       delete p;
                       g_object_unref(d);
                       cb(chosen);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  // The closure moves to the heap, runs once on the main loop, and is deleted by the destroy
  // notify when G_SOURCE_REMOVE drops the source. Even with no delay it is queued, not run inside
  // this call.
  void post_to_main(std::function<void()> fn, unsigned delay_ms) override {
    auto* heap = new std::function<void()>(std::move(fn));
    auto run = [](gpointer p) -> gboolean {
      (*static_cast<std::function<void()>*>(p))();
      return G_SOURCE_REMOVE;
    };
    auto free = [](gpointer p) { delete static_cast<std::function<void()>*>(p); };
    // Both attach to the default main context, which is safe from any thread.
    if (delay_ms == 0)
      g_idle_add_full(G_PRIORITY_DEFAULT, run, heap, free);
    else
      g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run, heap, free);
  }

  // The result is dropped, so an event sent while there is no main view is lost without a report.
  void emit_event(const std::string& name, const Json& detail) override { emit_to_page(name, detail); }

  void quit() override {
    // Calling gtk_main_quit with no gtk_main running is an error in GTK, hence the level check. It
    // ends only the innermost gtk_main, not a loop in iterate_until.
    if (gtk_main_level() > 0) gtk_main_quit();
  }
};

}  // namespace

// Unlike gtk_init, this returns false instead of ending the process when no display can be opened.
bool init(int* argc, char*** argv) { return gtk_init_check(argc, argv); }

std::unique_ptr<Platform> make_platform() { return std::make_unique<GtkPlatform>(); }

// Tests done before each blocking iteration, so a condition that already holds handles no events.
// Whatever makes done true must also wake the default context, as post_to_main does, or the loop
// sleeps on.
void iterate_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace tarvo::shell
