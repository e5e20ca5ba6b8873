// The toolkit as a user runs it: exit codes, help and output of the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>

#include "format/file_io.h"
#include "issue_fixture.h"

namespace magkit::test {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result magkit(const ScratchDir& scratch, const std::string& args) {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  const std::string command =
      std::string(MAGKIT_PATH) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, mag::readFileText(out), mag::readFileText(err)};
}

TEST(MagkitCommand, HelpForEveryCommand) {
  ScratchDir scratch;
  for (const std::string args : {"--help", "build --help", "check --help"}) {
    const Result run = magkit(scratch, args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_NE(run.out.find("Usage"), std::string::npos) << args;
  }
  EXPECT_NE(magkit(scratch, "check --help").out.find("--json"), std::string::npos);
}

TEST(MagkitCommand, BadUsageExitsWithTwo) {
  ScratchDir scratch;
  for (const std::string& args :
       std::vector<std::string>{"", "frobnicate", "check", "check --no-such-option .",
                                "build onlyone", "check " + (scratch / "nowhere").string()}) {
    EXPECT_EQ(magkit(scratch, args).status, 2) << args;
  }
}

TEST(MagkitCommand, BuildThenCheckCleanThenCheckADefect) {
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "src");
  const std::string issue = (scratch / "issue").string();
  const Result build = magkit(scratch, "build " + (scratch / "src").string() + " " + issue);
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_NE(build.err.find("magkit: "), std::string::npos);  // progress lines

  const Result clean = magkit(scratch, "check --json " + issue);
  EXPECT_EQ(clean.status, 0);
  EXPECT_NE(clean.out.find("\"clean\": true"), std::string::npos) << clean.out;

  fs::remove(scratch / "issue" / "sprQ.pac");
  const Result defect = magkit(scratch, "check " + issue);
  EXPECT_EQ(defect.status, 1);
  EXPECT_NE(defect.out.find("sprQ.pac: missing-file"), std::string::npos) << defect.out;
}

TEST(MagkitCommand, BuildErrorNamesFileLineAndColumn) {
  ScratchDir scratch;
  IssueSource source;
  source.texts['M'] = "Preis: 5 \xE2\x82\xAC\n";
  source.writeTo(scratch / "src");
  const Result run = magkit(
      scratch, "build --quiet " + (scratch / "src").string() + " " + (scratch / "issue").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("articles/M.txt:1:10: "), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(scratch / "issue"));
}

}  // namespace
}  // namespace magkit::test
