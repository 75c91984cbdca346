// The file-system layer under the portable core, on whichever system the tests run: names with
// accents reach the disk unchanged, the exclusive create and the no-replace rename never
// overwrite, and the names Windows refuses are known everywhere.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "commands/dropped_files.hpp"
#include "commands/folder_scan.hpp"
#include "commands/folder_tree.hpp"
#include "commands/merge_move.hpp"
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

// A folder's names as the system holds them, read without the file-system layer: UTF-16 code
// units on Windows, bytes elsewhere; SYSTEM_NAME writes a literal in that same form.
#ifdef _WIN32
using SystemName = std::u16string;
#define SYSTEM_NAME(text) SystemName(u"" text)

// The set drops the order in which the system hands out names, so callers can compare whole
// folders. A folder that cannot be listed marks the test as failed and gives an empty set; the
// caller carries on.
std::set<SystemName> system_names(const fs::path& folder) {
  std::set<SystemName> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder.native() + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot list " << str(folder);
    return names;
  }
  // FindFirstFileW has already filled data with the first entry, so the body must run once before
  // FindNextFileW overwrites it.
  do {
    // On Windows wchar_t and char16_t are both 16 bits wide, so the cast reads the same code units
    // without converting anything.
    const SystemName name(reinterpret_cast<const char16_t*>(data.cFileName));
    if (name != u"." && name != u"..") names.insert(name);
  } while (FindNextFileW(find, &data));
  // A search handle is released with FindClose; CloseHandle does not accept it.
  FindClose(find);
  return names;
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this function: the
// calling test goes on to its next line. The name is copied code unit by code unit, with no
// conversion that could hide an encoding mistake.
void make_system_dir(const fs::path& parent, const SystemName& name) {
  const std::wstring path = parent.native() + L"\\" + std::wstring(name.begin(), name.end());
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
}
#else
using SystemName = std::string;
#define SYSTEM_NAME(text) SystemName(reinterpret_cast<const char*>(u8"" text))

std::set<SystemName> system_names(const fs::path& folder) {
  std::set<SystemName> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    ADD_FAILURE() << "cannot list " << folder;
    return names;
  }
  // The entry belongs to the directory stream and may be overwritten by the next readdir, so each
  // name is copied into the set before the loop goes on.
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  ::closedir(dir);
  return names;
}

void make_system_dir(const fs::path& parent, const SystemName& name) {
  ASSERT_EQ(::mkdir((parent.native() + "/" + name).c_str(), 0700), 0);
}
#endif

// Lists a folder through the layer under test, the counterpart of system_names. Each name carries
// its kind as a prefix, so one set comparison checks both: a folder "vazia" gives "d:vazia", a
// file "a.txt" gives "f:a.txt". next() returning false ends the loop, and ec then tells a finished
// listing from a broken one.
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

  // What the system holds, read without the layer and compared with the names written code unit
  // by code unit: a conversion that is wrong the same way in both directions passes every check
  // through the layer, but not this one.
  EXPECT_EQ(system_names(tmp.path()), (std::set<SystemName>{SYSTEM_NAME("S\u00e3o Jos\u00e9")}));
  // The folder is reached through u8(), but its contents are compared with escapes that spell out
  // each accented letter, so the expected value does not depend on how this source file is
  // encoded.
  EXPECT_EQ(system_names(tmp.path() / u8("São José")), (std::set<SystemName>{SYSTEM_NAME("Avalia\u00e7\u00e3o")}));
  EXPECT_EQ(system_names(folder), (std::set<SystemName>{SYSTEM_NAME("Laudo t\u00e9cnico \u00e7\u00e3o.txt")}));

  EXPECT_EQ(listing_of(u8(base + "/São José")), (std::set<std::string>{"d:Avaliação"}));
  EXPECT_EQ(listing_of(folder), (std::set<std::string>{"f:Laudo técnico ção.txt"}));
  EXPECT_EQ(read_all(folder / u8("Laudo técnico ção.txt")), "conteúdo");
  // Text → path → text gives the same text, with this system's separators.
  std::string back = str(folder);
  std::string expected = base + "/São José/Avaliação";
