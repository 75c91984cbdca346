// Serves bridge invocations one after the other, in arrival order. The web view answers replies
// in completion order, so a command that completes later (the folder picker) must hold back every
// invocation that arrived after it.
#pragma once

#include <deque>
#include <functional>

#include "dispatch.hpp"

namespace tarvo {

class InvocationQueue {
 public:
  // `defer` runs a function later on the same thread (an idle callback of the event loop); it keeps
  // a long chain of synchronous commands from growing the stack.
  InvocationQueue(Dispatcher& dispatcher, std::function<void(std::function<void()>)> defer)
      : dispatcher_(dispatcher), defer_(std::move(defer)) {}

  void push(std::string name, Json args, Reply reply);
  std::size_t pending() const { return queue_.size(); }
  bool busy() const { return busy_; }

 private:
  struct Item {
    std::string name;
    Json args;
    Reply reply;
  };
  void pump();

  Dispatcher& dispatcher_;
  std::function<void(std::function<void()>)> defer_;
  std::deque<Item> queue_;
  bool busy_ = false;
};

}  // namespace tarvo
