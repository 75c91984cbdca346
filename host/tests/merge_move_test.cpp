/*
 * Checks the merge of one folder tree into another: files go to the same relative place, nothing
 * already at the destination is overwritten, and what cannot move stays in the source and is
 * reported as a conflict or an error. The merge does its file operations through a replaceable set
 * of functions, so a test can swap rename or remove_file to force the copying road, a race or a
 * failure while the other operations stay real. The tests with fixed trees compare the result
 * record, the log and the trees on disk. The last test runs random trees through both roads and
 * checks each item against listings taken before the move.
 */
#include "commands/merge_move.hpp"

#include <gtest/gtest.h>

#include "paths.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

#include "commands/folder_tree.hpp"
#include "folder_test_util.hpp"

namespace tarvo {
namespace {

using testing::put_file;
using testing::read_all;
using testing::TempDir;
using testing::tree;
namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Renaming never works: every file takes the copy-then-delete road, as across file systems.
MergeMoveOps cross_device_ops() {
  // Starts from the real operations and swaps rename alone, so copying and deleting still act on
  // the disk and the tests can inspect what they did. The error is the one a rename between two
  // file systems reports.
  MergeMoveOps ops = real_merge_move_ops();
  ops.rename = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::cross_device_link); };
  return ops;
}

// Neither from nor to exists at the start; each test makes what it needs. tmp has to be declared
// first because both paths are built from it.
class MergeMove : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path from = tmp / "Old";
  fs::path to = tmp / "New";
  std::ostringstream log;

  MergeMoveResult run(const MergeMoveOps& ops = real_merge_move_ops()) {
    return merge_move_os_folder(tarvo::testing::str(from), tarvo::testing::str(to), log, ops);
  }
  // Takes plain strings so that a spelling such as a trailing "//" reaches the merge unchanged. A
  // merge that goes through gives "(no failure)", which then shows up as a readable mismatch in
  // the caller's comparison.
  std::string failure_of(const std::string& f, const std::string& t) {
    try {
      merge_move_os_folder(f, t, log);
    } catch (const CommandFailure& e) {
      return e.what();
    }
    return "(no failure)";
  }
};

// Of the three source files, b.jpg and c.pdf move and a.jpg meets a file of its name, so moved is
// 2. The folders above a.jpg stay because it still lies in them, while y and the empty folder
// disappear from the source. The empty folder is made at the destination even though no file needs
// it.
TEST_F(MergeMove, MergesKeepsBothOnConflictAndRemovesEmptiedFolders) {
  const std::string photos = "2025/MAIO/x/FOTOS VISTORIA/";
  put_file(from / photos / "a.jpg", "old a");
  put_file(from / photos / "b.jpg", "b");
  put_file(from / "2025/MAIO/y/c.pdf", "c");
  fs::create_directories(from / "2025/MAIO/empty");
  put_file(to / photos / "a.jpg", "new a");
  put_file(to / "2025/keep.txt", "k");

  MergeMoveResult r = run();

  fs::path conflict = to / photos / "a.jpg";
  EXPECT_EQ(r.moved, 2u);  // files only; folders are not counted
  EXPECT_EQ(r.conflicts, std::vector<std::string>{tarvo::testing::str(conflict)});
  EXPECT_EQ(r.errors, std::vector<std::string>{});
  EXPECT_EQ(tree(from), (Tree{{"2025", "d"},
                              {"2025/MAIO", "d"},
                              {"2025/MAIO/x", "d"},
                              {"2025/MAIO/x/FOTOS VISTORIA", "d"},
                              {"2025/MAIO/x/FOTOS VISTORIA/a.jpg", "f:old a"}}));
  EXPECT_EQ(tree(to), (Tree{{"2025", "d"},
                            {"2025/keep.txt", "f:k"},
                            {"2025/MAIO", "d"},
                            {"2025/MAIO/empty", "d"},
                            {"2025/MAIO/x", "d"},
                            {"2025/MAIO/x/FOTOS VISTORIA", "d"},
                            {"2025/MAIO/x/FOTOS VISTORIA/a.jpg", "f:new a"},
                            {"2025/MAIO/x/FOTOS VISTORIA/b.jpg", "f:b"},
                            {"2025/MAIO/y", "d"},
                            {"2025/MAIO/y/c.pdf", "f:c"}}));
  // One line for the conflict as it is met, then one summary line with the same counts as the
  // result record.
  EXPECT_EQ(log.str(), "[merge_move] conflict, kept both (not overwritten): " + tarvo::testing::str(conflict) + "\n" +
                           "[merge_move_os_folder] " + tarvo::testing::str(from) + " -> " + tarvo::testing::str(to) +
                           ": moved=2, conflicts=1, errors=0\n");
}

