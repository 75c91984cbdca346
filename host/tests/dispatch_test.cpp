/*
 * Runs commands through the dispatcher and the invocation queue, and checks both the answers and
 * the side effects. A dispatcher case builds a FakePlatform, hands it to a Dispatcher and uses
 * `call`, which gathers the reply in an Outcome; the platform's record then shows whether anything
 * was opened. Cases that touch files work on real ones below a TempDir, declared first so that it
 * is removed last. The queue cases go through QueueUnderTest, where posted work waits until
 * `drain`, so the order of answers is set by the test and not by timing.
 */
#include "commands/dispatch.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "commands/invocation_queue.hpp"
#include "fake_platform.hpp"
#include "paths.hpp"
#include "posix_only.hpp"

namespace fs = std::filesystem;
using tarvo::Json;
using tarvo::testing::call;

namespace {

// Owns a fresh folder under the system's temporary folder for one test and deletes it, with all it
// holds, when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    // The process id keeps test processes running side by side apart, and the counter keeps
    // folders within one process apart.
    path_ = fs::temp_directory_path() / ("tarvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Reads in binary mode, so line ends and a byte order mark would show up in a comparison. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct RefusalCase {
  const char* command;
  Json args;
  const char* expected_fragment;
};

class BridgeRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The refusal must come from the checks ahead of the command, so besides the error text the case
// looks for traces on the platform: nothing opened and no picker callback stored.
TEST_P(BridgeRefusals, RefusedBeforeTheCommandRuns) {
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  auto c = GetParam();
  auto o = call(d, c.command, c.args);
  // An Outcome starts with ok false, so without this check a call that was never answered would
  // pass for a refusal.
  ASSERT_TRUE(o.answered);
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.text.find(c.expected_fragment), std::string::npos) << o.text;
  EXPECT_TRUE(platform.opened.empty());
  EXPECT_FALSE(platform.picker_done);
}

// The strings holding a NUL are built with an explicit length, for example 7 for "/tmp", the NUL
// and "/x"; built from a plain literal they would end at the NUL and the case would test an
// ordinary path.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRefusals,
    ::testing::Values(RefusalCase{"format_disk", Json::object(), "command not allowed: format_disk"},
                      RefusalCase{"open_folder", Json::object(), "missing required key path"},
                      RefusalCase{"open_folder", Json{{"path", 42}}, "key path must be a string"},
                      RefusalCase{"delete_os_folder", Json::object(), "missing required key osPath"},
                      RefusalCase{"write_file", Json{{"filePath", "/tmp/x"}}, "missing required key content"},
                      RefusalCase{"write_file", Json{{"filePath", nullptr}, {"content", "a"}}, "must be a string"},
                      RefusalCase{"check_path_exists", Json::array(), "expected a JSON object"},
                      RefusalCase{"delete_os_folder", Json{{"osPath", std::string("/tmp\0/x", 7)}}, "NUL"},
                      RefusalCase{"write_file", Json{{"filePath", std::string("/tmp/a\0b", 8)}, {"content", ""}},
                                  "NUL"},
                      RefusalCase{"opener_open_url", Json{{"url", "file:///etc/passwd"}}, "URL scheme not allowed"},
                      RefusalCase{"opener_open_url", Json{{"url", "javascript:alert(1)"}}, "URL scheme not allowed"}));

// The second text is shorter than the first, so any bytes left over from the earlier content would
// show. Comparing the whole file also rules out a byte order mark in front.
TEST(FileCommands, WriteFileCreatesParentsAndReplacesContentAsUtf8WithoutBom) {
  TempDir tmp;
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  fs::path file = tmp.path() / "x" / "y" / "z.txt";
  auto first = call(d, "write_file", {{"filePath", tarvo::testing::str(file)}, {"content", "olá mundo longo"}});
  ASSERT_TRUE(first.ok) << first.text;
  EXPECT_TRUE(first.result.is_null());
  EXPECT_EQ(read(file), "ol\xC3\xA1 mundo longo");
  auto second = call(d, "write_file", {{"filePath", tarvo::testing::str(file)}, {"content", "curto"}});
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(read(file), "curto");
}

TEST(FileCommands, WriteFileReportsTheSystemErrorWhenTheParentIsAFile) {
  TempDir tmp;
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  // The temporary stream is closed at the end of this statement, so the byte is on disk before the
  // command tries to use the file as a folder.
  std::ofstream(tmp.path() / "blocker") << "x";
  auto o =
      call(d, "write_file", {{"filePath", tarvo::testing::str(tmp.path() / "blocker" / "a.txt")}, {"content", "a"}});
  EXPECT_FALSE(o.ok);
  EXPECT_FALSE(o.text.empty());
  EXPECT_EQ(read(tmp.path() / "blocker"), "x");
}

