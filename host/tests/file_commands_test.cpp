// The thin file commands where a user's file is at stake: write_file, open_folder and
// delete_os_folder.
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "folder_test_util.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::put_file;
using testing::read_all;
using testing::str;
using testing::TempDir;
using testing::tree;

Json write_args(const fs::path& file, const std::string& content) {
  return {{"filePath", str(file)}, {"content", content}};
}

TEST(WriteFile, AWriteThatFailsHalfwayKeepsTheEarlierFileWhole) {
  TARVO_POSIX_ONLY("file size limits are set through POSIX calls");
#ifndef _WIN32
  TempDir tmp;
  testing::FakePlatform platform;
  Dispatcher d(platform);
  const fs::path file = tmp / "812.txt";
  put_file(file, "conteúdo anterior");

  // No file may grow past 4 KiB meanwhile: the write stops halfway, as on a full disk.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small{4096, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto o = call(d, "write_file", write_args(file, std::string(64 * 1024, 'x')));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(o.ok);
  EXPECT_FALSE(o.text.empty());
  // The earlier content is whole and nothing half-written is left beside it.
  EXPECT_EQ(tree(tmp.path()), (std::map<std::string, std::string>{{"812.txt", "f:conteúdo anterior"}}));
#endif
}

TEST(WriteFile, ReplacesTheWholeFileKeepingItsModeAndNeverWritesThroughALink) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  TempDir tmp;
  testing::FakePlatform platform;
  Dispatcher d(platform);
  const fs::path os = tmp / "OS";
  put_file(os / "812.txt", "uma cópia bem mais longa que a nova");
  fs::permissions(os / "812.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  put_file(tmp / "fora" / "notas.txt", "do usuário");
  fs::create_symlink(tmp / "fora" / "notas.txt", os / "977.txt");

  ASSERT_TRUE(call(d, "write_file", write_args(os / "812.txt", "nova")).ok);
  ASSERT_TRUE(call(d, "write_file", write_args(os / "977.txt", "cópia")).ok);

  EXPECT_EQ(fs::status(os / "812.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The link itself gave way to the file; what it pointed to is as the user left it.
  EXPECT_EQ(tree(tmp.path()), (std::map<std::string, std::string>{{"OS", "d"},
                                                                  {"OS/812.txt", "f:nova"},
                                                                  {"OS/977.txt", "f:cópia"},
                                                                  {"fora", "d"},
                                                                  {"fora/notas.txt", "f:do usuário"}}));
}

TEST(WriteFile, RefusesAFolderAtThePathAndOversizedContentTouchingNothing) {
  TempDir tmp;
  testing::FakePlatform platform;
  Dispatcher d(platform);
  put_file(tmp / "812" / "LAUDO" / "laudo.pdf", "pdf");
  put_file(tmp / "812" / "812.txt", "anterior");
  const std::pair<fs::path, std::size_t> cases[] = {
      {tmp / "812", 4},                                 // a folder, not a file
      {tmp / "812" / "LAUDO" / "", 4},                  // a path naming a folder by its separator
      {tmp / "812" / "812.txt", 32 * 1024 * 1024 + 1},  // no copy of an imported text is this large
#ifdef _WIN32
      {tmp / "812" / "812.txt.", 4},  // Windows would drop the dot and write over 812.txt
      {tmp / "812" / "NUL.txt", 4},   // a device: the write would go nowhere and "succeed"
#endif
  };
  for (const auto& [path, size] : cases) {
    auto o = call(d, "write_file", write_args(path, std::string(size, 'x')));
    EXPECT_FALSE(o.ok) << path;
    EXPECT_FALSE(o.text.empty()) << path;
  }
  // Compared whole but never printed: a failure must not dump 32 MiB into the log.
  const auto after = tree(tmp.path());
  EXPECT_TRUE(after ==
              (std::map<std::string, std::string>{
                  {"812", "d"}, {"812/812.txt", "f:anterior"}, {"812/LAUDO", "d"}, {"812/LAUDO/laudo.pdf", "f:pdf"}}))
      << after.size() << " items, 812.txt of " << after.at("812/812.txt").size() << " bytes";
}

TEST(OpenFolder, AFileIsNeverHandedToTheFileManager) {
  TempDir tmp;
  testing::FakePlatform platform;
  Dispatcher d(platform);
  put_file(tmp / "instalar.sh", "#!/bin/sh\n");
  auto o = call(d, "open_folder", {{"path", str(tmp / "instalar.sh")}});
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.text.rfind("Failed to open folder: ", 0), 0u) << o.text;
  EXPECT_TRUE(platform.opened.empty());
}

// Sets an environment variable for one test and puts the earlier value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value.c_str());
  }
  ~ScopedEnv() { old_ ? set(old_->c_str()) : unset(); }

 private:
#ifdef _WIN32
  void set(const char* value) { _putenv_s(name_, value); }
  void unset() { _putenv_s(name_, ""); }
#else
  void set(const char* value) { setenv(name_, value, 1); }
  void unset() { unsetenv(name_); }
#endif
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DeleteOsFolder, RefusesTheHomeFolderAndEveryFolderAboveIt) {
  TempDir tmp;
  testing::FakePlatform platform;
  Dispatcher d(platform);
  const fs::path home = tmp / "casa" / "ana";
  put_file(home / "documentos" / "contrato.pdf", "pdf");
  put_file(tmp / "OS" / "812" / "LAUDO" / "laudo.pdf", "laudo");
#ifdef _WIN32
  ScopedEnv env("USERPROFILE", str(home));
#else
  ScopedEnv env("HOME", str(home));
#endif
  for (const fs::path& wide : {home, tmp / "casa", tmp.path(), home / ".." / ".." / "casa" / "."}) {
    auto o = call(d, "delete_os_folder", {{"osPath", str(wide)}});
    EXPECT_FALSE(o.ok) << wide;
    EXPECT_NE(o.text.find("refusing to delete " + str(wide)), std::string::npos) << o.text;
  }
  EXPECT_EQ(read_all(home / "documentos" / "contrato.pdf"), "pdf");

  // A service-order folder beside it goes as before.
  EXPECT_EQ(call(d, "delete_os_folder", {{"osPath", str(tmp / "OS" / "812")}}).result, Json(true));
  EXPECT_FALSE(fs::exists(tmp / "OS" / "812"));
}

}  // namespace
}  // namespace tarvo
