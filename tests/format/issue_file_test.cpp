// The one rule by which the reader and magkit check find and open an issue's files.
#include "format/issue_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "temp_dir.h"

namespace mag {
namespace {

namespace fs = std::filesystem;

// Writes raw bytes, creating or truncating; write errors go unchecked and show only as a wrong
// lookup result.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file from offset 0 in one call, bounded by its reported size.
std::string contents(const IssueFile& file) {
  const auto bytes = file.read(0, static_cast<std::size_t>(file.size()), "t");
  return std::string(bytes.begin(), bytes.end());
}

// One lookup case. `arrange` fills a fresh directory, and `found` is the name openIssueFile
// reports: the matched entry, or the wanted name when none matched. `contents` is null when the
// file must not open.
struct Lookup {
  const char* what;
  std::function<void(const fs::path& dir)> arrange;
  const char* wanted;
  IssueFileFault fault;
  const char* found;     // the entry's name, when there is one
  const char* contents;  // what it reads, when it opens
};

TEST(IssueFile, ExactNameFirstThenTheFirstCaseBlindMatchInByteOrder) {
  const std::vector<Lookup> cases = {
      {"exact", [](const fs::path& d) { put(d / "disk.pac", "lower"); }, "disk.pac",
       IssueFileFault::None, "disk.pac", "lower"},
      {"only another case", [](const fs::path& d) { put(d / "DISK.PAC", "upper"); }, "disk.pac",
       IssueFileFault::None, "DISK.PAC", "upper"},
      {"exact beside other cases",
       [](const fs::path& d) {
         // The wanted Disk.pac exists exactly, so it wins over the other case variants, whatever
         // their byte order.
         put(d / "DISK.PAC", "upper");
         put(d / "disk.pac", "lower");
         put(d / "Disk.pac", "mixed");
       },
       "Disk.pac", IssueFileFault::None, "Disk.pac", "mixed"},
      {"several cases, none exact: byte order, whatever the listing order",
       [](const fs::path& d) {
         // DISK.Pac wins because upper-case ASCII sorts below lower case: 'I' (0x49) comes before
         // 'i' (0x69) in the second byte.
         put(d / "disk.PAC", "c");
         put(d / "Disk.pac", "b");
         put(d / "DISK.Pac", "a");
       },
       "disk.pac", IssueFileFault::None, "DISK.Pac", "a"},
      {"case blindness is ASCII only",
       [](const fs::path& d) {
         // The entry differs from the wanted name only in non-ASCII bytes, which are not folded,
         // so nothing matches.
         put(d / "\xC3\x84"
                 "x.pac",
             "umlaut");
       },
       "\xC3\xA4"
       "x.pac",
       IssueFileFault::NoSuchName,
       "\xC3\xA4"
       "x.pac",
       nullptr},
      {"nothing of that name", [](const fs::path&) {}, "mag2.pac", IssueFileFault::NoSuchName,
       "mag2.pac", nullptr},
      {"an empty name", [](const fs::path&) {}, "", IssueFileFault::NoSuchName, "", nullptr},
      {"a path", [](const fs::path& d) { fs::create_directory(d / "sub"); }, "sub/x.pac",
       IssueFileFault::BadName, "sub/x.pac", nullptr},
      {"a climb", [](const fs::path&) {}, "../x.pac", IssueFileFault::BadName, "../x.pac", nullptr},
      {"a drive", [](const fs::path&) {}, "C:x.pac", IssueFileFault::BadName, "C:x.pac", nullptr},
      {"a backslash", [](const fs::path&) {}, "a\\x.pac", IssueFileFault::BadName, "a\\x.pac",
       nullptr},
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "SPRA.PAC"); }, "sprA.pac",
       IssueFileFault::Directory, "SPRA.PAC", nullptr},
      {"a named pipe", [](const fs::path& d) { ::mkfifo((d / "sprA.pac").c_str(), 0600); },
       "sprA.pac", IssueFileFault::Fifo, "sprA.pac", nullptr},
      {"a device", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "sprA.pac"); },
       "sprA.pac", IssueFileFault::Device, "sprA.pac", nullptr},
      {"a link to nothing", [](const fs::path& d) { fs::create_symlink("gone", d / "sprA.pac"); },
       "sprA.pac", IssueFileFault::Dangling, "sprA.pac", nullptr},
      {"a link loop", [](const fs::path& d) { fs::create_symlink("SPRA.PAC", d / "SPRA.PAC"); },
       "sprA.pac", IssueFileFault::Loop, "SPRA.PAC", nullptr},
      {"a link to a file",
       [](const fs::path& d) {
         // Through a link to a regular file the file opens, yet the reported name stays the link's
         // own.
         put(d / "real", "linked");
         fs::create_symlink("real", d / "sprA.pac");
       },
       "sprA.pac", IssueFileFault::None, "sprA.pac", "linked"},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh temporary directory, so no entries carry over.
    testing::TempDir dir;
    c.arrange(dir.path());
    const OpenedIssueFile opened = openIssueFile(dir.path(), c.wanted);
    // The fault's description, with its system error, prints only on failure.
    EXPECT_EQ(opened.fault, c.fault) << describeIssueFileFault(opened.fault, opened.error);
    EXPECT_EQ(opened.name, c.found);
    EXPECT_EQ(opened.file.isOpen(), c.contents != nullptr);
    if (c.contents != nullptr && opened.file.isOpen()) {
      EXPECT_EQ(contents(opened.file), c.contents);
      // The path joins the directory with the found entry name, not the wanted one.
      EXPECT_EQ(opened.path, dir.path() / c.found);
    }
  }
}

// A directory that cannot be searched: nothing in it can be read, and that is not the same as
// a missing file. Root may search anything, so the lookup runs in a child that is not root.
TEST(IssueFile, AnUnsearchableDirectoryIsNoMissingFile) {
  testing::TempDir dir;
  put(dir.path() / "disk.pac", "x");
  // Mode 0 removes search permission, so the existing entry cannot be looked up.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // setgid runs before setuid because after dropping the user id the group could no longer be
    // changed. Exit 100 reports that this failed, so no checked fault may equal 100.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(static_cast<int>(openIssueFile(dir.path(), "DISK.PAC").fault));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "could not give up root";
  EXPECT_EQ(static_cast<IssueFileFault>(WEXITSTATUS(status)), IssueFileFault::DirUnreadable);
}

TEST(IssueFile, ReadsAreBoundedByTheCaller) {
  testing::TempDir dir;
  put(dir.path() / "big.pac", "x");
  fs::resize_file(dir.path() / "big.pac", std::uint64_t{4} << 30);  // sparse: no disk, no time
  const OpenedIssueFile opened = openIssueFile(dir.path(), "BIG.PAC");
  ASSERT_TRUE(opened.file.isOpen());
  EXPECT_EQ(opened.file.size(), std::uint64_t{4} << 30);
  EXPECT_EQ(opened.file.read(0, 10, "big.pac").size(), 10u);
  // A read is capped by both the requested count and the file's end: 10 bytes asked for, 3 before
  // the end, give 3.
  EXPECT_EQ(opened.file.read((std::uint64_t{4} << 30) - 3, 10, "big.pac").size(), 3u);
}

}  // namespace
}  // namespace mag
