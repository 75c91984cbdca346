/*
 * Builds folder trees on disk in the shape base/user/year/month/OS and checks which order folders
 * the scan returns and what it writes to its log. The Scan fixture holds the paths and the log; a
 * test creates folders with `dir`, calls `scan` and compares the sorted result. Two tests tie the
 * scan to the code that creates the folders, by the cleaning of user names and by the layout
 * itself. The last one goes through the command to check the JSON that callers receive.
 */
#include "commands/folder_scan.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

#include "commands/folder_tree.hpp"
#include "folder_test_util.hpp"
#include "paths.hpp"

namespace tarvo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Order looks at the path alone, which is enough because a path occurs once in a tree, while
// equality compares the identifier too.
struct Found {
  std::string identifier, os_path;
  bool operator<(const Found& o) const { return os_path < o.os_path; }
  bool operator==(const Found& o) const = default;
};

// The order in which a file system lists a folder is not fixed, so results are sorted before they
// are compared.
std::vector<Found> sorted(const std::vector<ScannedOsFolder>& in) {
  std::vector<Found> out;
  for (const auto& f : in) out.push_back({f.identifier, f.os_path});
  std::sort(out.begin(), out.end());
  return out;
}

// Lets GoogleTest print readable values when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Found& f) {
  return o << "{" << f.identifier << ", " << f.os_path << "}";
}

// The separator is a hyphen with a space on both sides: "12-3 - x" gives "12-3", and "a -b" has
// none and stays whole. A name that starts with the separator gives an empty identifier.
TEST(IdentifierFromFolderName, TakesTheTextBeforeTheFirstSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"812 - A - Contagem", "812"},
      {"977", "977"},
      {"12-3 - x", "12-3"},
      {" - x", ""},
      {"a -b", "a -b"},
      {"9 -  - y", "9"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(identifier_from_folder_name(name), id) << name;
}

TEST(Quoted, EscapesLikeAStringLiteral) {
  EXPECT_EQ(quoted(R"(D:\OS)"), R"("D:\\OS")");
  EXPECT_EQ(quoted("a\"b"), R"("a\"b")");
  EXPECT_EQ(quoted("x\ny\t\x01"), R"("x\ny\t\u{1}")");
  EXPECT_EQ(quoted("João"), "\"João\"");
}

class Scan : public ::testing::Test {
 protected:
  TempDir tmp;
  // Members are initialised in the order they are declared, so `tmp` must stay ahead of `base`,
  // and `base` ahead of `user`.
  fs::path base = tmp / "OS";
  fs::path user = base / "Ana";
  std::ostringstream log;

  fs::path dir(const fs::path& p) {
    fs::create_directories(p);
    return p;
  }
  // Reads `base` at the time of the call, so a test may point it elsewhere first; `user` does not
  // follow such a change.
  std::vector<Found> scan(const std::string& user_name = "Ana") {
    return sorted(scan_os_folders(tarvo::testing::str(base), user_name, log));
  }
};

TEST_F(Scan, FindsCurrentAndOlderLayoutsByTheirMarkers) {
  fs::path current = dir(user / "2025" / "MAIO" / "812 - A - Contagem" / "FOTOS VISTORIA");
  fs::path old = dir(user / "2024" / "03" / "977" / "LAUDOS");
  testing::put_file(user / "2024" / "03" / "100 - X" / "DOCUMENTOS", "a file counts as a marker too");
  // Order folders that themselves bear a marker's name, each holding a folder of the same name:
  // the name must not keep them from being candidates.
  for (const char* marker : {"DOCUMENTOS SIOPI", "LAUDO", "FOTOS"}) dir(user / "2023" / "12" / marker / marker);

  std::vector<Found> expected = {
      {"812", tarvo::testing::str(current.parent_path())},
      {"977", tarvo::testing::str(old.parent_path())},
      {"100", tarvo::testing::str(user / "2024" / "03" / "100 - X")},
      {"DOCUMENTOS SIOPI", tarvo::testing::str(user / "2023" / "12" / "DOCUMENTOS SIOPI")},
      {"LAUDO", tarvo::testing::str(user / "2023" / "12" / "LAUDO")},
      {"FOTOS", tarvo::testing::str(user / "2023" / "12" / "FOTOS")},
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scan(), expected);
  // A scan that finds something writes nothing to the log.
  EXPECT_EQ(log.str(), "");
}

