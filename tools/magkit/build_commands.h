// The command lines of build and check, kept beside the commands they run, as unpack and
// export keep theirs, so that main only hands them the parsed arguments.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace magkit {

class BuildCommands {
 public:
  explicit BuildCommands(CLI::App& app);
  // True when build or check was asked for.
  bool chosen() const;
  // Runs it; the exit status: 0 done (check: clean), 1 problems, 2 bad usage.
  int run();

 private:
  int runBuild();
  int runCheck();

  CLI::App* build_ = nullptr;
  CLI::App* check_ = nullptr;
  std::string buildSource_, buildOut_, checkDir_;
  bool quiet_ = false;
  bool json_ = false;
};

}  // namespace magkit
