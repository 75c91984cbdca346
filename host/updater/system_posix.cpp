/*
 * Implements the updater's system calls for POSIX: private temporary files, child processes, and
 * the identity of the running executable. Failures are mostly thrown as std::runtime_error with
 * the system's text, while the path and stamp queries answer an empty string. The temporary file
 * and its folder are made together and removed together, so the path returned by
 * write_private_temp is all a caller has to keep. Children are started through posix_spawnp with
 * this process's environment and are always waited for.
 */
#include "system.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::updater::sys {
namespace {

// Reads errno at the moment of the call, so callers build the message before any cleanup that
// could overwrite it.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// The result points into the strings of `argv`, which must stay alive and unchanged while it is
// used. The closing null pointer marks the end of the list for spawn and exec.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

pid_t spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  auto args = c_args(argv);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so `rc` is what gets translated here, not errno.
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

}  // namespace

std::string write_private_temp(const std::string& file_name, std::string_view bytes) {
  if (file_name.empty() || file_name.find('/') != std::string::npos || file_name == "." || file_name == "..")
    throw std::runtime_error("bad installer file name");
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-update-XXXXXX";
  // mkdtemp replaces the six X characters in `pattern` itself and creates the folder with mode
  // 0700, so from here on `pattern` is the real folder name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error(errno_text("cannot create a temporary folder"));
  std::string path = pattern + "/" + file_name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::string why = errno_text("cannot write the installer");
    rmdir(pattern.c_str());
    throw std::runtime_error(why);
  }
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`. With empty `bytes` it
  // does not run and an empty file is left, which Updater::download uses to reserve a path.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = errno_text("cannot write the installer");
      close(fd);
      remove_private_temp(path);
      throw std::runtime_error(why);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result decides too.
  if (close(fd) != 0) {
    std::string why = errno_text("cannot write the installer");
    remove_private_temp(path);
    throw std::runtime_error(why);
  }
  return path;
}

void remove_private_temp(const std::string& path) {
  // The file goes first, because rmdir removes only an empty folder.
  unlink(path.c_str());
  auto slash = path.rfind('/');
  if (slash != std::string::npos) rmdir(path.substr(0, slash).c_str());
}

int run_and_wait(const std::vector<std::string>& argv) {
  pid_t pid = spawn(argv);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(errno_text("cannot wait for " + argv[0]));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  throw std::runtime_error(argv[0] + " ended by signal " + std::to_string(WTERMSIG(status)));
}

Finished run_and_wait_capturing(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(errno_text("cannot start " + argv[0]));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec, but the copy made by dup2 is not, so the child keeps the
  // pipe only as its standard error.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  auto args = c_args(argv);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end: while it is open, the read loop below would never see
  // the end of the pipe.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    if (rc == ENOENT) throw ProgramNotFound(argv[0] + " is not installed (not found on the search path)");
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  Finished out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t ignored = write(STDERR_FILENO, buf, static_cast<std::size_t>(n));
    (void)ignored;
    out.error_tail.append(buf, static_cast<std::size_t>(n));
    // Keeps the last 4096 bytes: a full tail plus a read of 1000 makes 5096, and the first 1000
    // are erased.
    if (out.error_tail.size() > 4096) out.error_tail.erase(0, out.error_tail.size() - 4096);
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained. The other way round, a child that fills the pipe
  // would block in its write while this process waits for it to end.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(errno_text("cannot wait for " + argv[0]));
  }
  if (!WIFEXITED(status)) throw std::runtime_error(argv[0] + " ended by signal " + std::to_string(WTERMSIG(status)));
  out.code = WEXITSTATUS(status);
  return out;
}

void start_detached(const std::string& program, const std::string&) {
  throw std::runtime_error("cannot start " + program + ": Windows installers start only on Windows");
}

std::string system_program(const std::string&) { return {}; }

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  // A file replaced while running shows as "path (deleted)".
  const std::string deleted = " (deleted)";
  // With the suffix cut off, the path names whatever now stands at that place, so a restart
  // reaches the new file.
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::string file_stamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  // Device, inode, size and modification time together: a file put in place by a rename shows
  // another inode even when its size is the same. The text is meant for equality tests only, as
  // the nanoseconds are not padded.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::string replace_process(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  auto c = c_args(argv);
  // On success execv does not return, so the line after it is reached only on failure, with errno
  // still set.
  execv(path.c_str(), c.data());
  return errno_text("cannot start " + path);
}

}  // namespace tarvo::updater::sys
