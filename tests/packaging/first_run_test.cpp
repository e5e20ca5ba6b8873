// Where magreader finds its sample issue, and the line a run in a folder without an issue adds
// to its run-time error.
#include "main/first_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "test_support.h"

namespace mag {
namespace {

namespace fs = std::filesystem;

// Install location of the sample issue relative to a prefix, so the scratch folder stands in for
// the prefix and "bin/magreader" for the installed binary.
const fs::path kInstalled = fs::path("bin") / kInstalledSampleFromBin;  // prefix-relative

// Each case gets its own scratch folder, so folders and files made for one case never reach the
// next.
TEST(SampleIssue, IsFoundFromTheFolderOfTheExecutable) {
  struct Case {
    const char* name;
    std::vector<fs::path> folders;  // made under the scratch folder
    std::vector<fs::path> files;
    fs::path executable;           // relative to the scratch folder
    std::optional<fs::path> want;  // relative to the scratch folder
  };
  // A build-tree "sample-issue" counts only when it is a directory beside the executable; when
  // both places exist, the installed one is returned.
  const std::vector<Case> cases = {
      {"installed", {kInstalled}, {}, "bin/magreader", kInstalled.lexically_normal()},
      {"build tree", {"build/sample-issue"}, {}, "build/magreader", fs::path("build/sample-issue")},
      {"installed wins over a stray build-tree folder",
       {kInstalled, "bin/sample-issue"},
       {},
       "bin/magreader",
       kInstalled.lexically_normal()},
      {"neither", {"bin", "share/magreader"}, {}, "bin/magreader", std::nullopt},
      {"a file of that name is no issue",
       {"build"},
       {"build/sample-issue"},
       "build/magreader",
       std::nullopt},
      {"another program's folder", {"build/sample-issue"}, {}, "other/magreader", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::TempDir scratch;
    for (const fs::path& folder : c.folders) fs::create_directories(scratch.path() / folder);
    // Writing one byte makes a regular file under the folder name, which must not be taken for an
    // issue.
    for (const fs::path& file : c.files) std::ofstream(scratch.path() / file) << "x";
    const auto got = findSampleIssue(scratch.path() / c.executable);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.name;
      // The expected path is normalized because kInstalled is joined from parts, and
      // findSampleIssue's result is compared in normalized form.
      EXPECT_EQ(*got, (scratch.path() / *c.want).lexically_normal()) << c.name;
    } else {
      // The streamed message is built only when the expectation fails, that is, when got holds a
      // value, so the dereference is reached only then.
      EXPECT_FALSE(got.has_value()) << c.name << ": " << got->string();
    }
  }
  // An empty executable path yields no issue instead of resolving against the current folder.
  EXPECT_FALSE(findSampleIssue({}).has_value());
}

TEST(SampleIssue, TheRunningProgramIsFoundThroughProc) {
  // The test binary locates itself, so the name checked below is that of this test target.
  const fs::path self = executablePath(nullptr);
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(self.is_absolute());
  EXPECT_EQ(self.filename(), "first_run_tests");
}

// Only exit code 2 flagged as a run-time error gets a hint; the sample suffix is added only when a
// sample path is known, and the folder is printed as given, spaces included.
TEST(FirstRunHint, FollowsOnlyAMissingFileOfTheIssue) {
  const fs::path sample = "/usr/share/magreader/sample-issue";
  struct Case {
    int exitCode;
    bool runtimeError;
    fs::path dir;
    std::optional<fs::path> sample;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {2, true, "/home/anna/alt", sample,
       "magreader: /home/anna/alt holds no complete issue. Open one with: magreader -C DIR "
       "(or the sample issue: magreader --sample)"},
      {2, true, "/home/anna/alt", std::nullopt,
       "magreader: /home/anna/alt holds no complete issue. Open one with: magreader -C DIR"},
      {2, true, "/tmp/Meine Hefte", fs::path("/opt/mag reader/share/magreader/sample-issue"),
       "magreader: /tmp/Meine Hefte holds no complete issue. Open one with: magreader -C DIR "
       "(or the sample issue: magreader --sample)"},
      {0, false, "/home/anna/alt", sample, std::nullopt},    // a normal end
      {1, false, "/home/anna/alt", sample, std::nullopt},    // "Module Not Found"
      {2, false, "/home/anna/alt", sample, std::nullopt},    // exit 2 that is no run-time error
      {5, true, "/home/anna/alt", sample, std::nullopt},     // a file there but unreadable
      {100, true, "/home/anna/alt", sample, std::nullopt},   // a file there but too short
      {203, true, "/home/anna/alt", sample, std::nullopt},   // out of memory
      {130, false, "/home/anna/alt", sample, std::nullopt},  // Ctrl+C
  };
  for (const Case& c : cases) {
    EXPECT_EQ(missingIssueHint(c.exitCode, c.runtimeError, c.dir, c.sample), c.want)
        << c.exitCode << (c.runtimeError ? " run-time error" : "") << " in " << c.dir;
  }
}

// The built reader in a folder that holds no issue, under the test X display.
TEST(FirstRunHint, TheBuiltReaderAddsItAfterTheRunTimeError) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  testing::TempDir empty;
  testing::TempDir out;
  int status = -1;
  // Stderr goes to a file in a second scratch folder so the folder the reader runs in stays empty;
  // the dummy SDL audio driver needs no sound device and stdin is closed off.
  const std::string stdoutText =
      test::capture("cd '" + empty.path().string() +
                        "' && SDL_AUDIODRIVER=dummy " MAGREADER_PATH " --pixel-exact 2>'" +
                        (out.path() / "err").string() + "' </dev/null",
                    &status);
  std::ifstream errFile(out.path() / "err");
  std::vector<std::string> lines;
  for (std::string line; std::getline(errFile, line);) lines.push_back(line);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(stdoutText, "");
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "Runtime error 2: file not found (GoldPlay.ovl)");
  // The reader reports its working folder resolved, so the scratch path is canonicalized before
  // comparing, e.g. when the temporary folder lies behind a symlink.
  EXPECT_EQ(lines[1],
            "magreader: " + fs::canonical(empty.path()).string() +
                " holds no complete issue. Open one with: magreader -C DIR (or the sample issue: "
                "magreader --sample)");
}

}  // namespace
}  // namespace mag