TEST(FileCommands, DeleteAnswersTrueThenFalse) {
  TempDir tmp;
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  fs::path os = tmp.path() / "123 - A";
  fs::create_directories(os / "LAUDO");
  std::ofstream(os / "LAUDO" / "laudo.pdf") << "pdf";
  // Comparing the result also proves success: after an error the result would still be null, which
  // equals neither true nor false. A folder that is already gone is thus an answer of false, not
  // an error.
  EXPECT_EQ(call(d, "delete_os_folder", {{"osPath", tarvo::testing::str(os)}}).result, Json(true));
  EXPECT_FALSE(fs::exists(os));
  EXPECT_EQ(call(d, "delete_os_folder", {{"osPath", tarvo::testing::str(os)}}).result, Json(false));
}

TEST(FileCommands, CheckPathExistsFollowsLinksAndNeverFails) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  TempDir tmp;
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  fs::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");
  // A path with a NUL in it must answer false rather than be refused. In the last case the text
  // before the NUL is the existing temporary folder, so cutting the path at the NUL would wrongly
  // give true.
  struct {
    fs::path path;
    bool exists;
  } cases[] = {{tmp.path(), true},
               {tmp.path() / "nope", false},
               {tmp.path() / "dangling", false},
               {std::string("\0bad", 4), false},
               {tarvo::testing::str(tmp.path()) + std::string("\0/x", 3), false}};
  for (const auto& c : cases) {
    auto o = call(d, "check_path_exists", {{"path", tarvo::testing::str(c.path)}});
    ASSERT_TRUE(o.ok) << c.path;
    EXPECT_EQ(o.result, Json(c.exists)) << c.path;
  }
}

TEST(FileCommands, OpenFolderChecksExistenceThenStartsTheFileManager) {
  TempDir tmp;
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  auto missing = call(d, "open_folder", {{"path", "/nope/really"}});
  EXPECT_EQ(missing.text, "Path does not exist: /nope/really");
  EXPECT_TRUE(platform.opened.empty());

  auto ok = call(d, "open_folder", {{"path", tarvo::testing::str(tmp.path())}});
  EXPECT_TRUE(ok.ok);
  // Stops the test here if nothing was recorded, since the next line reads the first element.
  ASSERT_EQ(platform.opened.size(), 1u);
  EXPECT_EQ(platform.opened[0], "folder:" + tarvo::testing::str(tmp.path()));

  // From here on the fake reports this failure, and the command has to put its own prefix before
  // the system's text.
  platform.open_error = "No such file or directory";
  auto failed = call(d, "open_folder", {{"path", tarvo::testing::str(tmp.path())}});
  EXPECT_EQ(failed.text, "Failed to open folder: No such file or directory");
}

TEST(FileCommands, FolderDialogUsesItsTitleAndAnswersNullOnCancel) {
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  auto o = call(d, "open_folder_dialog", Json::object());
  // The fake only stores the callback, so the command has returned while its answer is still
  // outstanding.
  EXPECT_FALSE(o.answered);
  EXPECT_EQ(platform.picker_title, "Selecione a pasta para criar as OS");
  platform.picker_done(std::nullopt);
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(o.result.is_null());
}

TEST(AppCommands, AnswersIdentityAndOpensOnlyAllowedSchemes) {
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  EXPECT_EQ(call(d, "app_version", Json::object()).result, Json("0.1.28"));
  EXPECT_EQ(call(d, "app_identifier", Json::object()).result, Json("com.tarvo.desktop"));
  // The upper-case scheme shows that letter case does not matter in the comparison with the
  // allowed ones.
  for (const char* url :
       {"https://wa.me/5531999999999?text=Ol%C3%A1", "HTTP://example.com", "mailto:a@b.c", "tel:+5531"}) {
    EXPECT_TRUE(call(d, "opener_open_url", {{"url", url}}).ok) << url;
  }
  // One entry for each of the four URLs; the version and identifier calls before them opened
  // nothing.
  EXPECT_EQ(platform.opened.size(), 4u);
}

