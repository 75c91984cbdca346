// The file-system layer under the portable core, on whichever system the tests run: names with
// accents reach the disk unchanged, the exclusive create and the no-replace rename never
// overwrite, and the names Windows refuses are known everywhere.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "commands/folder_scan.hpp"
#include "commands/folder_tree.hpp"
#include "folder_test_util.hpp"
#include "platform/files.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::put_file;
using testing::read_all;
using testing::str;
using testing::TempDir;
using testing::u8;

std::set<std::string> listing_of(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  auto listing = platform::open_listing(folder, ec);
  EXPECT_TRUE(listing) << ec.message();
  if (!listing) return names;
  platform::DirEntry e;
  while (listing->next(e, ec)) {
    const char* kind = e.type == platform::EntryType::Directory ? "d:"
                       : e.type == platform::EntryType::File    ? "f:"
                                                                : "o:";
    names.insert(kind + e.name);
  }
  EXPECT_FALSE(ec) << ec.message();
  return names;
}

TEST(PlatformFiles, NamesWithAccentsReachTheDiskAndComeBackByteExact) {
  TempDir tmp;
  const std::string base = str(tmp.path());
  const fs::path folder = u8(base + "/São José/Avaliação");
  fs::create_directories(folder);
  put_file(folder / u8("Laudo técnico ção.txt"), "conteúdo");

  EXPECT_EQ(listing_of(u8(base + "/São José")), (std::set<std::string>{"d:Avaliação"}));
  EXPECT_EQ(listing_of(folder), (std::set<std::string>{"f:Laudo técnico ção.txt"}));
  EXPECT_EQ(read_all(folder / u8("Laudo técnico ção.txt")), "conteúdo");
  // Text → path → text gives the same text, with this system's separators.
  std::string back = str(folder);
  std::string expected = base + "/São José/Avaliação";
#ifdef _WIN32
  std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
  EXPECT_EQ(back, expected);
}

TEST(PlatformFiles, ExclusiveCreateNeverOverwritesAndRenameNeverReplaces) {
  TempDir tmp;
  put_file(tmp / "taken.txt", "original");
  std::error_code ec;
  platform::File f = platform::File::create_exclusive(tmp / "taken.txt", ec);
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(read_all(tmp / "taken.txt"), "original");

  platform::File fresh = platform::File::create_exclusive(tmp / "novo.txt", ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fresh.write_all("abc", 3));
  EXPECT_FALSE(fresh.sync());
  EXPECT_FALSE(fresh.close());
  EXPECT_EQ(read_all(tmp / "novo.txt"), "abc");

  EXPECT_EQ(platform::rename_no_replace(tmp / "novo.txt", tmp / "taken.txt"), std::errc::file_exists);
  EXPECT_EQ(read_all(tmp / "taken.txt"), "original");
  EXPECT_EQ(read_all(tmp / "novo.txt"), "abc");
  EXPECT_FALSE(platform::rename_no_replace(tmp / "novo.txt", tmp / "movido.txt"));
  EXPECT_EQ(read_all(tmp / "movido.txt"), "abc");
  EXPECT_FALSE(fs::exists(tmp / "novo.txt"));
  EXPECT_EQ(platform::rename_no_replace(tmp / "nada.txt", tmp / "x.txt"), std::errc::no_such_file_or_directory);
}

TEST(PlatformFiles, ReadOnlyFilesAreRemovedAndOnlyEmptyFoldersAre) {
  TempDir tmp;
  put_file(tmp / "somente-leitura.txt", "r");
  fs::permissions(tmp / "somente-leitura.txt", fs::perms::owner_read);
  EXPECT_FALSE(platform::remove_file(tmp / "somente-leitura.txt"));
  EXPECT_FALSE(fs::exists(tmp / "somente-leitura.txt"));

  put_file(tmp / "cheia" / "a.txt", "a");
  EXPECT_TRUE(platform::remove_empty_dir(tmp / "cheia"));
  EXPECT_TRUE(fs::exists(tmp / "cheia" / "a.txt"));
  fs::create_directories(tmp / "vazia");
  EXPECT_FALSE(platform::remove_empty_dir(tmp / "vazia"));
  EXPECT_FALSE(fs::exists(tmp / "vazia"));
}

TEST(PlatformFiles, WindowsRefusesDeviceNamesTrailingDotsAndReservedCharacters) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"CON", true},      {"con", true},        {"Nul.txt", true},   {"COM1", true},
      {"lpt9.doc", true}, {"AUX ", true},       {"812.", true},      {"Rua A ", true},
      {"a:b", true},      {"a<b", true},        {"COM10", false},    {"CONTAGEM", false},
      {"Console", false}, {"8041.2024", false}, {"São José", false}, {"812 - B - Contagem", false},
      {"NULO", false},    {"LPT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!platform::windows_name_refusal(c.name).empty(), c.refused) << c.name;
}

TEST(PlatformFiles, TheFolderTreeRefusesWhatThisSystemWouldRefuse) {
  TempDir tmp;
  const bool windows = !platform::name_refusal("CON").empty();
  for (const char* user : {"CON", "Ana."}) {
    SCOPED_TRACE(user);
    if (windows) {
      EXPECT_THROW(create_os_folder_structure(str(tmp.path()), user, "7", "2025", "05", std::nullopt), CommandFailure);
      EXPECT_TRUE(fs::is_empty(tmp.path()));
    } else {
      EXPECT_NO_THROW(create_os_folder_structure(str(tmp.path()), user, "7", "2025", "05", std::nullopt));
    }
  }
}

TEST(PlatformFiles, MarkersFollowTheLetterCaseRuleOfTheFileSystem) {
  TempDir tmp;
  fs::create_directories(tmp / "Ana" / "2025" / "MAIO" / "5 - X" / "laudo");
  std::ostringstream log;
  auto found = scan_os_folders(str(tmp.path()), "Ana", log);
  // A folder "laudo" is the marker "LAUDO" where the file system ignores letter case (Windows),
  // and not where it does not.
  EXPECT_EQ(found.size(), testing::letter_case_ignored(tmp.path()) ? 1u : 0u) << log.str();
}

}  // namespace
}  // namespace tarvo