TEST_F(Scan, SeesOnlyTheFourthLevelAndSkipsFoldersWithoutMarkers) {
  dir(user / "2025" / "MAIO" / "1 - no marker" / "OUTROS");
  dir(user / "2025" / "MAIO" / "2 - too deep" / "sub" / "LAUDO");  // marker one level deeper
  dir(user / "2025" / "LAUDO");                                    // marker name at the month level
  // Names are exact where the file system tells letter case apart (the other case is a test of
  // its own, MarkersFollowTheLetterCaseRuleOfTheFileSystem).
  if (!testing::letter_case_ignored(tmp.path())) dir(user / "2025" / "MAIO" / "3" / "laudo");
  // Here FOTOS stands at the month level with nothing below it, so there is no candidate to look
  // at.
  dir(user / "LAUDO" / "FOTOS");  // a year folder holding a marker-named month
  testing::put_file(user / "2025" / "MAIO" / "4 - file", "files are not candidates");
  testing::put_file(user / "2025" / "notes.txt", "files are not months");
  EXPECT_EQ(scan(), std::vector<Found>{});
  // An empty result is explained in the log even though no read failed, so a changed layout does
  // not go unnoticed.
  EXPECT_EQ(log.str(), "[scan_os_folders] no OS folders matched under " + tarvo::testing::str(user) +
                           " — the folder structure may have changed (expected base_path/user/year/month/OS)\n");
}

TEST_F(Scan, AnyYearAndMonthFolderNameIsSearched) {
  fs::path a = dir(user / "qualquer" / "coisa" / "5 - A" / "LAUDO").parent_path();
  EXPECT_EQ(scan(), (std::vector<Found>{{"5", tarvo::testing::str(a)}}));
}

// Each of the first three links leads to a folder with a LAUDO marker, so following any one of
// them would add an entry to the list.
TEST_F(Scan, LinksAreNeitherReturnedNorFollowedAtAnyLevel) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  fs::path elsewhere = tmp / "elsewhere";
  fs::path real_os = dir(elsewhere / "2025" / "MAIO" / "9 - real" / "LAUDO").parent_path();
  dir(user / "2025" / "MAIO");
  fs::create_directory_symlink(elsewhere / "2025", user / "2026");                     // year level
  fs::create_directory_symlink(elsewhere / "2025" / "MAIO", user / "2025" / "JUNHO");  // month level
  fs::create_directory_symlink(real_os, user / "2025" / "MAIO" / "10 - link");         // candidate level
  fs::create_symlink(tmp / "nowhere", user / "2025" / "MAIO" / "11 - dangling");
  EXPECT_EQ(scan(), std::vector<Found>{});
}

// Left as it is, "Ana/B" would name two nested folders; cleaned it is the single folder "Ana-B".
TEST_F(Scan, AUserNameIsCleanedLikeTheFolderTreeCleansIt) {
  fs::path os = dir(base / "Ana-B" / "2025" / "01" / "5 - X" / "LAUDO").parent_path();
  EXPECT_EQ(scan("Ana/B"), (std::vector<Found>{{"5", tarvo::testing::str(os)}}));
}

// Guards the agreement between the two sides: a change to the created subfolders or to name
// cleaning that the scan does not share fails here.
TEST_F(Scan, FindsWhatTheFolderTreeCreates) {
  FolderStructure s = create_os_folder_structure(tarvo::testing::str(base), "Ana Lúcia", "812", "2025", "03",
                                                 FolderData{"A", "Contagem", "", ""});
  EXPECT_EQ(scan("Ana Lúcia"), (std::vector<Found>{{"812", s.os_path}}));
}

