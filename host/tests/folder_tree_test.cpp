#include "commands/folder_tree.hpp"

#include <gtest/gtest.h>

#include "folder_test_util.hpp"
#include "paths.hpp"
#include "platform/files.hpp"

namespace tarvo {
namespace {

using testing::TempDir;
using testing::tree;
namespace fs = std::filesystem;

// Takes a whole string, so that a character of several bytes such as "ç" can be repeated too,
// which std::string(n, c) cannot do. An n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct TextCase {
  std::string in;
  std::string out;
};

// The limit counts characters: 60 "ç" are 120 bytes, and the 50 that are kept are 100. In the
// emoji row 49 letters plus the emoji make exactly 50 characters in 53 bytes, so "bc" is dropped
// and the emoji stays whole. Cleaning swaps one character for one hyphen, so 55 slashes are cut to
// 50 hyphens just as letters would be.
TEST(CleanName, ReplacesEachInvalidCharacterAndKeepsFiftyCharacters) {
  const TextCase cases[] = {
      {"Ana/B", "Ana-B"},
      {"a/b\\c?d%e*f:g|h\"i<j>k", "a-b-c-d-e-f-g-h-i-j-k"},
      {"//", "--"},                            // one hyphen per character
      {"João  da Silva ", "João  da Silva "},  // accents and spaces stay, nothing trimmed
      {"  x  ", "  x  "},
      {"", ""},
      {repeat("a", 60), repeat("a", 50)},
      {repeat("ç", 60), repeat("ç", 50)},                // characters, not bytes
      {repeat("a", 49) + "😀bc", repeat("a", 49) + "😀"},  // never cut inside a character
      {repeat("/", 55), repeat("-", 50)},
      {"Av. 1/2", "Av. 1-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_name(c.in), c.out) << "input: " << c.in;
}

// A byte that can start no character (FF) and a three-byte character that breaks off after two
// bytes (E2 82) each give a single U+FFFD, so the five bytes here become eight. The literals are
// split because a hex escape swallows all hex digits that follow it: "\xffb" would be one escape,
// not FF and a "b".
TEST(CleanName, TurnsInvalidUtf8IntoReplacementCharacters) {
  std::string cleaned = clean_name(
      "a\xff"
      "b\xe2\x82");
  EXPECT_EQ(cleaned,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

// The white space is Unicode's, not only ASCII: the no-break space is two bytes in UTF-8, so a
// trim that looks at single bytes would miss it. The double space inside "Rua  B" must survive.
TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const TextCase cases[] = {
      {"  Rua B  ", "Rua B"},
      {"\t\n Rua  B \r", "Rua  B"},
      {"\u00A0Centro\u3000", "Centro"},  // no-break space, ideographic space
      {"\u2003\u2028x\u205F", "x"},
      {"   ", ""},
      {"", ""},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << "input: " << c.in;
}

// Only the exact two-digit texts "01" to "12" are months. "1", " 3" and "003" are not read as
// numbers but pass through as names, with invalid characters replaced ("1/2" becomes "1-2"). An
// empty month stays empty here; it is the creation of the tree that refuses it.
TEST(MonthFolderName, NamesTheTwelveMonthsAndCleansAnythingElse) {
  const TextCase cases[] = {
      {"01", "JANEIRO"},  {"02", "FEVEREIRO"}, {"03", "MARCO"},  {"04", "ABRIL"},    {"05", "MAIO"},
      {"06", "JUNHO"},    {"07", "JULHO"},     {"08", "AGOSTO"}, {"09", "SETEMBRO"}, {"10", "OUTUBRO"},
      {"11", "NOVEMBRO"}, {"12", "DEZEMBRO"},  {"1", "1"},       {"13", "13"},       {"00", "00"},
      {"Jan", "Jan"},     {" 3", " 3"},        {"1/2", "1-2"},   {"", ""},           {"003", "003"},
  };
  for (const auto& c : cases) EXPECT_EQ(month_folder_name(c.in), c.out) << "month: " << c.in;
}

// The parts come in the order identifier, typology code, city, neighborhood, street, and an empty
// one takes its " - " with it. The 50-character limit holds for each part, not for the joined
// name: "1", "B" and 60 times "c" give a name of 58 characters.
TEST(OsFolderName, JoinsTrimmedCleanedNonEmptyPartsWithTheIdentifierFirst) {
  struct Case {
    std::string identifier;
    std::optional<FolderData> data;
    std::string name;
  };
  const Case cases[] = {
      {"977", FolderData{"A", "Belo Horizonte", "", "Rua X, 10"}, "977 - A - Belo Horizonte - Rua X, 10"},
      {"812", FolderData{"", "Contagem", "", ""}, "812 - Contagem"},
      {"1", FolderData{"B", repeat("c", 60), "", ""}, "1 - B - " + repeat("c", 50)},
      {"1", FolderData{"", "", "", "  Rua B  "}, "1 - Rua B"},
      {"1", FolderData{"", "", "", "Av. 1/2"}, "1 - Av. 1-2"},
      {"1", FolderData{"", "", "Vila?Nova%", ""}, "1 - Vila-Nova-"},
      {" 5 ", FolderData{"", "\u00A0Betim\u00A0", "", ""}, "5 - Betim"},  // with data, every part trimmed
      {" 5", std::nullopt, " 5"},                                         // without data, no trimming
      {"12/3", std::nullopt, "12-3"},
      {"", FolderData{"", "", "", ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(os_folder_name(c.identifier, c.data), c.name) << "identifier: " << c.identifier;
}

// base is built from tmp, so tmp has to be declared first. The folder base itself is not created
// here: a test can therefore prove that a refused call made nothing by checking that base still
// does not exist.
class FolderTree : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path base = tmp / "OS";

  // With the defaults the service order folder is base/<user>/2025/MAIO/<identifier>, which is the
  // path many tests below spell out. The last parameter replaces the function that makes folders,
  // so a test can let a chosen one fail.
  FolderStructure create(const std::string& user, const std::string& identifier,
                         const std::optional<FolderData>& data = std::nullopt, const std::string& year = "2025",
                         const std::string& month = "05", const MakeDirs& mkdirs = make_dirs) {
    return create_os_folder_structure(tarvo::testing::str(base), user, identifier, year, month, data, mkdirs);
  }
};

// The deepest folders only. "DOCUMENTOS SIOPI" and "LAUDO" show up just as parents, so a test that
// compares the whole tree must add them itself.
const char* const kLeaves[] = {"DOCUMENTOS SIOPI/PLS", "DOCUMENTOS SIOPI/ULTIMA RAE", "DOCUMENTOS SIOPI/OUTROS",
                               "FOTOS VISTORIA",       "LAUDO/MODELO DE REGRESSÃO",   "LAUDO/RAE",
                               "LAUDO/LAUDO"};

TEST_F(FolderTree, CreatesTheWholeTreeAndReturnsItsPaths) {
  FolderStructure s = create("João/Silva", "812", FolderData{"B", "Contagem", "Centro", "Rua A"}, "2025", "03");

  fs::path os = base / tarvo::testing::u8("João-Silva") / "2025" / "MARCO" / "812 - B - Contagem - Centro - Rua A";
  EXPECT_EQ(s.base_path, tarvo::testing::str(base));
  EXPECT_EQ(s.os_path, tarvo::testing::str(os));
  EXPECT_EQ(s.documentos_siopi_path, tarvo::testing::str(os / "DOCUMENTOS SIOPI"));
  EXPECT_EQ(s.fotos_vistoria_path, tarvo::testing::str(os / "FOTOS VISTORIA"));
  EXPECT_EQ(s.laudo_path, tarvo::testing::str(os / "LAUDO"));

  // Exactly the tree, nothing more.
  std::map<std::string, std::string> expected;
  // tree() lists folders as items of their own, so each level needs an entry: three above the
  // service order, the service order folder with its two parent folders (the "" stands for the
  // folder itself), and the seven leaves, 13 in all.
  for (const char* level : {"João-Silva", "João-Silva/2025", "João-Silva/2025/MARCO"}) expected[level] = "d";
  std::string osrel = "João-Silva/2025/MARCO/812 - B - Contagem - Centro - Rua A";
  for (const char* dir : {"", "/DOCUMENTOS SIOPI", "/LAUDO"}) expected[osrel + dir] = "d";
  for (const char* leaf : kLeaves) expected[osrel + "/" + leaf] = "d";
  EXPECT_EQ(tree(base), expected);
}

TEST_F(FolderTree, ResultIsSerialisedWithTheRecordsFieldNames) {
  Json j = to_json(create("Ana", "7"));
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j.size(), 5u);
  // Together with the size check this pins the field names exactly: an added field changes the
  // size and a renamed one is not found. contains() is asked first because operator[] would insert
  // a missing key.
  for (const char* key : {"base_path", "os_path", "documentos_siopi_path", "fotos_vistoria_path", "laudo_path"})
    EXPECT_TRUE(j.contains(key) && j[key].is_string()) << key;
}

// Removing one subfolder between the calls tells "already there, so stop" from "fill in what is
// missing". The second record still names the removed folder, so a returned path is no proof that
// the folder exists.
TEST_F(FolderTree, SecondCallTouchesNothingAndMissingSubfoldersAreNotAdded) {
  FolderStructure first = create("Ana", "7");
  fs::path fotos = first.fotos_vistoria_path;
  fs::remove(fotos);
  auto before = tree(base);

  FolderStructure second = create("Ana", "7");

  EXPECT_EQ(second.os_path, first.os_path);
  EXPECT_EQ(second.documentos_siopi_path, first.documentos_siopi_path);
  EXPECT_EQ(second.fotos_vistoria_path, first.fotos_vistoria_path);
  EXPECT_EQ(second.laudo_path, first.laudo_path);
  EXPECT_FALSE(fs::exists(fotos));
  EXPECT_EQ(tree(base), before);
}

// A file under the service order's name counts as already there, just as a folder does: the call
// succeeds and the record's os_path then names a file.
TEST_F(FolderTree, AFileAtTheServiceOrderPathIsLeftAloneAndTheRecordReturned) {
  fs::path os = base / "Ana" / "2025" / "MAIO" / "7";
  testing::put_file(os, "not a folder");
  FolderStructure s = create("Ana", "7");
  EXPECT_EQ(s.os_path, tarvo::testing::str(os));
  EXPECT_TRUE(fs::is_regular_file(os));
  EXPECT_EQ(testing::read_all(os), "not a folder");
}

// The extra separator must not turn up inside os_path, while base_path keeps it.
TEST_F(FolderTree, TrailingSeparatorOnTheBaseGivesTheSamePaths) {
  FolderStructure plain = create("Ana", "7");
  FolderStructure trailing =
      create_os_folder_structure(tarvo::testing::str(base) + "/", "Ana", "7", "2025", "05", std::nullopt);
  EXPECT_EQ(trailing.os_path, plain.os_path);
  // As given, in this system's separators.
  EXPECT_EQ(trailing.base_path, tarvo::testing::str(tarvo::testing::u8(tarvo::testing::str(base) + "/")));
}

// Nothing is rolled back. The folders are made in a fixed order: the five before LAUDO/RAE remain,
// and LAUDO/LAUDO, which comes after it, is not tried.
TEST_F(FolderTree, FirstFailingCreationEndsTheCommandAndEarlierFoldersStay) {
  // Fails for LAUDO/RAE alone and passes the other paths to the real make_dirs, so that the
  // earlier folders do exist on disk when they are checked.
  MakeDirs fail_on_rae = [](const fs::path& p) {
    if (p.filename() == "RAE" && p.parent_path().filename() == "LAUDO")
      return std::make_error_code(std::errc::permission_denied);
    return make_dirs(p);
  };
  try {
    create("Ana", "7", std::nullopt, "2025", "05", fail_on_rae);
    FAIL() << "expected a failure";
  } catch (const CommandFailure& e) {
    // Equality, not a search: the message is the system's text alone, with no path or prefix
    // added.
    EXPECT_EQ(std::string(e.what()), system_error_text(std::make_error_code(std::errc::permission_denied)));
  }
  fs::path os = base / "Ana" / "2025" / "MAIO" / "7";
  for (const char* made : {"DOCUMENTOS SIOPI/PLS", "DOCUMENTOS SIOPI/ULTIMA RAE", "DOCUMENTOS SIOPI/OUTROS",
                           "FOTOS VISTORIA", "LAUDO/MODELO DE REGRESSÃO"})
    EXPECT_TRUE(fs::is_directory(os / tarvo::testing::u8(made))) << made;
  EXPECT_FALSE(fs::exists(os / "LAUDO" / "RAE"));
  EXPECT_FALSE(fs::exists(os / "LAUDO" / "LAUDO"));
}

// Here the failure is a real one: no folder can be made below a file. The wording and the number
// depend on the system, so only the "(os error " part is looked for.
TEST_F(FolderTree, AFileInTheWayFailsWithTheSystemsText) {
  testing::put_file(base / "Ana", "a file where the user folder goes");
  try {
    create("Ana", "7");
    FAIL() << "expected a failure";
  } catch (const CommandFailure& e) {
    EXPECT_NE(std::string(e.what()).find("(os error "), std::string::npos) << e.what();
  }
  EXPECT_EQ(testing::read_all(base / "Ana"), "a file where the user folder goes");
}

TEST_F(FolderTree, NamesThatWouldLeaveTheirLevelAreRefusedAndNothingIsCreated) {
  struct Case {
    std::string user, identifier, year, month;
    std::optional<FolderData> data;
  };
  // Each row spoils one level of the path. The names with a zero byte carry an explicit length,
  // since a std::string built from the bare literal would end at that byte and the row would test
  // something else.
  const Case cases[] = {
      {"..", "7", "2025", "05", std::nullopt},
      {".", "7", "2025", "05", std::nullopt},
      {"", "7", "2025", "05", std::nullopt},
      {"Ana", "..", "2025", "05", std::nullopt},
      {"Ana", "", "2025", "05", std::nullopt},
      {"Ana", "  ", "2025", "05", FolderData{"", "", "", " "}},  // every part empty once trimmed
      {"Ana", "7", "..", "05", std::nullopt},
      {"Ana", "7", "", "05", std::nullopt},
      {"Ana", "7", "2025", "..", std::nullopt},
      {"Ana", "7", "2025", "", std::nullopt},
      {std::string("..\0x", 4), "7", "2025", "05", std::nullopt},  // would be cut to ".." by the system
      {"Ana", "7", "2025", "05", FolderData{"", std::string("a\0b", 3), "", ""}},
  };
  // With base in place beforehand, the check after the loop can expect exactly one item below tmp.
  // It lists tmp and not base because a user named ".." would put its folders beside base, where a
  // listing of base would not show them.
  fs::create_directories(base);
  for (const auto& c : cases) {
    EXPECT_THROW(create(c.user, c.identifier, c.data, c.year, c.month), CommandFailure)
        << "user " << c.user << " identifier " << c.identifier << " year " << c.year << " month " << c.month;
  }
  EXPECT_TRUE(tree(tmp.path()) == (std::map<std::string, std::string>{{"OS", "d"}}));
  // create() passes the fixture's base each time, so an empty base path needs a direct call.
  EXPECT_THROW(create_os_folder_structure("", "Ana", "7", "2025", "05", std::nullopt), CommandFailure);
}

// The slash is replaced before the name is used as a level: "../etc" becomes the single name
// "..-etc" and no longer leads upwards. Three dots, unlike one or two, have no special meaning on
// POSIX systems.
TEST_F(FolderTree, DotsInsideANameAreJustCharacters) {
  // Asks the platform's own rule, where an empty answer means the name is accepted, so the
  // expected result follows that rule.
  if (!platform::name_refusal("...").empty()) {
    // Windows drops trailing dots silently: such a name is refused instead (see the platform tests).
    EXPECT_THROW(create("../etc", "..."), CommandFailure);
    return;
  }
  FolderStructure s = create("../etc", "...");
  EXPECT_EQ(s.os_path, tarvo::testing::str(base / "..-etc" / "2025" / "MAIO" / "..."));
  EXPECT_TRUE(fs::is_directory(base / "..-etc" / "2025" / "MAIO" / "..." / "LAUDO" / "RAE"));
}

// The stray byte FF in the identifier comes back as the three bytes of U+FFFD. Without that the
// record could not be written as JSON, which has to be valid UTF-8.
TEST_F(FolderTree, ResultPathsAreValidUtf8) {
  FolderStructure s = create("Ana", "7\xff");
  EXPECT_NO_THROW((void)to_json(s).dump());
  EXPECT_EQ(tarvo::testing::str(tarvo::testing::u8(s.os_path).filename()), "7\xEF\xBF\xBD");
}

// Once folderData is given, a field left out and a field of the wrong type are both refused, and
// the message names the field by its dotted path. An empty string, as for the neighborhood here,
// is a legal value and not a missing one.
TEST_F(FolderTree, BridgeRefusesIncompleteFolderDataBeforeCreatingAnything) {
  Json args = {{"basePath", tarvo::testing::str(base)},
               {"userName", "Ana"},
               {"identifierNumber", "7"},
               {"year", "2025"},
               {"month", "05"},
               {"folderData", {{"typology_code", "A"}, {"city", "X"}, {"neighborhood", ""}}}};
  auto out = testing::invoke_folder_command("create_os_folder_structure", args);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.text.find("folderData.street"), std::string::npos) << out.text;

  args["folderData"]["street"] = 5;
  out = testing::invoke_folder_command("create_os_folder_structure", args);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.text.find("folderData.street"), std::string::npos) << out.text;

  Json no_base = args;
  no_base.erase("basePath");
  EXPECT_FALSE(testing::invoke_folder_command("create_os_folder_structure", no_base).ok);
  // base was never created by the fixture, so its absence covers all the calls above at once.
  EXPECT_FALSE(fs::exists(base));
}

// A missing folderData and a null one mean the same: the name is the identifier alone. The second
// call uses "8" so that it has to create a folder instead of finding the one for "7"; the third
// keeps "8" but gets a folder of its own, since the data changes the name.
TEST_F(FolderTree, BridgeCreatesWithOrWithoutFolderData) {
  Json args = {{"basePath", tarvo::testing::str(base)},
               {"userName", "Ana"},
               {"identifierNumber", "7"},
               {"year", "2025"},
               {"month", "05"}};
  auto out = testing::invoke_folder_command("create_os_folder_structure", args);  // folderData missing
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.result["os_path"], tarvo::testing::str(base / "Ana" / "2025" / "MAIO" / "7"));

  args["folderData"] = nullptr;
  args["identifierNumber"] = "8";
  out = testing::invoke_folder_command("create_os_folder_structure", args);
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.result["os_path"], tarvo::testing::str(base / "Ana" / "2025" / "MAIO" / "8"));

  args["folderData"] = {{"typology_code", "A"}, {"city", "Betim"}, {"neighborhood", ""}, {"street", ""}};
  out = testing::invoke_folder_command("create_os_folder_structure", args);
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.result["os_path"], tarvo::testing::str(base / "Ana" / "2025" / "MAIO" / "8 - A - Betim"));
  EXPECT_EQ(out.result["base_path"], tarvo::testing::str(base));
}

// The content is split into several literals because "C" and "d" are hex digits and would be taken
// into the escape before them.
TEST_F(FolderTree, MonthFileLandsInTheMonthsFolderAndReplacesAnEarlierOneWhole) {
  // A byte-order mark and accents travel as the bytes given.
  const std::string csv =
      "\xEF\xBB\xBF"
      "C\xC3\xB3"
      "digo;Valor\r\n1;350,00\r\n";
  Json args = {{"basePath", base.string()},
               {"userName", "Ana/B"},
               {"year", "2025"},
               {"month", "03"},
               {"fileName", "faturamento-2025-03.csv"},
               {"content", csv}};
  auto out = testing::invoke_folder_command("write_month_file", args);
  ASSERT_TRUE(out.ok) << out.text;
  const auto target = base / "Ana-B" / "2025" / "MARCO" / "faturamento-2025-03.csv";
  EXPECT_EQ(out.result, target.string());
  EXPECT_EQ(testing::read_all(target), csv);

  // The new content is much shorter than the first, so a write over the old bytes without cutting
  // the file would leave a tail. Listing the whole folder also shows that no helper file stays
  // beside the result.
  args["content"] = "novo";
  ASSERT_TRUE(testing::invoke_folder_command("write_month_file", args).ok);
  EXPECT_EQ(tree(base / "Ana-B" / "2025" / "MARCO"),
            (std::map<std::string, std::string>{{"faturamento-2025-03.csv", "f:novo"}}));
}

// The 12 characters are three groups of four, the last with two "=" as padding: 3 + 3 + 1 = 7
// bytes. The expected string gives that length because it has zero bytes inside.
TEST_F(FolderTree, MonthFileTakesBinaryContentAsBase64AndRefusesAnythingElse) {
  Json args = {{"basePath", base.string()}, {"userName", "Ana"},         {"year", "2025"},      {"month", "03"},
               {"fileName", "f.xlsx"},      {"content", "UEsDBAAA/w=="}, {"encoding", "base64"}};
  auto out = testing::invoke_folder_command("write_month_file", args);
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(testing::read_all(base / "Ana" / "2025" / "MARCO" / "f.xlsx"), std::string("PK\x03\x04\0\0\xff", 7));
  // Clears what the successful call made, so that the last check speaks only for the refused ones.
  fs::remove_all(base);
  // The content is still valid base64 in this loop, so the encoding is the only reason to refuse.
  // An unknown name, a number or a boolean does not fall back to plain text.
  const Json bad[] = {"base32", 1, true};
  for (const auto& encoding : bad) {
    args["encoding"] = encoding;
    EXPECT_FALSE(testing::invoke_folder_command("write_month_file", args).ok) << encoding.dump();
  }
  args["encoding"] = "base64";
  // A character outside the alphabet, a lone character that cannot fill a byte, and a line break,
  // which is not skipped.
  for (const char* content : {"not base64!", "A", "AB\nCD"}) {
    args["content"] = content;
    EXPECT_FALSE(testing::invoke_folder_command("write_month_file", args).ok) << content;
  }
  EXPECT_FALSE(fs::exists(base));
}

// A file name is refused where a user name would be cleaned: "a/b.csv" fails, although the user
// "Ana/B" in the test above simply becomes "Ana-B".
TEST_F(FolderTree, MonthFileRefusesNamesThatLeaveTheFolderAndTouchesNothing) {
  const std::string bad_names[] = {"",
                                   ".",
                                   "..",
                                   "../x.csv",
                                   "a/b.csv",
                                   "a\\b.csv",
                                   "x:y.csv",
                                   std::string("a\0b.csv", 5),
                                   "line\nbreak.csv",
                                   std::string(256, 'a')};
  for (const auto& name : bad_names) {
    Json args = {{"basePath", base.string()}, {"userName", "Ana"}, {"year", "2025"}, {"month", "03"},
                 {"fileName", name},          {"content", "x"}};
    auto out = testing::invoke_folder_command("write_month_file", args);
    EXPECT_FALSE(out.ok) << name;
  }
  // Starts from valid arguments and spoils one per round, so each refusal has a single cause.
  for (const auto& [key, value] :
       std::map<std::string, std::string>{{"userName", ".."}, {"year", "."}, {"basePath", ""}}) {
    Json args = {{"basePath", base.string()}, {"userName", "Ana"}, {"year", "2025"}, {"month", "03"},
                 {"fileName", "f.csv"},       {"content", "x"}};
    args[key] = value;
    EXPECT_FALSE(testing::invoke_folder_command("write_month_file", args).ok) << key;
  }
  Json missing = {
      {"basePath", base.string()}, {"userName", "Ana"}, {"year", "2025"}, {"month", "03"}, {"fileName", "f.csv"}};
  EXPECT_FALSE(testing::invoke_folder_command("write_month_file", missing).ok);
  // One byte over the size limit is refused before the month's folder is made, as the check on
  // base below shows.
  EXPECT_THROW(write_month_file(base.string(), "Ana", "2025", "03", "f.csv", std::string(kMonthFileMaxBytes + 1, 'x')),
               CommandFailure);
  EXPECT_FALSE(fs::exists(base));
}

// The last argument stands in for the function that makes folders, as in create(). Its error must
// reach the caller as a CommandFailure with the system's text.
TEST_F(FolderTree, MonthFileFolderThatCannotBeMadeFailsWithTheSystemsText) {
  const auto failing = [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
  try {
    write_month_file(base.string(), "Ana", "2025", "03", "f.csv", "x", failing);
    FAIL() << "no failure";
  } catch (const CommandFailure& e) {
    EXPECT_NE(std::string(e.what()).find("os error"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(base));
}

}  // namespace
}  // namespace tarvo
