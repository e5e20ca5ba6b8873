// The toolkit as a user runs it: exit codes, help and output of the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <sstream>

#include "cli.h"
#include "format/file_io.h"
#include "issue_fixture.h"

namespace magkit::test {
namespace {

// Exit status and captured output of one run of the toolkit binary.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the binary at MAGKIT_PATH through the shell, with stdout and stderr redirected into files
// in scratch, then reads them back. args is passed unquoted, so callers must quote anything the
// shell would split. A run that does not exit normally reports status -1.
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
  // Each help text goes to stdout, with exit status 0.
  for (const std::string args : {"--help", "build --help", "check --help"}) {
    const Result run = magkit(scratch, args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_NE(run.out.find("Usage"), std::string::npos) << args;
  }
  EXPECT_NE(magkit(scratch, "check --help").out.find("--json"), std::string::npos);
}

TEST(MagkitCommand, BadUsageExitsWithTwo) {
  ScratchDir scratch;
  // Usage errors exit with 2: no command, an unknown command, a missing argument or option value,
  // an unknown option, a build with one folder, and a check of a folder that does not exist.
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
  // Progress lines go to stderr even when the build succeeds.
  EXPECT_NE(build.err.find("magkit: "), std::string::npos);  // progress lines

  const Result clean = magkit(scratch, "check --json " + issue);
  EXPECT_EQ(clean.status, 0);
  EXPECT_NE(clean.out.find("\"clean\": true"), std::string::npos) << clean.out;

  fs::remove(scratch / "issue" / "sprQ.pac");
  // A defect gives exit status 1 and is listed on stdout.
  const Result defect = magkit(scratch, "check " + issue);
  EXPECT_EQ(defect.status, 1);
  EXPECT_NE(defect.out.find("sprQ.pac: missing-file"), std::string::npos) << defect.out;
}

TEST(MagkitCommand, BuildErrorNamesFileLineAndColumn) {
  ScratchDir scratch;
  IssueSource source;
  source.texts['M'] = "Preis: 5 \xE2\x82\xAC\n";
  source.writeTo(scratch / "src");
  // --quiet leaves only the error on stderr. The character at column 10 is a three-byte UTF-8
  // sequence, the build must reject it, and no issue folder may be created.
  const Result run = magkit(
      scratch, "build --quiet " + (scratch / "src").string() + " " + (scratch / "issue").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("articles/M.txt:1:10: "), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(scratch / "issue"));
}

// Every command tells an error the same way: one "magkit:" line for each line of it. A line
// break inside a name is no line of the message: it is shown as \x0A.
TEST(MagkitCommand, EveryCommandTellsAnErrorTheSameWay) {
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "src");
  const std::string src = (scratch / "src").string();
  const std::string issue = (scratch / "issue").string();
  ASSERT_EQ(magkit(scratch, "build --quiet " + src + " " + issue).status, 0);
  // OUT under a folder that is not there, whose name holds a line break.
  const std::string out = "'" + (scratch / "two\nlines" / "out").string() + "'";
  for (const std::string& command : {"build --quiet " + src, "unpack --quiet " + issue,
                                     "export --quiet " + issue}) {
    SCOPED_TRACE(command);
    const Result run = magkit(scratch, command + " " + out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "magkit: " + (scratch / "two").string() +
                           "\\x0Alines/out: its parent directory does not exist\n");
  }
}

TEST(MagkitErrors, EachLineOfAMessageIsAMagkitLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.txt:1:2: one", "magkit: a.txt:1:2: one\n"},
      {"a.txt:1:2: one\nb.txt:3:4: two", "magkit: a.txt:1:2: one\nmagkit: b.txt:3:4: two\n"},
      {"bell \a in a line", "magkit: bell \\x07 in a line\n"},
      {"", ""},
  };
  // Each line of the message gets its own prefix, control characters become \xNN, and an empty
  // message prints nothing.
  for (const auto& [message, told] : cases) {
    std::ostringstream out;
    cli::reportError(out, message);
    EXPECT_EQ(out.str(), told) << message;
  }
}

}  // namespace
}  // namespace magkit::test
