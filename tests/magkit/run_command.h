// Runs a program as a user would, from the tests: its exit status, what it wrote, and the most
// memory it held, so hostile inputs can be held to a memory bound.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace magkit::test {

struct CommandRun {
  int status = -1;  // exit status; 128 + N when a signal N ended it
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the largest resident set the program reached
};

// Runs `program` with `args` (no shell: every argument reaches it as it is, NULs aside),
// stdout and stderr into files in `scratch`, under GNU time for the peak.
CommandRun runCommand(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch);

// magkit itself.
CommandRun runMagkit(const std::vector<std::string>& args, const std::filesystem::path& scratch);

// Peak memory allowed for build and check on any input.
inline constexpr long kPeakLimitKilobytes = 100 * 1024;

}  // namespace magkit::test
