// Watching what a process asks of the file system: runs a command under strace (from Debian)
// and gives back its system calls, one record each, for tests that must prove a program
// writes nothing, creates nothing, or opens only what it should.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mag::testing {

struct TracedCall {
  std::string name;  // "openat"
  std::vector<std::string>
      args;            // as strace prints them: "AT_FDCWD", "\"/tmp/x\"", "O_RDONLY|O_CLOEXEC"
  std::string result;  // "3", "-1 ENOENT (No such file or directory)"
  std::string line;    // the whole line, for messages
};

// True when strace can run here (it is installed, and tracing is allowed).
bool canTrace();

// Runs `command` (a shell command) under strace, tracing `calls` (strace's -e trace= list,
// e.g. "%file,write"), without following children unless `threads` is set (then every thread
// and child of the command, each traced apart so that no call is split). status gets the
// command's exit status.
std::vector<TracedCall> traceCommand(const std::string& command, const std::string& calls,
                                     int* status = nullptr, bool threads = false);

// A quoted path argument without its quotes; empty when arg is no quoted string.
std::string unquoted(const std::string& arg);

// The calls of `all` that change the file system or write to a descriptor other than standard
// output and error: the ones a program that only reads must never make.
std::vector<TracedCall> writingCalls(const std::vector<TracedCall>& all);

// The calls that name a path outside dir (dir itself counts as inside).
std::vector<TracedCall> callsOutside(const std::vector<TracedCall>& all,
                                     const std::filesystem::path& dir);

}  // namespace mag::testing