// When everything has moved, the source folder itself goes too, not just what was in it.
TEST_F(MergeMove, MovesEverythingIntoANewDestinationAndRemovesTheSource) {
  put_file(from / "a/b/c/1.txt", "1");
  put_file(from / "2.txt", "2");
  fs::path dest = tmp / "x" / "y" / "New";  // missing folders above are created
  MergeMoveResult r = merge_move_os_folder(tarvo::testing::str(from), tarvo::testing::str(dest), log);
  EXPECT_EQ(r.moved, 2u);
  EXPECT_TRUE(r.conflicts.empty());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(tree(dest), (Tree{{"2.txt", "f:2"}, {"a", "d"}, {"a/b", "d"}, {"a/b/c", "d"}, {"a/b/c/1.txt", "f:1"}}));
}

TEST_F(MergeMove, RefusesADestinationThatIsTheSourceOrInsideIt) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  put_file(from / "sub" / "f.txt", "f");
  fs::create_directory_symlink(from, tmp / "link-to-old");
  fs::create_directory_symlink(from / "sub", tmp / "link-to-sub");
  const std::string f = tarvo::testing::str(from);
  // The refusal has to rest on where a path leads, not on its text. In the "link-to-sub/../new"
  // row, cleaning up the text first would give tmp/new and let the move go ahead; followed on
  // disk, ".." leads from Old/sub up to Old, so "new" would lie in the source.
  const std::string destinations[] = {
      f,
      f + "/",
      f + "//",
      f + "/.",
      tarvo::testing::str(tmp / "." / "Old"),
      tarvo::testing::str(tmp / "New" / ".." / "Old"),  // through a folder that does not exist yet
      f + "/sub",                                       // existing subfolder
      f + "/not/yet",                                   // subfolder not created yet
      f + "/not/../sub/deeper",
      tarvo::testing::str(tmp / "link-to-old"),  // the source reached through a link
      tarvo::testing::str(tmp / "link-to-old" / "new"),
      tarvo::testing::str(tmp / "link-to-sub" / "new"),
      tarvo::testing::str(tmp / "link-to-sub" / ".." / "new"),  // ".." after a link leads into the source
      tarvo::testing::str(fs::relative(from / "sub", fs::current_path())),
  };
  // Taken over all of tmp, so that a folder created while a path was being examined, such as the
  // missing "New" in one of the rows, would be noticed as well.
  Tree before = tree(tmp.path());
  for (const std::string& d : destinations) {
    // The message repeats both paths as the caller wrote them, not in resolved form.
    EXPECT_EQ(failure_of(f, d),
              "Destination " + d + " is the same as or inside the source " + f + " — refusing to move");
  }
  EXPECT_EQ(tree(tmp.path()), before);
  // A refusal goes out through the exception only; the log gets neither an error line nor a
  // summary.
  EXPECT_EQ(log.str(), "");

  // The source written through a link or with a trailing separator is the same folder too.
  const std::string link = tarvo::testing::str(tmp / "link-to-old") + "/";
  EXPECT_EQ(failure_of(link, f + "/sub"),
            "Destination " + f + "/sub is the same as or inside the source " + link + " — refusing to move");
  EXPECT_EQ(tree(tmp.path()), before);
}

TEST_F(MergeMove, AParentOrASiblingOfTheSourceIsAFineDestination) {
  put_file(from / "inner" / "f.txt", "f");
  fs::path sibling = tmp / "Old2";  // shares the source's name as a text prefix
  MergeMoveResult r = merge_move_os_folder(tarvo::testing::str(from / "inner"), tarvo::testing::str(sibling), log);
  EXPECT_EQ(r.moved, 1u);
  EXPECT_EQ(read_all(sibling / "f.txt"), "f");

  // The move above emptied inner and removed it, so put_file makes it again. Now the destination
  // is the parent of the source: g.txt goes up one level and inner goes away once more, while the
  // destination stays.
  put_file(from / "inner" / "g.txt", "g");
  r = merge_move_os_folder(tarvo::testing::str(from / "inner"), tarvo::testing::str(from), log);
  EXPECT_EQ(r.moved, 1u);
  EXPECT_EQ(read_all(from / "g.txt"), "g");
  EXPECT_FALSE(fs::exists(from / "inner"));
}

