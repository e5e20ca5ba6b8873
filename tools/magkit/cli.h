// What every magkit command shares at the terminal: its exit codes, the test for a directory
// argument, and how progress and errors are told, one "magkit:" line each.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace magkit::cli {

inline constexpr int kExitOk = 0;
// Problems with the issue, its sources or OUT (check: problems found).
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

// A symbolic link loop or a missing directory is "not a directory" too, never a crash.
bool isDirectory(const std::string& path);

// A progress line, when progress goes anywhere.
void say(std::ostream* progress, std::string_view line);

// Each line of the message as a "magkit:" line of its own: several mistakes come one to a line.
void reportError(std::ostream& out, std::string_view message);

// "magkit COMMAND: WHAT" on stderr, for an argument the command cannot take; kExitUsage.
int usageError(std::string_view command, std::string_view what);
// The same for an argument that should name a directory.
int notADirectory(std::string_view command, const std::string& path);

// Runs a command: its exit code, or kExitProblems once what stopped it has been reported.
int runCommand(const std::function<int()>& command);

}  // namespace magkit::cli