TEST_F(Scan, MissingUserFolderGivesAnEmptyListAndSaysWhy) {
  base = tmp / R"(O\S"x)";  // shows the quoting of the diagnostic
  EXPECT_EQ(scan(R"(Ana\Z)"), std::vector<Found>{});
  // The message gives the searched path plainly and then the inputs in quoted form, so the
  // backslash in `Ana\Z` is doubled there while the cleaned name has a hyphen.
  fs::path user_path = base / "Ana-Z";
  EXPECT_EQ(log.str(), "[scan_os_folders] user path does not exist: " + tarvo::testing::str(user_path) +
                           " (base_path=" + tarvo::quoted(tarvo::testing::str(base)) +
                           R"(, user_name="Ana\\Z", clean_user_name="Ana-Z") — returning empty list)" + "\n");
}

TEST_F(Scan, UnreadableUserFolderIsReportedAndGivesAnEmptyList) {
  TARVO_POSIX_ONLY("takes the right to read away with a POSIX mode");
  // The path exists, so the scan gets past its check for a missing folder and fails when it tries
  // to list it. That failure is logged, and the message about no matches still follows.
  testing::put_file(user, "a file where the user folder should be");
  EXPECT_EQ(scan(), std::vector<Found>{});
  std::string text = log.str();
  EXPECT_EQ(text.rfind("[scan_os_folders] failed to read directory " + tarvo::testing::str(user) + ": ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n[scan_os_folders] no OS folders matched under " + tarvo::testing::str(user)),
            std::string::npos)
      << text;
}

// The two trees are bait: ".." would lead to order 7 beside the base, while "." or an empty name
// would lead to order 8 directly in it. The last name is ".." followed by a NUL.
TEST_F(Scan, AUserNameThatIsNotOneFolderSearchesNothing) {
  dir(tmp / "2025" / "MAIO" / "7" / "LAUDO");  // would be found if ".." reached the parent of the base
  dir(base / "2025" / "MAIO" / "8" / "LAUDO");
  for (const std::string& name : std::vector<std::string>{"..", ".", "", std::string("..\0", 3)}) {
    // Emptied for each name, because the check below looks at the very start of the log.
    log.str("");
    EXPECT_EQ(scan(name), std::vector<Found>{}) << name;
    EXPECT_EQ(log.str().rfind("[scan_os_folders] invalid user name ", 0), 0u) << log.str();
  }
}

TEST_F(Scan, BridgeAnswersAListOfIdentifierAndPath) {
  fs::path os = dir(user / "2025" / "MAIO" / "812 - A" / "FOTOS VISTORIA").parent_path();
  auto out =
      testing::invoke_folder_command("scan_os_folders", {{"basePath", tarvo::testing::str(base)}, {"userName", "Ana"}});
  ASSERT_TRUE(out.ok) << out.text;
  // The path goes through the JSON library's own escaping, so the expected text also holds where
  // paths contain backslashes.
  EXPECT_EQ(out.result,
            Json::parse(R"([{"identifier":"812","os_path":)" + Json(tarvo::testing::str(os)).dump() + "}]"));

#ifndef _WIN32  // Windows names are UTF-16: none on disk can be invalid UTF-8 there.
  dir(user / "2025" / "MAIO" / "9\xff - B" / "LAUDO");  // not valid UTF-8 on disk
  out =
      testing::invoke_folder_command("scan_os_folders", {{"basePath", tarvo::testing::str(base)}, {"userName", "Ana"}});
  ASSERT_TRUE(out.ok) << out.text;
  // Serialising throws on invalid UTF-8, so the bad byte must have been replaced before the answer
  // is built.
  EXPECT_NO_THROW((void)out.result.dump());
  EXPECT_EQ(out.result.size(), 2u);
  bool replaced = false;
  // Looks through all entries, since their order is not fixed; the byte \xff has become U+FFFD.
  for (const Json& f : out.result) replaced |= f["identifier"] == "9\uFFFD";
  EXPECT_TRUE(replaced) << out.result;
#endif

  // A base folder that does not exist is a success with an empty array, not an error.
  out = testing::invoke_folder_command("scan_os_folders",
                                       {{"basePath", tarvo::testing::str(tmp / "none")}, {"userName", "Ana"}});
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.result, Json::array());
}

}  // namespace
}  // namespace tarvo