// On a case-sensitive file system "old" and "OLD" are two folders, so moving one into the other
// is a real move; where letter case does not matter the two resolve to the same folder and the
// identity comparison refuses it.
TEST_F(MergeMove, OtherLetterCaseFollowsTheFileSystem) {
  put_file(from / "f.txt", "f");
  fs::path upper = tmp / "OLD";
  // Only "Old" has been made, so finding "OLD" means the file system ignores letter case. This has
  // to be asked before the move, which would itself create "OLD".
  bool case_sensitive = !fs::exists(upper);
  if (!case_sensitive) {
    // rfind with position 0 can match only at the very start, which makes it a "begins with" test.
    // The same form is used below wherever the end of a message is the system's own text.
    EXPECT_EQ(failure_of(tarvo::testing::str(from), tarvo::testing::str(upper)).rfind("Destination ", 0), 0u);
    return;
  }
  MergeMoveResult r = merge_move_os_folder(tarvo::testing::str(from), tarvo::testing::str(upper), log);
  EXPECT_EQ(r.moved, 1u);
  EXPECT_EQ(read_all(upper / "f.txt"), "f");
}

#if defined(__linux__)
// A folder reachable under two unrelated names (mounted twice, or another letter case on a
// case-insensitive file system) is recognised by identity, not by its name. A bind mount in a
// private mount namespace of a child process shows it without touching the machine's mounts.
TEST_F(MergeMove, TheSourceReachedUnderAnotherNameIsRecognisedByIdentity) {
  put_file(from / "f.txt", "f");
  fs::path alias = tmp / "alias";
  fs::create_directories(alias);
  // The child gets its own mount namespace, and the mounts made there vanish when it ends. The
  // root is made private first so that the bind mount does not spread back to the parent's
  // namespace.
  pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  // The child leaves through _exit on each path. A normal return would run the fixture's
  // destructor in the child and delete the temporary folder that the parent still uses. Since a
  // failed EXPECT in the child would not reach the parent's report, the verdict travels in the
  // exit code: 0 for right, 1 for wrong, 77 when mounting was not permitted.
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(from.c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    // The other name itself, a path below it that does not exist yet, and the reverse case with
    // the alias as the source. The last term guards against an answer that is simply always yes.
    bool ok = is_same_or_inside(from, alias) && is_same_or_inside(from, alias / "new" / "deeper") &&
              is_same_or_inside(alias / ".", from / "sub") && !is_same_or_inside(from, tmp / "elsewhere");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so this has to hold before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to mount in a private namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_all(from / "f.txt"), "f");
}
#endif

TEST_F(MergeMove, RefusesAMissingSourceASourceThatIsNoFolderAndAnUncreatableDestination) {
  TARVO_POSIX_ONLY("uses a dangling symbolic link");
  fs::path missing = tmp / "missing";
  EXPECT_EQ(failure_of(tarvo::testing::str(missing), tarvo::testing::str(to)),
            "Source path does not exist: " + tarvo::testing::str(missing));
  // A link that points nowhere counts as a missing source: existence is asked of its target.
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  EXPECT_EQ(failure_of(tarvo::testing::str(tmp / "dangling"), tarvo::testing::str(to)),
            "Source path does not exist: " + tarvo::testing::str(tmp / "dangling"));

  put_file(tmp / "file.txt", "x");
  EXPECT_EQ(failure_of(tarvo::testing::str(tmp / "file.txt"), tarvo::testing::str(to)),
            "Source path is not a directory: " + tarvo::testing::str(tmp / "file.txt"));

  put_file(from / "f.txt", "f");
  put_file(tmp / "blocker", "a file where the destination should be");
  // The destination is a file, or lies below one; in both cases its folder cannot be made. This
  // ends the whole command, unlike a clash deeper in the tree, which is only listed among the
  // errors.
  for (fs::path dest : {tmp / "blocker", tmp / "blocker" / "below"}) {
    std::string text = failure_of(tarvo::testing::str(from), tarvo::testing::str(dest));
    EXPECT_EQ(text.rfind("failed to create destination " + tarvo::testing::str(dest) + ": ", 0), 0u) << text;
  }
  // With an empty destination the path is simply missing from the message, hence the space before
  // the colon.
  EXPECT_EQ(failure_of(tarvo::testing::str(from), "").rfind("failed to create destination : ", 0), 0u);
  EXPECT_EQ(read_all(from / "f.txt"), "f");
  EXPECT_EQ(read_all(tmp / "blocker"), "a file where the destination should be");
}

