/*
 * Serves the page's updater commands: a handler reads the shared state on the main thread, hands
 * blocking work to a thread of its own, and returns to the main thread to store the result and
 * reply. A check files its manifest under a new handle, which the later commands use to find it
 * again. A separate download leaves its verified file in that entry for an install to take, while
 * the combined command passes the file straight on. When an install replaces the program, the main
 * loop is told to quit and a restart path waits in take_restart_request().
 */
#include "commands.hpp"

#include <map>
#include <mutex>
#include <thread>

#include "updater/system.hpp"

namespace tarvo::updater {
namespace {

// Updates found by checks, by handle. Touched on the main thread only.
struct Found {
  Manifest manifest;
  std::optional<VerifiedFile> verified;  // set by a separate download
};

// Has no lock, so worker threads get copies of what they need and never this object. The command
// handlers share ownership, which keeps it alive until the last pending reply is done.
struct State {
  std::shared_ptr<const Updater> updater;
  std::map<int, Found> found;
  // Counts up for each update found, so a late download cannot land in a newer update's entry.
  int next_rid = 1;
  // Set once an update was installed: this process is about to end (or runs a program already
  // replaced on disk), so it asks the server nothing more.
  bool installed = false;
};

// Guards g_restart, which sits outside State because take_restart_request() has no State to ask.
std::mutex g_restart_mutex;
std::optional<std::string> g_restart;

// The returned function may be called from a worker: it copies the message into the posted task,
// since the caller's reference may be gone when that task runs. `platform` is held by reference
// and must outlive it.
std::function<void(const Json&)> event_sender(Platform& platform, const std::string& channel) {
  return [&platform, channel](const Json& message) {
    platform.post_to_main([&platform, channel, message] {
      platform.emit_event(kEventName, Json{{"channel", channel}, {"message", message}});
    });
  };
}

// Runs `work` on a thread of its own, then `done(reply, result)` on the main thread; when `work`
// throws, the reply fails with the reason instead.
template <typename Work, typename Done>
void off_main_thread(Platform& platform, Reply reply, Work work, Done done) {
  // Nothing joins this thread, so everything but `platform` is captured by value. `mutable` lets
  // `done` and the result be moved onward.
  std::thread([&platform, reply, work = std::move(work), done = std::move(done)]() mutable {
    try {
      auto result = work();
      platform.post_to_main(
          [reply, done = std::move(done), result = std::move(result)]() mutable { done(reply, std::move(result)); });
    } catch (const std::exception& e) {
      // The text is copied out because the exception is gone by the time the main thread runs the
      // task.
      std::string why = e.what();
      platform.post_to_main([reply, why] { reply.fail(why); });
    }
  }).detach();
}

// The answer to a successful install and what follows it; on the main thread.
void installed(Platform& platform, State& state, Reply reply, InstallOutcome outcome) {
  // Set before the reply, so a check the page sends on hearing of the success already gets null.
  state.installed = true;
  reply.ok(nullptr);
  if (outcome == InstallOutcome::ExitForInstaller) {
    // Posted rather than called, so this task finishes before the loop is told to quit.
    platform.post_to_main([&platform] { platform.quit(); });
  } else if (outcome == InstallOutcome::RestartIntoNew) {
    {
      std::lock_guard<std::mutex> lock(g_restart_mutex);
      // Stored before the delayed quit, so the restart still happens if the program ends sooner.
      g_restart = sys::executable_path();
    }
    platform.post_to_main([&platform] { platform.quit(); }, kRestartDelayMs);
  }
}

}  // namespace

void register_commands(Dispatcher& dispatcher, std::shared_ptr<const Updater> updater) {
  auto state = std::make_shared<State>();
  state->updater = std::move(updater);

  // The update a handle names; a failure text for an unknown handle.
  auto lookup = [state](const Json& args) -> Found* {
    // The pointer stays valid while other handles are added, because std::map does not move its
    // nodes.
    auto it = state->found.find(args.at("rid").get<int>());
    return it == state->found.end() ? nullptr : &it->second;
  };
  const char* kUnknown = "no update with this handle: run a check first";

  Command status;
  status.run = [state](const Json&, Platform&, Reply reply) {
    const auto a = state->updater->availability();
    reply.ok(Json{{"enabled", a.enabled},
                  {"reason", a.enabled ? Json(nullptr) : Json(a.reason)},
                  {"currentVersion", state->updater->settings().current_version}});
  };
  dispatcher.add("updater_status", std::move(status));

  Command check;
  check.concurrent = true;
  check.run = [state](const Json&, Platform& platform, Reply reply) {
    if (state->installed) return reply.ok(nullptr);
    // The worker holds the Updater itself, which keeps it alive without reaching into State.
    auto up = state->updater;
    off_main_thread(
        platform, reply, [up] { return up->check(); },
        [state, up](Reply reply, std::optional<Manifest> m) {
          if (!m) return reply.ok(nullptr);
          int rid = state->next_rid++;
          // Must come before the next line, which moves the manifest out of `m`.
          Json meta = update_metadata(*m, up->settings().current_version, rid);
          state->found[rid] = Found{std::move(*m), std::nullopt};
          reply.ok(meta);
        });
  };
  dispatcher.add("updater_check", std::move(check));

  Command download;
  download.args = {{"rid", ArgKind::Integer}, {"channel", ArgKind::Text}};
  download.concurrent = true;
  download.run = [state, lookup, kUnknown](const Json& args, Platform& platform, Reply reply) {
    Found* found = lookup(args);
    if (!found) return reply.fail(kUnknown);
    const int rid = args.at("rid").get<int>();
    auto up = state->updater;
    auto emit = event_sender(platform, args.at("channel").get<std::string>());
    // A copy, because the worker may not read the entry in State.
    Manifest m = found->manifest;
    off_main_thread(
        platform, reply, [up, emit, m] { return up->download(m, emit); },
        [state, rid](Reply reply, VerifiedFile file) {
          // Looked up again by number, since the map may have changed during the download. A file
          // without an entry has no owner and is discarded.
          auto it = state->found.find(rid);
          if (it == state->found.end()) {
            Updater::discard(file);
          } else {
            // A repeated download for one handle replaces the earlier file, which is removed first
            // so that it is not left behind.
            if (it->second.verified) Updater::discard(*it->second.verified);
            it->second.verified = std::move(file);
          }
          reply.ok(nullptr);
        });
  };
  dispatcher.add("updater_download", std::move(download));

  Command install;
  install.args = {{"rid", ArgKind::Integer}};
  install.concurrent = true;
  install.run = [state, lookup](const Json& args, Platform& platform, Reply reply) {
    Found* found = lookup(args);
    if (!found || !found->verified) return reply.fail("no downloaded update with this handle: download it first");
    auto up = state->updater;
    Manifest m = found->manifest;
    // The file leaves the entry before the install starts, so a second install with this handle is
    // refused until another download, even if this one fails. A moved-from optional still counts
    // as set, hence the reset.
    VerifiedFile file = std::move(*found->verified);
    found->verified.reset();
    off_main_thread(
        platform, reply, [up, m, file] { return up->install(m, file); },
        [&platform, state](Reply reply, InstallOutcome outcome) { installed(platform, *state, reply, outcome); });
  };
  dispatcher.add("updater_install", std::move(install));

  // Both steps run in one piece of work: the file never enters State, and a failure in either step
  // fails the same reply.
  Command both;
  both.args = {{"rid", ArgKind::Integer}, {"channel", ArgKind::Text}};
  both.concurrent = true;
  both.run = [state, lookup, kUnknown](const Json& args, Platform& platform, Reply reply) {
    Found* found = lookup(args);
    if (!found) return reply.fail(kUnknown);
    auto up = state->updater;
    auto emit = event_sender(platform, args.at("channel").get<std::string>());
    Manifest m = found->manifest;
    off_main_thread(
        platform, reply, [up, emit, m] { return up->install(m, up->download(m, emit)); },
        [&platform, state](Reply reply, InstallOutcome outcome) { installed(platform, *state, reply, outcome); });
  };
  dispatcher.add("updater_download_and_install", std::move(both));
}

std::optional<std::string> take_restart_request() {
  std::lock_guard<std::mutex> lock(g_restart_mutex);
  auto r = std::move(g_restart);
  // Moving from an optional leaves it set; without the reset a second call would answer with a
  // hollow string.
  g_restart.reset();
  return r;
}

}  // namespace tarvo::updater
