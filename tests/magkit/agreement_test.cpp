// check reports what the reader meets: for each way a file of an issue can be there or not,
// check's finding and the reader's own open agree on the file taken and on the outcome.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "build_issue.h"
#include "check_issue.h"
#include "format/article.h"
#include "format/file_io.h"
#include "host/headless/headless_host.h"
#include "issue_fixture.h"
#include "platform/pc.h"

namespace magkit::test {
namespace {

struct Arrangement {
  const char* what;
  std::function<void(const fs::path& dir)> arrange;  // on an issue without sprA.pac
  int readerError;          // what the reader's open gives: 0, 2 or 5
  std::string checkKind;    // check's finding for the file ("" for none)
  std::string taken;        // the file both take, when it opens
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
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "sprA.pac"); }, 5, "unreadable-file", ""},
      {"a named pipe", [](const fs::path& d) { ::mkfifo((d / "SPRA.PAC").c_str(), 0600); }, 5, "unreadable-file", ""},
      {"a device", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "sprA.pac"); }, 5, "unreadable-file",
       ""},
      {"a link to nothing", [](const fs::path& d) { fs::create_symlink("gone", d / "sprA.pac"); }, 2,
       "unreadable-file", ""},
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

}  // namespace
}  // namespace magkit::test