// The two clashes are reported differently. A folder that meets a file is an error, because the
// folder cannot be made, and the files in it are not listed one by one. A file that meets a folder
// is a conflict, as its name is already taken.
TEST_F(MergeMove, TypeClashesAreReportedAndNothingIsLost) {
  put_file(from / "x" / "inside.txt", "i");  // a folder where the destination has a file
  put_file(to / "x", "file x");
  put_file(from / "y", "file y");  // a file where the destination has a folder
  fs::create_directories(to / "y");

  MergeMoveResult r = run();

  EXPECT_EQ(r.moved, 0u);
  EXPECT_EQ(r.conflicts, std::vector<std::string>{tarvo::testing::str(to / "y")});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].rfind("failed to create dir " + tarvo::testing::str(to / "x") + ": ", 0), 0u) << r.errors[0];
  EXPECT_EQ(log.str().find("[merge_move] error: failed to create dir "), 0u) << log.str();
  EXPECT_EQ(read_all(from / "x" / "inside.txt"), "i");
  EXPECT_EQ(read_all(to / "x"), "file x");
  EXPECT_EQ(read_all(from / "y"), "file y");
}

// Links count as moved files, whatever they point to. On the copying road the link itself has to
// be made again at the destination; copying through it would bring over the target's content
// instead.
TEST_F(MergeMove, LinksMoveAsLinksAndAreNeverFollowed) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  put_file(tmp / "outside" / "target.txt", "t");
  fs::create_directories(from);
  fs::create_symlink(tmp / "outside" / "target.txt", from / "file-link");
  fs::create_directory_symlink(tmp / "outside", from / "dir-link");
  fs::create_directories(to);
  // An existence check that follows links would call this name free, so the merge has to look at
  // the link itself.
  fs::create_symlink(tmp / "nowhere", to / "taken");  // a dangling link still takes its name
  put_file(from / "taken", "mine");

  // Both roads run on the same folders. "taken" stays in the source each time, which keeps the
  // source folder alive for the second round.
  for (const MergeMoveOps& ops : {real_merge_move_ops(), cross_device_ops()}) {
    MergeMoveResult r = run(ops);
    EXPECT_EQ(r.moved, 2u);
    EXPECT_EQ(r.conflicts, std::vector<std::string>{tarvo::testing::str(to / "taken")});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(fs::read_symlink(to / "file-link"), tmp / "outside" / "target.txt");
    EXPECT_EQ(fs::read_symlink(to / "dir-link"), tmp / "outside");
    EXPECT_EQ(fs::read_symlink(to / "taken"), tmp / "nowhere");
    EXPECT_EQ(read_all(from / "taken"), "mine");
    EXPECT_EQ(tree(tmp / "outside"), (Tree{{"target.txt", "f:t"}}));
    // Put the links back for the second road.
    fs::rename(to / "file-link", from / "file-link");
    fs::rename(to / "dir-link", from / "dir-link");
  }
}

TEST_F(MergeMove, ALinkInTheDestinationIsNotAFolderToMergeInto) {
  TARVO_POSIX_ONLY("symbolic links need a privilege on Windows");
  // The destination's 2025 points elsewhere (here: back into the source itself); following it
  // would scatter the source's files outside the destination or leave them counted but unmoved.
  put_file(from / "2025" / "MAIO" / "812" / "FOTOS VISTORIA" / "a.jpg", "foto");
  put_file(from / "2024" / "laudo.pdf", "laudo");
  put_file(tmp / "arquivo" / "antigo.txt", "antigo");
  fs::create_directories(to);
  fs::create_directory_symlink(tmp / "arquivo", to / "2024");
  fs::create_directory_symlink(from / "2025", to / "2025");

  // Both links lead to real folders, so a check that follows links would take them for folders to
  // merge into. Each year gives one error, and nothing below it is tried.
  MergeMoveResult r = run();
  EXPECT_EQ(r.moved, 0u);
  EXPECT_TRUE(r.conflicts.empty());
  ASSERT_EQ(r.errors.size(), 2u);
  for (const char* year : {"2024", "2025"}) {
    const std::string want = "failed to create dir " + tarvo::testing::str(to / year) + ": ";
    // The order in which a folder's entries are listed is not fixed, so either error may come
    // first.
    EXPECT_TRUE(r.errors[0].rfind(want, 0) == 0 || r.errors[1].rfind(want, 0) == 0) << year;
  }
  EXPECT_EQ(tree(from), (Tree{{"2024", "d"},
                              {"2024/laudo.pdf", "f:laudo"},
                              {"2025", "d"},
                              {"2025/MAIO", "d"},
                              {"2025/MAIO/812", "d"},
                              {"2025/MAIO/812/FOTOS VISTORIA", "d"},
                              {"2025/MAIO/812/FOTOS VISTORIA/a.jpg", "f:foto"}}));
  EXPECT_EQ(tree(tmp / "arquivo"), (Tree{{"antigo.txt", "f:antigo"}}));
}

