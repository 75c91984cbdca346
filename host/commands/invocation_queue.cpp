#include "invocation_queue.hpp"

#include <memory>

namespace tarvo {

void InvocationQueue::push(std::string name, Json args, Reply reply) {
  queue_.push_back({std::move(name), std::move(args), std::move(reply)});
  if (!busy_) pump();
}

void InvocationQueue::pump() {
  if (busy_ || queue_.empty()) return;
  busy_ = true;
  Item item = std::move(queue_.front());
  queue_.pop_front();
  if (dispatcher_.concurrent(item.name)) {
    // Answers on its own later; the next invocation is served now.
    dispatcher_.invoke(item.name, item.args, std::move(item.reply));
    busy_ = false;
    defer_([this] { pump(); });
    return;
  }
  // Each command answers exactly once; the guard keeps a second answer from starting the next twice.
  auto answered = std::make_shared<bool>(false);
  auto finish = [this, answered]() {
    if (*answered) return false;
    *answered = true;
    busy_ = false;
    defer_([this] { pump(); });
    return true;
  };
  Reply wrapped{[finish, ok = item.reply.ok](const Json& result) {
                  if (finish()) ok(result);
                },
                [finish, fail = item.reply.fail](const std::string& text) {
                  if (finish()) fail(text);
                }};
  dispatcher_.invoke(item.name, item.args, std::move(wrapped));
}

}  // namespace tarvo
