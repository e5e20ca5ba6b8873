// check reports what the reader meets: for each way a file of an issue can be there or not,
// check's finding and the reader's own open agree on the file taken and on the outcome.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "build_issue.h"
#include "check_issue.h"
#include "format/article.h"
#include "format/file_io.h"
#include "format/issue_files.h"
#include "host/headless/headless_host.h"
#include "issue_fixture.h"
#include "platform/pc.h"
#include "reader_tour.h"

namespace magkit::test {
namespace {

struct Arrangement {
  const char* what;
  std::function<void(const fs::path& dir)> arrange;  // on an issue without sprA.pac
  int readerError;                                   // what the reader's open gives: 0, 2 or 5
  std::string checkKind;                             // check's finding for the file ("" for none)
  std::string taken;                                 // the file both take, when it opens
};

std::vector<Arrangement> arrangements() {
  const auto article = [](const fs::path& path, const std::string& line) {
    mag::writeFileBytes(path, mag::encodeArticle({mag::ArticleLine(line.begin(), line.end())}));
  };
  return {
      {"exact name", [&](const fs::path& d) { article(d / "sprA.pac", "a"); }, 0, "", "sprA.pac"},
      {"other cases only: the first in byte order",
       [&](const fs::path& d) {
         article(d / "spra.pac", "lower");
         writeText(d / "SPRA.PAC", "");  // taken first: "SPRA.PAC" < "SprA.pac" < "spra.pac"
         article(d / "SprA.pac", "mixed");
       },
       0, "article-empty", "SPRA.PAC"},
      {"exact beside an empty other case",
       [&](const fs::path& d) {
         article(d / "sprA.pac", "exact");
         writeText(d / "SPRA.PAC", "");
       },
       0, "", "sprA.pac"},
      {"missing", [](const fs::path&) {}, 2, "missing-file", ""},
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "sprA.pac"); }, 5,
       "unreadable-file", ""},
      {"a named pipe", [](const fs::path& d) { ::mkfifo((d / "SPRA.PAC").c_str(), 0600); }, 5,
       "unreadable-file", ""},
      {"a device", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "sprA.pac"); }, 5,
       "unreadable-file", ""},
      {"a link to nothing", [](const fs::path& d) { fs::create_symlink("gone", d / "sprA.pac"); },
       2, "unreadable-file", ""},
      {"a link loop", [](const fs::path& d) { fs::create_symlink("sprA.pac", d / "sprA.pac"); }, 5,
       "unreadable-file", ""},
  };
}

TEST(CheckAndReader, AgreeOnEveryWayAFileCanBeThere) {
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "src");
  writeIssue(makeIssue(scratch / "src", nullptr), scratch / "clean");
  for (const Arrangement& a : arrangements()) {
    SCOPED_TRACE(a.what);
    const fs::path dir = scratch / "issue";
    fs::remove_all(dir);
    fs::copy(scratch / "clean", dir);
    fs::remove(dir / "sprA.pac");
    a.arrange(dir);

    std::vector<Finding> about;
    for (const Finding& f : checkIssue(dir)) {
      std::string lower = f.file;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "spra.pac") about.push_back(f);
    }
    if (a.checkKind.empty()) {
      EXPECT_TRUE(about.empty()) << findingsText(about);
    } else {
      ASSERT_EQ(about.size(), 1u) << findingsText(checkIssue(dir));
      EXPECT_EQ(about[0].kind, a.checkKind);
      if (!a.taken.empty()) {
        EXPECT_EQ(about[0].file, a.taken);
      }
    }

    mag::HeadlessHost host;
    mag::Pc pc(host, dir);
    mag::DosFile file;
    EXPECT_EQ(pc.tryOpen(file, "sprA.pac", 1), a.readerError);
    if (!a.taken.empty()) {
      EXPECT_EQ(file.path(), dir / a.taken);
    }
  }
}

// A directory that cannot be searched: the reader stops with "access denied" (5), not "file not
// found" (2), and check names every file unreadable. Root may search anything, so both look in
// a child that has given root up.
TEST(CheckAndReader, AgreeOnAnUnsearchableDirectory) {
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "src");
  writeIssue(makeIssue(scratch / "src", nullptr), scratch / "issue");
  ASSERT_EQ(::chmod((scratch / "issue").c_str(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    mag::HeadlessHost host;
    mag::Pc pc(host, scratch / "issue");
    mag::DosFile file;
    const int reader = pc.tryOpen(file, "GoldPlay.ovl", 1);
    int unreadable = 0;
    for (const Finding& f : checkIssue(scratch / "issue"))
      unreadable += f.kind == "unreadable-file" ? 1 : 0;
    // Both answers in one exit status: the reader's error, and whether check found every file
    // unreadable.
    ::_exit(reader * 2 + (unreadable == static_cast<int>(mag::issueFileNames().size()) ? 1 : 0));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod((scratch / "issue").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status) / 2, 5) << "the reader's open";
  EXPECT_EQ(WEXITSTATUS(status) % 2, 1) << "check's findings";
}

// The overlay and the picture buffer share the reader's heap: check flags exactly the overlays
// after which the reader's own run stops with a heap overflow.
TEST(CheckAndReader, AgreeOnTheLargestOverlayTheHeapHasRoomFor) {
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "src");
  writeIssue(makeIssue(scratch / "src", nullptr), scratch / "issue");
  const fs::path overlay = scratch / "issue" / std::string(mag::kOverlayFile);
  for (const std::uint64_t size :
       {mag::kOverlayMaxBytes, mag::kOverlayMaxBytes + 1, std::uint64_t{520} * 1024,
        std::uint64_t{600} * 1024, std::uint64_t{mag::kReaderHeapBytes}}) {
    SCOPED_TRACE(size);
    fs::resize_file(overlay, size);
    bool flagged = false;
    for (const Finding& f : checkIssue(scratch / "issue")) {
      if (f.kind != "overlay-too-large") continue;
      flagged = true;
      EXPECT_NE(f.message.find(std::to_string(size) + " bytes;"), std::string::npos) << f.message;
      EXPECT_NE(f.message.find("which holds " + std::to_string(mag::kReaderHeapBytes)),
                std::string::npos)
          << f.message;
    }
    int readerExit = 0;
    try {
      runReaderTour(scratch / "issue", false);
    } catch (const ReaderStopped& stop) {
      readerExit = stop.exitCode();
    }
    EXPECT_EQ(flagged, size > mag::kOverlayMaxBytes);
    EXPECT_EQ(readerExit, flagged ? 203 : 0);
  }
}

}  // namespace
}  // namespace magkit::test