TEST_F(MergeMove, AFileThatAppearsAtTheDestinationJustBeforeTheRenameIsNotOverwritten) {
  put_file(from / "a.txt", "source");
  fs::create_directories(to);
  MergeMoveOps racing = real_merge_move_ops();
  // The other file is written inside the rename step, after any check the merge made beforehand. A
  // plain POSIX rename would replace it silently, so the real operation must itself refuse a name
  // that is taken, and the merge must then report a conflict, not an error.
  racing.rename = [](const fs::path& f, const fs::path& t) {
    put_file(t, "someone else's");
    return real_merge_move_ops().rename(f, t);
  };
  MergeMoveResult r = run(racing);
  EXPECT_EQ(r.moved, 0u);
  EXPECT_EQ(r.conflicts, std::vector<std::string>{tarvo::testing::str(to / "a.txt")});
  EXPECT_EQ(read_all(to / "a.txt"), "someone else's");
  EXPECT_EQ(read_all(from / "a.txt"), "source");
}

TEST_F(MergeMove, ADestinationFolderRemovedWhileMovingIsMadeAgainAndTheFileStillMoves) {
  put_file(from / "LAUDO" / "laudo.pdf", "pdf");
  int renames = 0;
  MergeMoveOps racing = real_merge_move_ops();
  racing.rename = [&](const fs::path& f, const fs::path& t) {
    // Only the first rename loses its folder. The second try finds it made again and succeeds, so
    // the file counts as moved and no error is left in the record.
    if (renames++ == 0) fs::remove_all(t.parent_path());  // someone tidies the new folder away
    return real_merge_move_ops().rename(f, t);
  };
  MergeMoveResult r = run(racing);
  EXPECT_EQ(r.moved, 1u);
  EXPECT_TRUE(r.errors.empty()) << log.str();
  EXPECT_EQ(read_all(to / "LAUDO" / "laudo.pdf"), "pdf");
  EXPECT_FALSE(fs::exists(from));
}

