// A platform that records what commands asked of it; the folder picker answers when told to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"

namespace tarvo::testing {

struct FakePlatform : Platform {
  std::vector<std::string> opened;
  // Returned by all three open calls; nullopt means success. The request is recorded first, so
  // `opened` also lists attempts that failed.
  std::optional<std::string> open_error;
  // Empty until a command asks for a folder, which lets a test see that no picker was started. The
  // test calls it with a path, or with nullopt for a cancel; a later request replaces it.
  std::function<void(std::optional<std::string>)> picker_done;
  std::string picker_title;

  std::optional<std::string> open_file_manager(const std::string& path) override {
    opened.push_back("folder:" + path);
    return open_error;
  }
  std::optional<std::string> open_url(const std::string& url) override {
    opened.push_back("url:" + url);
    return open_error;
  }
  std::optional<std::string> reveal_in_folder(const std::string& path) override {
    opened.push_back("reveal:" + path);
    return open_error;
  }
  void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    picker_title = title;
    picker_done = std::move(done);
  }
};

// Runs one invocation synchronously and returns {ok, result-or-text}.
struct Outcome {
  bool ok = false;
  // Tells an error from a call that has had no answer yet, as `ok` is false in both.
  bool answered = false;
  Json result;
  std::string text;
};

inline Outcome call(Dispatcher& d, const std::string& name, const Json& args) {
  Outcome o;
  d.invoke(name, args,
           Reply{[&](const Json& r) {
                   o.answered = o.ok = true;
                   o.result = r;
                 },
                 [&](const std::string& t) {
                   o.answered = true;
                   o.text = t;
                 }});
  return o;
}

}  // namespace tarvo::testing
