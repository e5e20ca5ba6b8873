// magkit: makes magazine issues from modern sources and checks issue directories.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "archive_commands.h"
#include "build_issue.h"
#include "check_issue.h"
#include "format/source_error.h"

namespace {

// Exit codes shared by all commands.
constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"magkit - the authoring toolkit of the disk magazine: build, check, unpack and export issues."};
  app.require_subcommand(1);

  std::string buildSource;
  std::string buildOut;
  bool quiet = false;
  CLI::App* build = app.add_subcommand(
      "build", "Build a complete issue directory OUT from the sources in SRC (issue.toml, PNG pictures, "
               "UTF-8 texts, glyph and pointer files, a module or a score). OUT is replaced only when "
               "everything is built; on an error nothing in OUT changes.");
  build->add_option("SRC", buildSource, "issue source directory holding issue.toml")->required();
  build->add_option("OUT", buildOut, "issue directory to create or replace")->required();
  build->add_flag("-q,--quiet", quiet, "no progress lines on stderr");

  std::string checkDir;
  bool json = false;
  CLI::App* check = app.add_subcommand(
      "check", "Check an issue directory the way the reader will use it and list every problem with its "
               "file. Exit status 0: clean; 1: problems found; 2: bad usage.");
  check->add_option("DIR", checkDir, "issue directory")->required();
  check->add_flag("--json", json, "print the findings as one JSON object on stdout");

  magkit::ArchiveCommands archive(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? kExitOk : kExitUsage;
  }

  if (archive.chosen()) return archive.run();
  try {
    if (*build) {
      const auto files = magkit::makeIssue(buildSource, quiet ? nullptr : &std::cerr);
      magkit::writeIssue(files, buildOut);
      if (!quiet) std::cerr << "magkit: wrote " << files.size() << " files to " << buildOut << "\n";
      return kExitOk;
    }
    if (!std::filesystem::is_directory(checkDir)) {
      std::cerr << "magkit check: " << checkDir << ": not a directory\n";
      return kExitUsage;
    }
    const auto findings = magkit::checkIssue(checkDir);
    if (json) {
      std::cout << magkit::findingsJson(checkDir, findings);
    } else if (findings.empty()) {
      std::cout << checkDir << ": no problems found\n";
    } else {
      std::cout << magkit::findingsText(findings);
      std::cout << findings.size() << " problem(s) in " << checkDir << "\n";
    }
    return findings.empty() ? kExitOk : kExitProblems;
  } catch (const mag::SourceError& e) {
    std::cerr << "magkit: " << e.what() << "\n";
    return kExitProblems;
  } catch (const std::exception& e) {
    std::cerr << "magkit: " << e.what() << "\n";
    return kExitProblems;
  }
}