// On this road the taken name 2.txt must still be a conflict, and the empty file must arrive
// although there are no bytes to copy. Both moved files leave the source only after their copies
// are made.
TEST_F(MergeMove, WhenRenamingFailsFilesAreCopiedThenDeletedKeepingTimeAndMode) {
  TARVO_POSIX_ONLY("modes other than read-only do not exist on Windows");
  put_file(from / "a/1.bin", std::string(3 << 20, 'z'));  // larger than one copy buffer
  put_file(from / "2.txt", "2");
  put_file(from / "empty.txt", "");
  put_file(to / "2.txt", "kept");
  // Executable but not writable is not what a newly made file usually gets, so an equal mode at
  // the end shows that it was carried over. The time 400 days back does the same for the write
  // time: the moment of copying could not match it.
  fs::permissions(from / "a/1.bin", fs::perms::owner_read | fs::perms::owner_exec);
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(from / "a/1.bin", when);

  MergeMoveResult r = run(cross_device_ops());

  EXPECT_EQ(r.moved, 2u);
  EXPECT_EQ(r.conflicts, std::vector<std::string>{tarvo::testing::str(to / "2.txt")});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(read_all(to / "a/1.bin"), std::string(3 << 20, 'z'));
  EXPECT_EQ(read_all(to / "empty.txt"), "");
  EXPECT_EQ(read_all(to / "2.txt"), "kept");
  EXPECT_EQ(fs::status(to / "a/1.bin").permissions(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(fs::last_write_time(to / "a/1.bin"), when);
  EXPECT_EQ(tree(from), (Tree{{"2.txt", "f:2"}}));
}

TEST_F(MergeMove, AcrossFileSystemsEveryFileIsMovedByCopyAndDelete) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: looks for a second file system at /dev/shm";
#else
  fs::path shm = "/dev/shm";
  struct stat a {
  }, b{};
  // Different device numbers mean different file systems. If the temporary folder shares its
  // device with /dev/shm, a rename would work and the test would prove nothing, so it is skipped.
  if (::stat(shm.c_str(), &a) != 0 || ::stat(tmp.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system next to " << tmp.path();
  TempDir other(shm);
  fs::path src = other / "Old";
  // Twenty files spread over four folders by i % 4: file 6, for example, becomes "2/6.jpg" with
  // the content "6".
  for (int i = 0; i < 20; ++i) put_file(src / std::to_string(i % 4) / (std::to_string(i) + ".jpg"), std::to_string(i));
  Tree before = tree(src);

  MergeMoveResult r = merge_move_os_folder(tarvo::testing::str(src), tarvo::testing::str(to), log);

  EXPECT_EQ(r.moved, 20u);
  EXPECT_TRUE(r.conflicts.empty());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(tree(to), before);
  EXPECT_FALSE(fs::exists(src));
#endif
}

// The copy is not taken back when the delete fails, so the content exists twice. The file then
// counts as an error and not as moved: of the two files only free.jpg is counted.
TEST_F(MergeMove, ASourceThatCannotBeRemovedAfterItsCopyIsReportedAndExistsInBothPlaces) {
  put_file(from / "d/stuck.jpg", "s");
  put_file(from / "d/free.jpg", "f");
  MergeMoveOps ops = cross_device_ops();
  ops.remove_file = [](const fs::path& p) {
    if (p.filename() == "stuck.jpg") return std::make_error_code(std::errc::permission_denied);
    return real_merge_move_ops().remove_file(p);
  };

  MergeMoveResult r = run(ops);

  fs::path stuck = from / "d/stuck.jpg";
  std::string message = "copied " + tarvo::testing::str(stuck) + " but failed to remove source: " +
                        system_error_text(std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(r.moved, 1u);
  EXPECT_EQ(r.errors, std::vector<std::string>{message});
  EXPECT_TRUE(r.conflicts.empty());
  EXPECT_EQ(read_all(stuck), "s");
  EXPECT_EQ(read_all(to / "d/stuck.jpg"), "s");
  EXPECT_EQ(read_all(to / "d/free.jpg"), "f");
  EXPECT_FALSE(fs::exists(from / "d/free.jpg"));
  EXPECT_NE(log.str().find("[merge_move] error: " + message + "\n"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("moved=1, conflicts=0, errors=1\n"), std::string::npos) << log.str();
}

// Renaming has to fail here, since a rename would move the FIFO like a file. The copy must refuse
// it by its kind: opening a FIFO for reading waits until someone writes to it, and the merge would
// hang.
TEST_F(MergeMove, AnItemThatCannotBeCopiedStaysAndLeavesNothingBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: a FIFO is the item that cannot be copied";
#else
  fs::create_directories(from);
  ASSERT_EQ(::mkfifo((from / "pipe").c_str(), 0600), 0);
  MergeMoveResult r = run(cross_device_ops());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(
      r.errors[0].rfind(
          "failed to copy " + tarvo::testing::str(from / "pipe") + " -> " + tarvo::testing::str(to / "pipe") + ": ", 0),
      0u)
      << r.errors[0];
  EXPECT_EQ(r.moved, 0u);
  EXPECT_TRUE(fs::is_fifo(from / "pipe"));
  // Looks at the name itself without following links, so a dangling link left there would be
  // noticed too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(to / "pipe")));
#endif
}

TEST_F(MergeMove, BridgeAnswersTheResultRecordOrTheRefusal) {
  put_file(from / "a.txt", "a");
  put_file(to / "a.txt", "b");
  put_file(from / "c.txt", "c");
  auto out = testing::invoke_folder_command(
      "merge_move_os_folder", {{"fromPath", tarvo::testing::str(from)}, {"toPath", tarvo::testing::str(to)}});
  ASSERT_TRUE(out.ok) << out.text;
  // The whole record is compared: a list without entries is sent as an empty array and is not left
  // out.
  EXPECT_EQ(out.result,
            (Json{{"moved", 1}, {"conflicts", {tarvo::testing::str(to / "a.txt")}}, {"errors", Json::array()}}));

#ifndef _WIN32  // Windows names are UTF-16: none on disk can be invalid UTF-8 there.
  // A name that is not valid UTF-8 still gives a result that can be sent as JSON.
  put_file(from / "x\xff.jpg", "1");
  put_file(to / "x\xff.jpg", "2");
  out = testing::invoke_folder_command("merge_move_os_folder",
                                       {{"fromPath", tarvo::testing::str(from)}, {"toPath", tarvo::testing::str(to)}});
  ASSERT_TRUE(out.ok) << out.text;
  // A reference into out, valid only until out gets the next answer below. The list also has
  // a.txt, still left from the first call, so the wanted path is searched for and not expected at
  // a fixed place.
  const Json& conflicts = out.result["conflicts"];
  EXPECT_NE(std::find(conflicts.begin(), conflicts.end(), Json(tarvo::testing::str(to / "x\uFFFD.jpg"))),
            conflicts.end())
      << conflicts;
  EXPECT_NO_THROW((void)out.result.dump());
#endif

  out = testing::invoke_folder_command(
      "merge_move_os_folder", {{"fromPath", tarvo::testing::str(from)}, {"toPath", tarvo::testing::str(from / "x")}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "Destination " + tarvo::testing::str(from / "x") + " is the same as or inside the source " +
                          tarvo::testing::str(from) + " — refusing to move");
  // The refused destination must not have been created on the way to the refusal.
  EXPECT_FALSE(fs::exists(from / "x"));
}

// Random source and destination trees that share names (files and folders, some of each kind
// on either side). Whatever happens, no byte is lost or overwritten: every source file ends
// either at its destination (and is counted) or still in the source with a reason.
class MergeMoveProperty : public ::testing::TestWithParam<bool> {};

// The content holds the tag, the full path and a random number, so a source file and a destination
// file under the same name differ and an overwrite is seen. rng is passed by reference so that the
// deeper calls continue one sequence. The same seed can still give other trees with another
// standard library, because the distribution's method is left to it.
void random_tree(std::mt19937& rng, const fs::path& root, const std::string& tag, int depth) {
  // Few names, each present on either side more often than not: plenty of overlap.
  static const char* const names[] = {"a", "b", "FOTOS", "LAUDO"};
  std::uniform_int_distribution<int> roll(0, 9);
  fs::create_directories(root);
  for (const char* name : names) {
    // A roll of 0 to 3 leaves the name out, 4 to 7 makes a folder and 8 or 9 a file. At depth 0
    // the rolls 4 to 9 all make files, which ends the recursion: starting from depth 3, a path has
    // at most four names.
    int r = roll(rng);
    if (r < 4) continue;
    if (depth > 0 && r < 8)
      random_tree(rng, root / name, tag, depth - 1);
    else
      put_file(root / name, tag + ":" + tarvo::testing::str(root / name) + ":" + std::to_string(rng()));
  }
}

TEST_P(MergeMoveProperty, NeverLosesOrOverwritesAByte) {
  const bool cross_device = GetParam();
  std::size_t total_moved = 0, total_conflicts = 0, total_errors = 0;
#ifdef _WIN32
  // Each file operation costs far more under Wine; a fifth of the seeds keeps the run short.
  constexpr unsigned kSeeds = 12;
#else
  constexpr unsigned kSeeds = 60;
#endif
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A new folder for each seed, removed at the end of the round, so the trees do not pile up.
    TempDir tmp(testing::fast_scratch_parent());
    fs::path from = tmp / "src", to = tmp / "dst";
    std::mt19937 rng(seed);
    random_tree(rng, from, "src", 3);
    if (seed % 5 != 0) random_tree(rng, to, "dst", 3);  // sometimes the destination is new
    // For a destination that does not exist yet, tree() gives an empty map, so the checks below
    // need no special case.
    Tree src_before = tree(from), dst_before = tree(to);

    std::ostringstream log;
    MergeMoveResult r = merge_move_os_folder(tarvo::testing::str(from), tarvo::testing::str(to), log,
                                             cross_device ? cross_device_ops() : real_merge_move_ops());
    Tree src_after = tree(from), dst_after = tree(to);

    // Nothing that was in the destination changed.
    for (const auto& [rel, item] : dst_before) {
      auto it = dst_after.find(rel);
      ASSERT_TRUE(it != dst_after.end()) << rel;
      EXPECT_EQ(it->second, item) << rel;
    }
    std::set<std::string> conflicts(r.conflicts.begin(), r.conflicts.end());
    // A set drops repeats, so equal sizes mean that no conflict was listed twice.
    EXPECT_EQ(conflicts.size(), r.conflicts.size());
    std::uint32_t moved = 0;
    for (const auto& [rel, item] : src_before) {
      // Folders are not in the moved count; those left behind are checked further down.
      if (item == "d") continue;
      bool still_in_source = src_after.count(rel) != 0;
      if (still_in_source) {
        EXPECT_EQ(src_after[rel], item) << rel;
        // Left behind because its place was taken: a file or folder there already, or a
        // folder on its way that could not be made because a file holds that name.
        bool listed = conflicts.count(tarvo::testing::str(to / rel)) != 0;
        bool blocked_folder = false;
        // Walks up through the folders above the file: for "a/b/c" it looks at "a/b", then "a",
        // and stops at the empty path. If one of them was a file at the destination, the merge
        // could not get as far as this item.
        for (fs::path up = fs::path(rel).parent_path(); !up.empty(); up = up.parent_path())
          blocked_folder |= dst_before.count(up.generic_string()) && dst_before[up.generic_string()] != "d";
        // On two bool values != means exactly one of them. Either the file's own name was taken
        // and it is a conflict, or a folder above it was blocked and it is covered by that
        // folder's error; with both or neither, the report would be wrong.
        EXPECT_TRUE(listed != blocked_folder) << rel;
        EXPECT_TRUE(dst_before.count(rel) || blocked_folder) << rel;
      } else {
        ++moved;
        EXPECT_FALSE(dst_before.count(rel)) << rel;
        // If the file is missing at the destination, operator[] yields an empty string, which no
        // listed item equals, so a lost file fails here too.
        EXPECT_EQ(dst_after[rel], item) << rel;
      }
    }
    EXPECT_EQ(r.moved, moved);
    total_moved += moved;
    total_conflicts += r.conflicts.size();
    total_errors += r.errors.size();
    // Only folder-over-file clashes are errors.
    for (const std::string& e : r.errors) EXPECT_EQ(e.rfind("failed to create dir ", 0), 0u) << e;
    // The destination holds exactly its old content plus what was moved.
    for (const auto& [rel, item] : dst_after) {
      if (item != "d" && !dst_before.count(rel)) {
        // New folders are allowed, so only files are looked at. A file that came from nowhere in
        // the source compares against an empty string and fails.
        EXPECT_EQ(src_before[rel], item) << rel;
      }
    }
    // No emptied folder is left in the source (except one whose name a file holds at the
    // destination), and the source itself goes when emptied.
    for (const auto& [rel, item] : src_after) {
      if (item != "d" || !fs::is_empty(from / rel)) continue;
      bool blocked = false;
      // Unlike the walk above, this one starts at the folder itself, because the file at the
      // destination may hold this very name.
      for (fs::path up = rel; !up.empty(); up = up.parent_path())
        blocked |= dst_before.count(up.generic_string()) && dst_before[up.generic_string()] != "d";
      EXPECT_TRUE(blocked) << "empty folder left: " << rel;
    }
    // tree() is empty for a missing source as well as for an empty one, so a source folder left
    // standing after its last item moved fails here.
    EXPECT_EQ(fs::exists(from), !src_after.empty());
  }
  // The generated trees do reach every road: moves, conflicts and folder-over-file clashes.
  EXPECT_GT(total_moved, 200u * kSeeds / 60);
  // With 60 seeds the three floors are 200, 50 and 10; with 12 they are 40, 10 and 2. The
  // multiplication has to come first, as 12 / 60 is 0 in whole numbers.
  EXPECT_GT(total_conflicts, 50u * kSeeds / 60);
  EXPECT_GT(total_errors, 10u * kSeeds / 60);
}

// false runs the real rename and true the copying road, on the same seeds. The function turns the
// value into the end of the test's name, so a report shows which road failed.
INSTANTIATE_TEST_SUITE_P(RenameAndCopy, MergeMoveProperty, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CopyThenDelete" : "Rename"; });

}  // namespace
}  // namespace tarvo
