// The command lines of unpack and export, kept beside the commands they run so that main
// only hands them the parsed arguments.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace magkit {

class ArchiveCommands {
 public:
  explicit ArchiveCommands(CLI::App& app);
  // True when unpack or export was asked for.
  bool chosen() const;
  // Runs it; the exit status: 0 done, 1 a problem with the issue or OUT, 2 bad usage.
  int run();

 private:
  int runUnpack();
  int runExport();

  CLI::App* unpack_ = nullptr;
  CLI::App* export_ = nullptr;
  std::string unpackDir_, unpackOut_, offset_ = "auto";
  std::vector<std::string> exportArgs_;
  unsigned jobs_ = 0;
  bool web_ = false;
  std::string webReader_;
  bool quiet_ = false;
};

}  // namespace magkit
