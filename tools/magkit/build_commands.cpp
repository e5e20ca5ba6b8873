/*
 * Registers the build and check subcommands on a CLI11 app and runs the one that was parsed inside
 * cli::runCommand. runBuild lays out the whole issue in memory with makeIssue, prints its
 * warnings, and only then writes OUT through writeIssue. runCheck refuses a source directory with
 * a usage error, collects findings and warnings with checkIssue, and reports them either as text
 * lines or as one JSON object. The exit status comes from the cli constants.
 */
#include "build_commands.h"

#include <iostream>

#include "build_issue.h"
#include "check_issue.h"
#include "cli.h"
#include "format/source_error.h"

namespace magkit {

namespace {

// An empty string names no directory; CLI11 would take it as one.
const CLI::Validator kNotEmpty(
    [](std::string& value) {
      // CLI11 takes an empty returned string as acceptance and any other string as the error
      // message.
      return value.empty() ? std::string("an empty name is no directory") : std::string();
    },
    "", "not empty");

}  // namespace

BuildCommands::BuildCommands(CLI::App& app) {
  build_ = app.add_subcommand(
      "build",
      "Build a complete issue directory OUT from the sources in SRC (issue.toml, PNG pictures, "
      "UTF-8 texts, glyph and pointer files, a module or a score). OUT is replaced only when "
      "everything is built; on an error nothing in OUT changes.");
  build_->add_option("SRC", buildSource_, "issue source directory holding issue.toml")
      ->required()
      ->check(kNotEmpty);
  build_->add_option("OUT", buildOut_, "issue directory to create or replace")
      ->required()
      ->check(kNotEmpty);
  build_->add_flag("-q,--quiet", quiet_, "no progress lines on stderr");

  check_ = app.add_subcommand(
      "check",
      "Check an issue directory the way the reader will use it and list every problem with its "
      "file. Exit status 0: clean; 1: problems found; 2: bad usage.");
  check_->add_option("DIR", checkDir_, "issue directory")->required()->check(kNotEmpty);
  check_->add_flag("--json", json_, "print the findings as one JSON object on stdout");
}

bool BuildCommands::chosen() const { return build_->parsed() || check_->parsed(); }

int BuildCommands::run() {
  // When build was not parsed, check runs.
  return cli::runCommand([&] { return build_->parsed() ? runBuild() : runCheck(); });
}

int BuildCommands::runBuild() {
  if (!cli::isDirectory(buildSource_)) return cli::notADirectory("build", buildSource_);
  std::vector<std::string> warnings;
  const auto files = makeIssue(buildSource_, quiet_ ? nullptr : &std::cerr, &warnings);
  for (const std::string& w : warnings)
    std::cerr << "magkit build: warning: " << mag::printable(w) << "\n";
  // Notes of removed leftovers always go to stderr, even with --quiet.
  writeIssue(files, buildOut_, &std::cerr);
  if (!quiet_) std::cerr << "magkit: wrote " << files.size() << " files to " << buildOut_ << "\n";
  return cli::kExitOk;
}

int BuildCommands::runCheck() {
  if (!cli::isDirectory(checkDir_)) return cli::notADirectory("check", checkDir_);
  // A directory holding issue.toml but no title picture (found by the reader's name rule) counts
  // as sources; the usage error gives status 2.
  if (isSourceDirectory(checkDir_)) {
    const std::string dir = mag::printable(checkDir_);
    return cli::usageError("check", dir +
                                        " holds issue.toml: it is the sources of an issue, not "
                                        "an issue. Build it first with \"magkit build " +
                                        dir + " OUT\", then check OUT.");
  }
  std::vector<Finding> warnings;
  const auto findings = checkIssue(checkDir_, &warnings);
  if (json_) {
    std::cout << findingsJson(checkDir_, findings, warnings);
  } else {
    // Warnings follow the problems and are printed even when no problem was found.
    std::cout << findingsText(findings) << warningsText(warnings);
    if (findings.empty()) {
      std::cout << checkDir_ << ": no problems found\n";
    } else {
      std::cout << findings.size() << " problem(s) in " << checkDir_ << "\n";
    }
  }
  // Warnings alone never change the status: only findings make it kExitProblems.
  return findings.empty() ? cli::kExitOk : cli::kExitProblems;
}

}  // namespace magkit