#ifdef _WIN32
  // The slashes typed above are the only ones to change: base came out of str() and has the
  // system's separators already.
  std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
  EXPECT_EQ(back, expected);

  // The other way: a folder the system made from code units reads back as these UTF-8 bytes.
  make_system_dir(tmp.path(), SYSTEM_NAME("Jos\u00e9 da Concei\u00e7\u00e3o"));
  // A \x escape swallows every hexadecimal digit after it. These names work because each escape is
  // followed by another escape, a space, an "o" or the closing quote; a letter from a to f there
  // would change the byte. The folder made at the start of the test is still present, hence two
  // names.
  EXPECT_EQ(listing_of(tmp.path()),
            (std::set<std::string>{"d:S\xC3\xA3o Jos\xC3\xA9", "d:Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o"}));
}

TEST(PlatformFiles, ExclusiveCreateNeverOverwritesAndRenameNeverReplaces) {
  TempDir tmp;
  put_file(tmp / "taken.txt", "original");
  std::error_code ec;
  platform::File f = platform::File::create_exclusive(tmp / "taken.txt", ec);
  // Comparing with std::errc goes through the portable error condition, so the same line holds for
  // POSIX errno values and for Windows error codes.
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(read_all(tmp / "taken.txt"), "original");

  // ec still holds file_exists from the refused create, so the check that follows also shows that
  // a successful create clears it.
  platform::File fresh = platform::File::create_exclusive(tmp / "novo.txt", ec);
  ASSERT_FALSE(ec) << ec.message();
  // These calls report failure as a true value, so EXPECT_FALSE means success here and for the
  // renames and removals in the tests below.
  EXPECT_FALSE(fresh.write_all("abc", 3));
  EXPECT_FALSE(fresh.sync());
  EXPECT_FALSE(fresh.close());
  EXPECT_EQ(read_all(tmp / "novo.txt"), "abc");

  // A refused rename must leave both sides alone: the target keeps its text and the source keeps
  // its name. The same source is then moved to a free name, which shows that the taken name was
  // the reason for the refusal.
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
  // fs::permissions replaces the whole set of permissions by default, so no write permission is
  // left. On Windows this becomes the read-only attribute, which makes a plain delete fail; on
  // POSIX removing a file depends on its folder's permissions instead.
  fs::permissions(tmp / "somente-leitura.txt", fs::perms::owner_read);
  EXPECT_FALSE(platform::remove_file(tmp / "somente-leitura.txt"));
  EXPECT_FALSE(fs::exists(tmp / "somente-leitura.txt"));

  put_file(tmp / "cheia" / "a.txt", "a");
  // Only the fact of an error is checked, not which one, because systems may report a folder that
  // is not empty with different codes.
  EXPECT_TRUE(platform::remove_empty_dir(tmp / "cheia"));
  EXPECT_TRUE(fs::exists(tmp / "cheia" / "a.txt"));
  fs::create_directories(tmp / "vazia");
  EXPECT_FALSE(platform::remove_empty_dir(tmp / "vazia"));
  EXPECT_FALSE(fs::exists(tmp / "vazia"));
}

// Device names count in either letter case, with an extension ("Nul.txt") or a trailing space
// ("AUX "). The whole stem has to match, so "CONTAGEM" and "NULO" pass, and COM or LPT needs
// exactly one digit: "COM1" is refused, "COM10" and "LPT" are not. A dot or space is refused at
// the end of a name ("812."), not inside it ("8041.2024").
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

