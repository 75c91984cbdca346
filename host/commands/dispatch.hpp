// The command table shared by the web view's bridge and `tarvo invoke`.
// Portable: no toolkit headers here or in any command.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo {

// Ordered: records keep their fields in the order they are built.
using Json = nlohmann::ordered_json;

// A command's own failure: its text reaches the UI as the rejected promise's reason.
struct CommandFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the platform provides to commands that need more than the file system.
class Platform {
 public:
  virtual ~Platform() = default;
  // Starts the system file manager on `path` without waiting; returns the system error on failure.
  virtual std::optional<std::string> open_file_manager(const std::string& path) = 0;
  // Opens a URL with the system's default handler; returns the system error on failure.
  virtual std::optional<std::string> open_url(const std::string& url) = 0;
  // Shows `path` selected in its folder; returns the system error on failure.
  virtual std::optional<std::string> reveal_in_folder(const std::string& path) = 0;
  // Shows the native folder picker. `done` is called exactly once, with the chosen path or nullopt.
  virtual void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) = 0;
  // Runs `fn` on the main thread after `delay_ms`; callable from any thread. The default, for a
  // platform without an event loop, runs it at once.
  virtual void post_to_main(std::function<void()> fn, unsigned delay_ms = 0) {
    (void)delay_ms;
    fn();
  }
  // Hands the application's page an event: a CustomEvent named `name` on window with `detail`.
  // Main thread only; nothing happens without a page.
  virtual void emit_event(const std::string& name, const Json& detail) {
    (void)name;
    (void)detail;
  }
  // Ends the event loop, so the process ends as when the window closes.
  virtual void quit() {}
};

enum class ArgKind {
  Text,            // required, must be a JSON string
  Path,            // required string without NUL: the system would cut it short and act on another path
  OptionalObject,  // may be missing or null; otherwise must be a JSON object
  Integer          // required, must be a JSON integer
};

struct ArgSpec {
  std::string name;
  ArgKind kind;
};

// Completes an invocation: either a JSON result or a failure text. Called exactly once.
struct Reply {
  std::function<void(const Json&)> ok;
  std::function<void(const std::string&)> fail;
};

struct Command {
  std::vector<ArgSpec> args;
  // Arguments are already decoded and checked against `args` when this runs.
  // Synchronous commands call reply before returning; the folder picker replies later.
  std::function<void(const Json& args, Platform&, Reply)> run;
  // Answers later from work off the main thread (the updater's network work) and does not hold
  // back the invocations that arrive after it.
  bool concurrent = false;
};

class Dispatcher {
 public:
  explicit Dispatcher(Platform& platform);

  // Decodes and runs one invocation. Unknown commands and bad arguments are refused here,
  // before the command runs, with a text of the bridge's own.
  void invoke(const std::string& name, const Json& args, Reply reply);

  // Decoding alone: nullopt when the invocation may run, else the refusal text.
  std::optional<std::string> refusal(const std::string& name, const Json& args) const;

  bool has(const std::string& name) const { return table_.count(name) != 0; }
  bool concurrent(const std::string& name) const {
    auto it = table_.find(name);
    return it != table_.end() && it->second.concurrent;
  }

  // Adds a facility's operations (the updater) to the table.
  void add(const std::string& name, Command command) { table_[name] = std::move(command); }

 private:
  Platform& platform_;
  std::map<std::string, Command> table_;
};

// Helpers for synchronous commands.
Command sync_command(std::vector<ArgSpec> args, std::function<Json(const Json&, Platform&)> body);

// Registration of each command group; each adds its entries to the table.
void register_file_commands(std::map<std::string, Command>& table);
void register_app_commands(std::map<std::string, Command>& table);
void register_folder_commands(std::map<std::string, Command>& table);

}  // namespace tarvo
