// magkit: makes magazine issues from modern sources and checks issue directories.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <string_view>

#include "archive_commands.h"
#include "build_issue.h"
#include "check_issue.h"
#include "format/source_error.h"

namespace {

// Exit codes shared by all commands.
constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

constexpr const char* kVersion = "magkit " MAG_VERSION;

// An empty string names no directory; CLI11 would take it as one.
const CLI::Validator kNotEmpty(
    [](std::string& value) {
      return value.empty() ? std::string("an empty name is no directory") : std::string();
    },
    "", "not empty");

// A symbolic link loop or a missing directory is "not a directory" too, never a crash.
bool isDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

void printError(const std::exception& e) {
  // Several mistakes come one to a line.
  std::string_view lines = e.what();
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    std::cerr << "magkit: " << mag::printable(lines.substr(0, end)) << "\n";
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "magkit - the authoring toolkit of the disk magazine: build, check, unpack and export "
      "issues."};
  app.require_subcommand(1);
  app.set_version_flag("--version", kVersion);

  std::string buildSource;
  std::string buildOut;
  bool quiet = false;
  CLI::App* build = app.add_subcommand(
      "build",
      "Build a complete issue directory OUT from the sources in SRC (issue.toml, PNG pictures, "
      "UTF-8 texts, glyph and pointer files, a module or a score). OUT is replaced only when "
      "everything is built; on an error nothing in OUT changes.");
  build->add_option("SRC", buildSource, "issue source directory holding issue.toml")
      ->required()
      ->check(kNotEmpty);
  build->add_option("OUT", buildOut, "issue directory to create or replace")
      ->required()
      ->check(kNotEmpty);
  build->add_flag("-q,--quiet", quiet, "no progress lines on stderr");

  std::string checkDir;
  bool json = false;
  CLI::App* check = app.add_subcommand(
      "check",
      "Check an issue directory the way the reader will use it and list every problem with its "
      "file. Exit status 0: clean; 1: problems found; 2: bad usage.");
  check->add_option("DIR", checkDir, "issue directory")->required()->check(kNotEmpty);
  check->add_flag("--json", json, "print the findings as one JSON object on stdout");

  magkit::ArchiveCommands archive(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersion << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? kExitOk : kExitUsage;
  }

  if (archive.chosen()) return archive.run();
  try {
    if (*build) {
      if (!isDirectory(buildSource)) {
        std::cerr << "magkit build: " << mag::printable(buildSource) << ": not a directory\n";
        return kExitUsage;
      }
      std::vector<std::string> warnings;
      const auto files = magkit::makeIssue(buildSource, quiet ? nullptr : &std::cerr, &warnings);
      for (const std::string& w : warnings)
        std::cerr << "magkit build: warning: " << mag::printable(w) << "\n";
      magkit::writeIssue(files, buildOut, &std::cerr);
      if (!quiet) std::cerr << "magkit: wrote " << files.size() << " files to " << buildOut << "\n";
      return kExitOk;
    }
    if (!isDirectory(checkDir)) {
      std::cerr << "magkit check: " << mag::printable(checkDir) << ": not a directory\n";
      return kExitUsage;
    }
    if (magkit::isSourceDirectory(checkDir)) {
      std::cerr
          << "magkit check: " << mag::printable(checkDir)
          << " holds issue.toml: it is the sources of an issue, not an issue. Build it first with "
             "\"magkit build "
          << mag::printable(checkDir) << " OUT\", then check OUT.\n";
      return kExitUsage;
    }
    std::vector<magkit::Finding> warnings;
    const auto findings = magkit::checkIssue(checkDir, &warnings);
    if (json) {
      std::cout << magkit::findingsJson(checkDir, findings, warnings);
    } else {
      std::cout << magkit::findingsText(findings) << magkit::warningsText(warnings);
      if (findings.empty()) {
        std::cout << checkDir << ": no problems found\n";
      } else {
        std::cout << findings.size() << " problem(s) in " << checkDir << "\n";
      }
    }
    return findings.empty() ? kExitOk : kExitProblems;
  } catch (const std::exception& e) {
    printError(e);
    return kExitProblems;
  }
}