// Wide text as UTF-8 for messages, without the system's conversions (on POSIX a wide path would go
// through the locale).
std::string shown(std::wstring_view text) {
  std::string out;
  for (wchar_t w : text) {
    // wchar_t differs in width and sign between systems; an unsigned 32-bit value makes the
    // comparisons and shifts below behave the same on all of them.
    const auto c = static_cast<std::uint32_t>(w);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The current folder is part of the case, not taken from the process, so the table gives the same
// results on every system. An empty current_dir means that none is known, which matters only for
// relative paths.
struct LongPathCase {
  const wchar_t* path;
  const wchar_t* current_dir;
  const wchar_t* expected;
};

TEST(PlatformFiles, WindowsCallsGetAbsoluteExtendedLengthPathsCleanedAsTheSystemWould) {
  // Trimming depends on position. An inner name loses a single final dot ("Rua A." becomes "Rua
  // A") but keeps a final space or two dots; the last name loses all its final dots and spaces, so
  // "812 - B. " becomes "812 - B" and "..." vanishes. A drive without a root, as in "D:x", is
  // taken from the current folder if that is on the same drive, in either letter case (d:\work
  // gives d:\work\x), and otherwise from the drive's root (D:\x).
  const LongPathCase cases[] = {
      // Drive paths: prefixed, '/' made '\', empty and "." names dropped, ".." resolved.
      {L"C:\\Users\\Ana\\Avalia\u00e7\u00f5es", L"", L"\\\\?\\C:\\Users\\Ana\\Avalia\u00e7\u00f5es"},
      {L"C:/Users/Ana/Documents/", L"", L"\\\\?\\C:\\Users\\Ana\\Documents"},
      {L"c:\\x", L"", L"\\\\?\\c:\\x"},
      {L"C:\\", L"", L"\\\\?\\C:\\"},
      {L"C:/", L"", L"\\\\?\\C:\\"},
      {L"C:\\a\\.\\b\\..\\c", L"", L"\\\\?\\C:\\a\\c"},
      {L"C:\\a\\\\b//c", L"", L"\\\\?\\C:\\a\\b\\c"},
      {L"C:\\..\\..\\a", L"", L"\\\\?\\C:\\a"},
      {L"C:\\a\\..", L"", L"\\\\?\\C:\\"},
      // What the system trims without the prefix is trimmed here, so the prefix changes no name.
      {L"C:\\Rua A.\\812 - B. ", L"", L"\\\\?\\C:\\Rua A\\812 - B"},
      {L"C:\\Rua A \\x", L"", L"\\\\?\\C:\\Rua A \\x"},
      {L"C:\\x\\...", L"", L"\\\\?\\C:\\x"},
      {L"C:\\x\\a..\\b", L"", L"\\\\?\\C:\\x\\a..\\b"},
      {L"C:\\x\\nome.\\", L"", L"\\\\?\\C:\\x\\nome"},
      // UNC paths: the share is the root ".." never leaves.
      {L"\\\\server\\share\\Laudos\\812", L"", L"\\\\?\\UNC\\server\\share\\Laudos\\812"},
      {L"//server/share/a/../b", L"", L"\\\\?\\UNC\\server\\share\\b"},
      {L"\\\\server\\share", L"", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\server\\share\\..\\..\\x", L"", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\server", L"", L"\\\\server"},
      {L"\\\\server\\", L"", L"\\\\server\\"},
      {L"\\\\server\\\\share", L"", L"\\\\server\\\\share"},
      // Already in a form the system takes as it is.
      {L"\\\\?\\C:\\a/b\\..\\c", L"", L"\\\\?\\C:\\a/b\\..\\c"},
      {L"\\\\?\\UNC\\server\\share\\x", L"", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\.\\pipe\\tarvo", L"", L"\\\\.\\pipe\\tarvo"},
      {L"\\??\\C:\\x", L"", L"\\??\\C:\\x"},
      {L"//?/C:/x", L"", L"\\\\?\\C:\\x"},
      // Relative paths: made absolute from the current folder first.
      {L"Laudos\\812", L"C:\\Users\\Ana", L"\\\\?\\C:\\Users\\Ana\\Laudos\\812"},
      {L"..\\Bia/x", L"C:\\Users\\Ana", L"\\\\?\\C:\\Users\\Bia\\x"},
      {L".", L"C:\\Users\\Ana\\", L"\\\\?\\C:\\Users\\Ana"},
      {L"x", L"\\\\?\\C:\\Users\\Ana", L"\\\\?\\C:\\Users\\Ana\\x"},
      {L"x", L"\\\\server\\share\\d", L"\\\\?\\UNC\\server\\share\\d\\x"},
      {L"..\\..\\x", L"\\\\?\\UNC\\server\\share\\d", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\Laudos", L"D:\\work", L"\\\\?\\D:\\Laudos"},
      {L"\\Laudos", L"\\\\srv\\sh\\d", L"\\\\?\\UNC\\srv\\sh\\Laudos"},
      {L"D:x", L"d:\\work", L"\\\\?\\d:\\work\\x"},
      {L"D:x", L"C:\\work", L"\\\\?\\D:\\x"},
      {L"C:", L"C:\\work", L"\\\\?\\C:\\work"},
      // Nothing to make it absolute from: left to the system.
      {L"a/b", L"", L"a/b"},
      {L"a/b", L"work", L"a/b"},
      {L"\\a", L"", L"\\a"},
      {L"", L"C:\\work", L""},
  };
  for (const auto& c : cases) {
    const std::wstring got = platform::windows_long_path(c.path, c.current_dir);
    // The strings are compared with == inside EXPECT_TRUE, so googletest has no wide text to print
    // itself; shown() supplies readable UTF-8 for the message.
    EXPECT_TRUE(got == c.expected) << shown(c.path) << " from \"" << shown(c.current_dir) << "\" gave " << shown(got)
                                   << ", expected " << shown(c.expected);
  }

  // A realistic order's tree past 260 characters keeps every name and only gains the prefix.
  std::wstring deep =
      L"C:\\Users\\Jos\u00e9 da Concei\u00e7\u00e3o\\Documents\\Avalia\u00e7\u00f5es S\u00e3o Jos\u00e9";
  while (deep.size() < 300) deep += L"\\8041 - Rua Professor Jo\u00e3o Batista de Oliveira";
  // The start has 56 characters and each round adds 46, so the loop stops at 332 after six rounds;
  // these two names bring the path to 358.
  deep += L"\\LAUDO\\MODELO DE REGRESS\u00c3O";
  EXPECT_TRUE(platform::windows_long_path(deep, L"") == L"\\\\?\\" + deep) << shown(deep);
}

TEST(PlatformFiles, ATreeDeeperThan260CharactersIsWrittenListedRenamedAndRemoved) {
  TempDir tmp;
  // The loop below counts UTF-8 bytes, not characters. Each level adds 30 bytes but 26 characters,
  // so 300 bytes still comes to more than 260 characters when the temporary folder's path is plain
  // ASCII.
  fs::path deep = tmp.path();
  while (str(deep).size() < 300) deep /= u8("8041 - Avaliação São José");
  ASSERT_FALSE(platform::make_dirs(deep));
  EXPECT_FALSE(platform::make_dirs(deep)) << "a folder that is there already is no failure";
  const fs::path file = deep / u8("Laudo técnico.txt");
  std::error_code ec;
  platform::File created = platform::File::create_exclusive(file, ec);
  ASSERT_FALSE(ec) << ec.message();
  // The length is in bytes: "conteúdo" has 8 characters but 9 bytes, because "ú" takes two.
  EXPECT_FALSE(created.write_all("conteúdo", std::strlen("conteúdo")));
  EXPECT_FALSE(created.close());
  EXPECT_EQ(read_all(file), "conteúdo");
  EXPECT_EQ(listing_of(deep), (std::set<std::string>{"f:Laudo técnico.txt"}));
  // The listing is opened one level up, so has() is asked about a path that goes through a
  // subfolder. The path is relative to the listed folder and uses "/" on every system.
  auto listing = platform::open_listing(deep.parent_path(), ec);
  ASSERT_TRUE(listing) << ec.message();
  EXPECT_TRUE(listing->has("8041 - Avaliação São José/Laudo técnico.txt"));
  EXPECT_FALSE(listing->has("8041 - Avaliação São José/nada.txt"));

  EXPECT_FALSE(platform::rename_no_replace(file, deep / u8("Laudo final.txt")));
  // No "Laudo.txt" exists yet, so this shows that the replacing rename also works when there is
  // nothing to replace.
  EXPECT_FALSE(platform::rename_replace(deep / u8("Laudo final.txt"), deep / u8("Laudo.txt")));
  EXPECT_EQ(listing_of(deep), (std::set<std::string>{"f:Laudo.txt"}));
  // Something other than a folder in the way is refused, above or at the folder to make.
  EXPECT_EQ(platform::make_dirs(deep / u8("Laudo.txt") / u8("sub")), std::errc::not_a_directory);
  EXPECT_EQ(platform::make_dirs(deep / u8("Laudo.txt")), std::errc::not_a_directory);
  // The file has to go first, since remove_empty_dir refuses a folder with something in it. The
  // folder was its parent's only entry, so the parent then lists as empty.
  EXPECT_FALSE(platform::remove_file(deep / u8("Laudo.txt")));
  EXPECT_FALSE(platform::remove_empty_dir(deep));
  EXPECT_TRUE(listing_of(deep.parent_path()).empty());
}

TEST(PlatformFiles, TypesCanonicalFormsIdentityAndRemovalHoldOnATreeDeeperThan260Characters) {
  TempDir tmp;
  const fs::path top = tmp / u8("Avaliações São José");
  fs::path deep = top;
  while (str(deep).size() < 300) deep /= u8("8041 - Rua Professor João");
  // LAUDO stays empty; it is there so that the later "LAUDO/.." paths pass through a folder that
  // really exists.
  ASSERT_FALSE(platform::make_dirs(deep / u8("LAUDO")));
  const fs::path file = deep / u8("Laudo técnico.txt");
  std::error_code ec;
  {
    // The block ends the life of this File before the same file is examined, opened for reading
    // and removed further down.
    platform::File out = platform::File::create_exclusive(file, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_FALSE(out.write_all("conteúdo", std::strlen("conteúdo")));
  }

  struct Case {
    fs::path path;
    fs::file_type type;
  };
  // Two missing cases are needed because Windows has separate error codes for a missing last name
  // and a missing parent folder; both must come out as not_found with ec clear. The tree holds no
  // links, so status and symlink_status must agree.
  for (const Case& c : {Case{deep, fs::file_type::directory}, Case{file, fs::file_type::regular},
                        Case{deep / u8("falta"), fs::file_type::not_found},
                        Case{deep / u8("falta") / u8("x"), fs::file_type::not_found}}) {
    SCOPED_TRACE(str(c.path));
    EXPECT_EQ(platform::status(c.path, ec).type(), c.type);
    EXPECT_EQ(platform::symlink_status(c.path, ec).type(), c.type);
    EXPECT_EQ(platform::exists(c.path, ec), c.type != fs::file_type::not_found);
    EXPECT_FALSE(ec) << "nothing there is no failure: " << ec.message();
  }

  // The temporary folder may itself be reached through a link or a short name, so the checks below
  // compare with this resolved form and not with deep.
  const fs::path resolved = platform::canonical(deep, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(str(platform::canonical(deep / u8("LAUDO") / u8(".."), ec)), str(resolved));
  // Neither "falta" nor "x" exists: the part that does is resolved and the missing names are
  // appended as written.
  EXPECT_EQ(str(platform::weakly_canonical(deep / u8("falta") / u8("x"), ec)), str(resolved / u8("falta") / u8("x")));
  // The two paths differ as text but lead to the same folder, so identity has to come from the
  // file system. A path that does not exist is equivalent to nothing.
  EXPECT_TRUE(platform::equivalent(deep / u8("LAUDO") / u8(".."), deep, ec)) << ec.message();
  EXPECT_FALSE(platform::equivalent(file, deep, ec));
  EXPECT_FALSE(platform::equivalent(deep / u8("falta"), deep, ec));

  {
    platform::File in = platform::File::open_read(file, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(in.size(ec), std::strlen("conteúdo"));
  }
  EXPECT_TRUE(platform::is_writable_file(file));
  EXPECT_FALSE(platform::is_writable_file(deep / u8("falta")));
  EXPECT_FALSE(platform::exists(deep / u8("falta"), ec)) << "the probe creates nothing";
  const fs::path copy = deep / u8("cópia.txt");
  // The temporary File dies at the end of this statement, leaving an empty file that nothing here
  // holds open when copy_metadata writes to it.
  platform::File(platform::File::create_exclusive(copy, ec));
  EXPECT_FALSE(platform::copy_metadata(file, copy, true));
#ifdef _WIN32
  // The read-only attribute travels with a copy.
  const std::wstring long_file = platform::long_path(file.native());
  ASSERT_TRUE(SetFileAttributesW(long_file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::copy_metadata(file, copy, false));
  EXPECT_TRUE(GetFileAttributesW(platform::long_path(copy.native()).c_str()) & FILE_ATTRIBUTE_READONLY);
#endif

  // On Windows both the file and its copy now carry the read-only attribute, so a removal that did
  // not deal with it would stop here.
  EXPECT_FALSE(platform::remove_tree(top)) << "read-only files included";
  EXPECT_FALSE(platform::exists(top, ec));
  EXPECT_FALSE(ec);
  EXPECT_FALSE(platform::remove_tree(top)) << "nothing there is no failure";
}

#ifdef _WIN32
// Names such as "aux.txt" and "CON" are devices to the system's own path clean-up; in a tree that
// came from elsewhere (a share written from Linux) they are plain files and folders, reachable only
// through the long form. Wine maps them to devices as Windows does, so a command calling the
// system without that form fails here.
TEST(PlatformFiles, CommandsReachFilesWithDeviceNamesThroughTheLongForm) {
  TempDir tmp;
  const fs::path from = tmp / u8("origem"), to = tmp / u8("destino");
  // CreateDirectoryW gets the long form, without which "CON" would mean the device. It makes one
  // level per call, so "origem" has to come before "CON". A failed ASSERT leaves only the lambda,
  // not the test.
  const auto make_dir = [](const fs::path& p) {
    ASSERT_TRUE(CreateDirectoryW(platform::long_path(p.native()).c_str(), nullptr)) << GetLastError();
  };
  make_dir(from);
  make_dir(from / u8("CON"));
  const fs::path file = from / u8("CON") / u8("aux.txt");
  {
    std::error_code ec;
    platform::File out = platform::File::create_exclusive(file, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_FALSE(out.write_all("abc", 3));
  }
  std::error_code ec;
  EXPECT_EQ(platform::symlink_status(file, ec).type(), fs::file_type::regular) << ec.message();
  EXPECT_EQ(platform::status(from / u8("CON"), ec).type(), fs::file_type::directory) << ec.message();

  std::ostringstream log;
  const MergeMoveResult moved = merge_move_os_folder(str(from), str(to), log);
  // The count is of files: the move takes two folders along with it, yet moved is 1.
  EXPECT_EQ(moved.moved, 1u) << log.str();
  EXPECT_TRUE(moved.errors.empty()) << log.str();
  EXPECT_FALSE(platform::exists(from, ec)) << "emptied source folders go";

  const Json dropped = read_dropped_files({str(to / u8("CON") / u8("aux.txt"))});
  ASSERT_EQ(dropped.size(), 1u);
  // The bytes of "abc" are 61 62 63, which split into the 6-bit values 24, 22, 9 and 35: "YWJj" in
  // Base64.
  EXPECT_EQ(dropped[0].value("contentBase64", ""), "YWJj") << dropped.dump();

  EXPECT_EQ(testing::invoke_folder_command("check_path_exists", {{"path", str(to / u8("CON") / u8("aux.txt"))}}).result,
            Json(true));
  const auto removed = testing::invoke_folder_command("delete_os_folder", {{"osPath", str(to)}});
  EXPECT_TRUE(removed.ok) << removed.text;
  EXPECT_FALSE(platform::exists(to, ec));
}
#endif

#ifdef _WIN32
TEST(PlatformFiles, RelativePathsAreTakenFromTheCurrentFolder) {
  TempDir tmp;
  // The current folder belongs to the whole process, so it is saved here and put back before tmp
  // is destroyed; Windows does not remove a folder that is some process's current one. The checks
  // in between are EXPECT and not ASSERT, since an early return would leave later tests in the
  // wrong folder.
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  std::error_code ec;
  // "sub" is never created. The ".." is resolved in the text before the system sees the path, so
  // the file lands directly in the temporary folder.
  platform::File created = platform::File::create_exclusive(u8("sub/../relativo.txt"), ec);
  EXPECT_FALSE(ec) << ec.message();
  created.close();
  fs::current_path(before);
  EXPECT_EQ(listing_of(tmp.path()), (std::set<std::string>{"f:relativo.txt"}));
  // What every call gets: the long form, from this process's current folder.
  EXPECT_TRUE(platform::long_path(L"a\\b") == platform::windows_long_path(L"a\\b", before.native()));
  // The comparison above would also hold if both calls returned the path unchanged, so the prefix
  // is checked on its own.
  EXPECT_EQ(platform::long_path(L"a\\b").substr(0, 4), L"\\\\?\\");
}
#endif

TEST(PlatformFiles, TheFolderTreeRefusesWhatThisSystemWouldRefuse) {
  TempDir tmp;
  // name_refusal applies the rule of the running system, unlike windows_name_refusal, so its
  // answer for "CON" selects the branch at run time.
  const bool windows = !platform::name_refusal("CON").empty();
  for (const char* user : {"CON", "Ana."}) {
    SCOPED_TRACE(user);
    if (windows) {
      // The empty folder afterwards shows that the name is refused before anything is created, so
      // no half-made tree is left behind.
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
  // The expected count comes from asking the file system that holds tmp, not from the platform
  // macro, so a volume elsewhere that ignores letter case also has to find the order.
  auto found = scan_os_folders(str(tmp.path()), "Ana", log);
  // A folder "laudo" is the marker "LAUDO" where the file system ignores letter case (Windows),
  // and not where it does not.
  EXPECT_EQ(found.size(), testing::letter_case_ignored(tmp.path()) ? 1u : 0u) << log.str();
}

}  // namespace
}  // namespace tarvo
