/*
 * Keeps the table of commands by name and checks each invocation before its command runs. invoke
 * asks refusal first; on a refusal it answers through reply.fail, otherwise it hands the
 * arguments, platform and reply to the command. sync_command wraps a plain function so that its
 * return value or exception becomes that reply.
 */
#include "dispatch.hpp"

namespace tarvo {

Dispatcher::Dispatcher(Platform& platform) : platform_(platform) {
  register_file_commands(table_);
  register_app_commands(table_);
  register_folder_commands(table_);
}

std::optional<std::string> Dispatcher::refusal(const std::string& name, const Json& args) const {
  auto it = table_.find(name);
  if (it == table_.end()) return "command not allowed: " + name;
  if (!args.is_object()) return "invalid arguments for command " + name + ": expected a JSON object";
  // Only declared arguments are checked; extra keys pass through to the command.
  for (const ArgSpec& spec : it->second.args) {
    auto found = args.find(spec.name);
    // When the key is absent, found is the end iterator, so each case must test missing before
    // dereferencing it.
    bool missing = found == args.end();
    switch (spec.kind) {
      case ArgKind::Text:
      case ArgKind::Path:
        if (missing) return "invalid args for command " + name + ": missing required key " + spec.name;
        if (!found->is_string()) return "invalid args for command " + name + ": key " + spec.name + " must be a string";
        if (spec.kind == ArgKind::Path && found->get_ref<const std::string&>().find('\0') != std::string::npos)
          return "invalid args for command " + name + ": key " + spec.name + " contains a NUL character";
        break;
      case ArgKind::Integer:
        if (missing || !found->is_number_integer())
          return "invalid args for command " + name + ": key " + spec.name + " must be an integer";
        break;
      case ArgKind::OptionalObject:
        if (!missing && !found->is_null() && !found->is_object())
          return "invalid args for command " + name + ": key " + spec.name + " must be an object or null";
        break;
    }
  }
  return std::nullopt;
}

void Dispatcher::invoke(const std::string& name, const Json& args, Reply reply) {
  if (auto why = refusal(name, args)) {
    reply.fail(*why);
    return;
  }
  // The lookup cannot fail here, because refusal has already found the name.
  table_.at(name).run(args, platform_, std::move(reply));
}

Command sync_command(std::vector<ArgSpec> args, std::function<Json(const Json&, Platform&)> body) {
  return Command{std::move(args), [body = std::move(body)](const Json& a, Platform& p, Reply r) {
                   Json result;
                   try {
                     result = body(a, p);
                   } catch (const CommandFailure& e) {
                     r.fail(e.what());
                     return;
                   } catch (const std::exception& e) {
                     // A command must never take the host down; report what went wrong instead.
                     r.fail(e.what());
                     return;
                   }
                   // Called outside the try block, so an exception from ok itself cannot lead to a
                   // second reply through fail.
                   r.ok(result);
                 }};
}

}  // namespace tarvo
