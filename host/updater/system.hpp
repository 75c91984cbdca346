// The few operating-system calls of the updater, one implementation per platform
// (system_posix.cpp, system_win32.cpp). Paths and command lines are UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::updater::sys {

// Writes `bytes` as `file_name` in a new folder that only this user can read (on Windows a new
// folder in the user's own temporary folder); answers the path. Throws std::runtime_error.
std::string write_private_temp(const std::string& file_name, std::string_view bytes);

// Removes a file written by write_private_temp and its folder.
void remove_private_temp(const std::string& path);

// Starts `argv` (argv[0] looked up in PATH) and waits for it. Answers its exit code; throws
// std::runtime_error when it cannot be started or ends by a signal.
int run_and_wait(const std::vector<std::string>& argv);

// A program to start that is not there (not found on the search path).
struct ProgramNotFound : std::runtime_error {
  using std::runtime_error::runtime_error;
};

#ifndef _WIN32
// What a program ended with: its exit code and the last 4 KiB it wrote to its standard error
// (passed on to this process's standard error as well).
struct Finished {
  int code = 0;
  std::string error_tail;
};

// run_and_wait that also reads the program's standard error; throws ProgramNotFound when argv[0]
// is not on the search path.
Finished run_and_wait_capturing(const std::vector<std::string>& argv);
#endif

// Starts `program` (a full path) with the whole `command_line`, whose first word is the program
// itself, and does not wait: a Windows installer that replaces this program. Windows only;
// elsewhere it throws. Throws std::runtime_error when the program cannot be started.
void start_detached(const std::string& program, const std::string& command_line);

// The full path of a program in the system's own folder ("msiexec.exe"); empty where there is none.
std::string system_program(const std::string& name);

// The running executable's path, and a stamp that changes when the file at `path` is replaced.
std::string executable_path();
std::string file_stamp(const std::string& path);

// Replaces this process with `path` run with `args` (argv[0] excluded). Returns only on failure,
// with the reason.
std::string replace_process(const std::string& path, const std::vector<std::string>& args);

}  // namespace tarvo::updater::sys
