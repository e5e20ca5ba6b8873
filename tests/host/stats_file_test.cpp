// The benchmarks' counters file: taken only when it is an existing regular file. Whatever else
// the variable names is left as it is, and nothing waits on it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/sdl/stats_file.h"
#include "temp_dir.h"

namespace mag {
namespace {

namespace fs = std::filesystem;

struct StatsTarget {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  bool taken;
};

TEST(StatsFile, OnlyAnExistingRegularFileIsWrittenTo) {
  const std::vector<StatsTarget> cases = {
      {"an existing file, appended to",
       [](const fs::path& d) {
         std::ofstream(d / "stats") << "earlier\n";
         return d / "stats";
       },
       true},
      {"a name that does not exist, not created", [](const fs::path& d) { return d / "new"; },
       false},
      {"a named pipe nobody reads, not waited on",
       [](const fs::path& d) {
         ::mkfifo((d / "pipe").c_str(), 0600);
         // Opening a FIFO for writing in blocking mode with no reader would hang here instead of
         // failing, so this case returning at all is the check.
         return d / "pipe";
       },
       false},
      {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, false},
      {"a directory",
       [](const fs::path& d) {
         fs::create_directory(d / "dir");
         return d / "dir";
       },
       false},
      {"a link to a missing file, not created",
       [](const fs::path& d) {
         fs::create_symlink(d / "absent", d / "link");
         return d / "link";
       },
       false},
  };
  for (const StatsTarget& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path path = c.make(dir.path());
    // symlink_status looks at the entry itself without following links, so comparing it afterwards
    // catches a name that got created or a link that got replaced.
    const auto before = fs::symlink_status(path).type();
    std::FILE* file = openStatsFile(path.c_str());
    EXPECT_EQ(file != nullptr, c.taken);
    if (file != nullptr) {
      std::fputs("1.000 60 2 2 0.001\n", file);
      std::fclose(file);
      std::ifstream in(path);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, "earlier\n1.000 60 2 2 0.001\n");
    }
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
  }
}

}  // namespace
}  // namespace mag
