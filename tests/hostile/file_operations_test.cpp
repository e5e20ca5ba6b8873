// A whole run watched from outside: from the moment the run begins, the reader may open only
// files inside the issue directory, read-only, and may write, create, rename or remove nothing.
// Standard error (fd 2) takes the run-time error line, and nothing else is written anywhere.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "format/issue_files.h"
#include "reader_issue.h"
#include "strace_log.h"
#include "temp_dir.h"

namespace mag::testing {
namespace {

namespace fs = std::filesystem;

// Every call that takes a path, and every call that could write or change a file.
constexpr const char* kWatched =
    "%file,write,pwrite64,writev,pwritev,pwritev2,ftruncate,fallocate,sendfile,copy_file_range";

struct Layout {
  const char* name;
  bool upperCase;       // names only a case-blind match finds
  const char* removed;  // a file taken away ("" for none)
  int exitCode;
  int leastOpened;  // files the run must at least have opened to have got that far
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class WatchedRun : public ::testing::TestWithParam<Layout> {};

TEST_P(WatchedRun, OpensOnlyIssueFilesReadOnlyAndWritesNothing) {
  if (!canTrace()) GTEST_SKIP() << "strace cannot trace here";
  const Layout& layout = GetParam();
  TempDir dir;
  ReaderIssue().write(dir);
  if (*layout.removed != '\0') fs::remove(dir.path() / layout.removed);
  if (layout.upperCase) {
    for (const std::string& name : issueFileNames()) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (fs::exists(dir.path() / name)) fs::rename(dir.path() / name, dir.path() / upper);
    }
  }

  int status = -1;
  const std::vector<TracedCall> calls =
      traceCommand(std::string(VISIT_ISSUE_PATH) + " " + dir.path().string() + " 2>/dev/null",
                   kWatched, &status);
  EXPECT_EQ(status, layout.exitCode);

  // The process's own start (the loader, the libraries) comes before the run's first line.
  std::size_t begin = 0;
  while (begin < calls.size() && calls[begin].line.find("run begins") == std::string::npos) ++begin;
  ASSERT_LT(begin, calls.size()) << "the run never began";
  const std::vector<TracedCall> run(calls.begin() + static_cast<std::ptrdiff_t>(begin),
                                    calls.end());

  int opened = 0;
  for (const TracedCall& c : run) {
    if (c.name == "openat" && c.result.rfind("-1", 0) != 0) ++opened;
  }
  EXPECT_GE(opened, layout.leastOpened) << "the run opened too little to have read the issue";
  for (const TracedCall& c : writingCalls(run))
    ADD_FAILURE() << "writes or changes a file: " << c.line;
  for (const TracedCall& c : callsOutside(run, dir.path()))
    ADD_FAILURE() << "reaches outside the issue: " << c.line;
}

INSTANTIATE_TEST_SUITE_P(Issues, WatchedRun,
                         // A whole visit opens the overlay, the module, four pictures, the
                         // descriptions once per article item and every article.
                         ::testing::Values(Layout{"AsWritten", false, "", 0, 36},
                                           Layout{"UpperCaseNames", true, "", 0, 36},
                                           Layout{"ArticleMissing", false, "sprH.pac", 0, 34},
                                           Layout{"MenuMissing", false, "mag2.pac", 2, 5}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mag::testing