// A queue whose main-thread posts are held until `drain`, recording each answer by its tag ("tag!"
// for an error), so a case can tell the order in which calls were answered.
struct QueueUnderTest {
  // `deferred` is declared before `queue`, so it exists before the queue receives the callback
  // that fills it and outlives the queue. The callback holds `this`, so the object must stay where
  // it was built.
  explicit QueueUnderTest(tarvo::Dispatcher& d)
      : queue(d, [this](std::function<void()> fn) { deferred.push_back(std::move(fn)); }) {}
  // The reply drops the result and the error text and keeps just the tag, which is enough to
  // compare order and success.
  void push(const std::string& name, Json args, const std::string& tag) {
    queue.push(name, std::move(args),
               tarvo::Reply{[this, tag](const Json&) { answers.push_back(tag); },
                            [this, tag](const std::string&) { answers.push_back(tag + "!"); }});
  }
  // Each function is moved out and its slot erased before it runs, because it may post more work
  // and so change the vector. The loop goes on until such later posts have run too.
  void drain() {
    while (!deferred.empty()) {
      auto fn = std::move(deferred.front());
      deferred.erase(deferred.begin());
      fn();
    }
  }
  std::vector<std::function<void()>> deferred;
  tarvo::InvocationQueue queue;
  std::vector<std::string> answers;
};

TEST(InvocationQueue, ServesInArrivalOrderWhileThePickerHoldsTheQueue) {
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  QueueUnderTest t(d);
  auto& q = t.queue;
  auto& answers = t.answers;
  auto push = [&](const std::string& name, Json args, const std::string& tag) { t.push(name, std::move(args), tag); };
  auto drain = [&] { t.drain(); };
  push("open_folder_dialog", Json::object(), "picker");
  push("check_path_exists", {{"path", "/"}}, "exists");
  // An unknown name takes its turn like the others: its error may not come ahead of the calls that
  // arrived before it.
  push("nope", Json::object(), "unknown");
  drain();
  EXPECT_TRUE(answers.empty()) << "nothing may overtake the picker";
  // The two waiting calls; the picker has already started and is not counted as pending.
  EXPECT_EQ(q.pending(), 2u);
  platform.picker_done(std::string("/home/ana/OS"));
  // Needed a second time, since what the picker's answer sets going may again be posted and would
  // otherwise stay in `deferred`.
  drain();
  EXPECT_EQ(answers, (std::vector<std::string>{"picker", "exists", "unknown!"}));
  EXPECT_FALSE(q.busy());
}

TEST(InvocationQueue, AnOperationThatAnswersFromAnotherThreadHoldsNothingBack) {
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  tarvo::Reply held;
  tarvo::Command slow;
  // Tells the queue not to wait for this command's answer before it serves the next call.
  slow.concurrent = true;
  // Keeps the reply and returns without answering, which lets the test choose the moment at which
  // the operation ends.
  slow.run = [&](const Json&, tarvo::Platform&, tarvo::Reply r) { held = std::move(r); };
  d.add("slow_download", std::move(slow));
  QueueUnderTest t(d);
  auto& q = t.queue;
  auto& answers = t.answers;
  auto push = [&](const std::string& name, Json args, const std::string& tag) { t.push(name, std::move(args), tag); };
  auto drain = [&] { t.drain(); };
  push("slow_download", Json::object(), "download");
  push("check_path_exists", {{"path", "/"}}, "exists");
  push("open_folder_dialog", Json::object(), "picker");
  push("check_path_exists", {{"path", "/"}}, "after-picker");
  drain();
  EXPECT_EQ(answers, (std::vector<std::string>{"exists"})) << "the download does not hold the queue";
  // The answer shows up without a `drain` in between, so the reply reaches the caller directly and
  // not through a held post.
  held.ok(nullptr);
  EXPECT_EQ(answers, (std::vector<std::string>{"exists", "download"}));
  EXPECT_EQ(q.pending(), 1u) << "the picker still holds what came after it";
  // A cancelled picker is still a successful answer, hence the tag "picker" without "!", and it
  // frees the queue for the last call.
  platform.picker_done(std::nullopt);
  drain();
  EXPECT_EQ(answers, (std::vector<std::string>{"exists", "download", "picker", "after-picker"}));
}

TEST(Dispatcher, RefusesAnIntegerArgumentOfAnotherType) {
  tarvo::testing::FakePlatform platform;
  tarvo::Dispatcher d(platform);
  bool ran = false;
  d.add("takes_rid", tarvo::sync_command({{"rid", tarvo::ArgKind::Integer}}, [&](const Json&, tarvo::Platform&) {
          ran = true;
          return Json(nullptr);
        }));
  // Missing, text, fraction and null all give the same message; "3" is not converted and 1.5 is
  // not rounded.
  for (const Json& args : {Json::object(), Json{{"rid", "3"}}, Json{{"rid", 1.5}}, Json{{"rid", nullptr}}}) {
    auto o = call(d, "takes_rid", args);
    EXPECT_FALSE(o.ok) << args.dump();
    EXPECT_NE(o.text.find("rid must be an integer"), std::string::npos) << o.text;
  }
  // Has to come before the valid call below, which sets the flag.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(call(d, "takes_rid", {{"rid", 3}}).ok);
}

}  // namespace
