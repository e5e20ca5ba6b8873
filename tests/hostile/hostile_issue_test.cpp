// Damaged issues: one file of a good issue changed at a boundary its format draws (or put out of
// reach), then a whole run that visits every menu cell with both buttons, reads every article to
// its last line and back, and quits. Each run must end normally or with the run-time error the
// format gives, naming the file; it must never crash, hang or change the directory. The outcome
// each case expects comes from the format rules below, not from what the reader happens to do.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dir_snapshot.h"
#include "format/article.h"
#include "format/description.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "reader_issue.h"
#include "steered_host.h"

#if defined(MAG_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

namespace mag::hostile {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ReaderIssue;
using testing::TempDir;

constexpr int kNormalEnd = 0;
constexpr int kModuleNotFound = 1;
constexpr int kNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kReadPastEnd = 100;

// --- The format rules, as the outcome of a whole visit ----------------------------------------

// A picture is read as one record of 65000 bytes; what follows is never read.
int pictureEnd(const Bytes& b) { return b.size() < kPictureFileSize ? kReadPastEnd : kNormalEnd; }

// The visit asks for the description of every article item. Each one reads its big-endian index
// entry, takes it as a signed position (8000h and above lie far past any end), and reads the
// length byte there and that many characters after it.
int descriptionEnd(const Bytes& b) {
  for (int item : kArticleItems) {
    const auto n = static_cast<std::size_t>(item);
    if (b.size() < 2 * n + 2) return kReadPastEnd;
    const auto position = static_cast<std::int16_t>(b[2 * n] << 8 | b[2 * n + 1]);
    if (position < 0 || static_cast<std::size_t>(position) >= b.size()) return kReadPastEnd;
    const auto p = static_cast<std::size_t>(position);
    if (p + 1 + b[p] > b.size()) return kReadPastEnd;
  }
  return kNormalEnd;
}

// An article is whole lines of 47 bytes, up to 681 lines; the visit reads every line the reader
// pages to, which is every line up to the 681st. An empty file fails at its first line, a cut
// line when it is reached.
int articleEnd(const Bytes& b) {
  if (b.empty()) return kReadPastEnd;
  const std::size_t readable = std::min(b.size(), kArticleMaxLines * kArticleLineLength);
  return readable % kArticleLineLength != 0 ? kReadPastEnd : kNormalEnd;
}

bool isArticleFile(const std::string& name) {
  return name.size() == 8 && name.starts_with("spr") && name != kDescriptionFileName;
}

// What a file's content makes of the run.
int contentEnd(const std::string& name, const Bytes& b) {
  if (name == kDescriptionFileName) return descriptionEnd(b);
  if (isArticleFile(name)) return articleEnd(b);
  for (std::string_view picture : kPictureFiles) {
    if (name == picture) return pictureEnd(b);
  }
  // The player's overlay is only loaded into memory, whatever it holds.
  return kNormalEnd;
}

// What can stand under a file's name.
enum class Entry : std::uint8_t { File, Missing, Directory, Fifo, Dangling, Unreadable };

// A name that gives no readable file: the module is then not found; an article is skipped, as
// if it were missing; any other file stops the run (2 for nothing there, 5 for something that
// cannot be read as a file).
int entryEnd(const std::string& name, Entry entry) {
  if (name == kModuleFile) return kModuleNotFound;
  if (isArticleFile(name)) return kNormalEnd;
  return entry == Entry::Missing || entry == Entry::Dangling ? kNotFound : kAccessDenied;
}

// --- The cases ---------------------------------------------------------------------------------

struct Case {
  std::string name;
  std::string file;                    // as the reader asks for it; "*" for every file
  std::function<Bytes(Bytes)> change;  // the new content, from the good one
  Entry entry = Entry::File;
  std::function<std::string(std::string)> storedAs;  // the name on disk
  std::string goodCopyAs;                            // the good content also under this name
  int moduleEnd = kNormalEnd;                        // for module contents: playable or not
};
// Named in test listings by its name, not by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Case row(std::string name, std::string file, std::function<Bytes(Bytes)> change = nullptr,
         Entry entry = Entry::File, std::function<std::string(std::string)> storedAs = nullptr,
         std::string goodCopyAs = "", int moduleEnd = kNormalEnd) {
  return {std::move(name),     std::move(file),       std::move(change), entry,
          std::move(storedAs), std::move(goodCopyAs), moduleEnd};
}

Bytes cutTo(Bytes b, std::size_t n) {
  b.resize(std::min(b.size(), n));
  return b;
}
Bytes longer(Bytes b) {
  b.push_back(0x1A);
  return b;
}
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string mixed(std::string s) {
  for (std::size_t i = 0; i < s.size(); i += 2)
    s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  return s;
}

// Description files: index entry `item` set to `position`.
std::function<Bytes(Bytes)> indexEntry(int item, std::uint16_t position) {
  return [=](Bytes b) {
    b[static_cast<std::size_t>(2 * item)] = static_cast<std::uint8_t>(position >> 8);
    b[static_cast<std::size_t>(2 * item + 1)] = static_cast<std::uint8_t>(position & 0xFF);
    return b;
  };
}
// A record of `length` bytes (of which `stored` are there) at the end, for item 0.
std::function<Bytes(Bytes)> lastRecord(int length, int stored) {
  return [=](Bytes b) {
    const auto at = static_cast<std::uint16_t>(b.size());
    b = indexEntry(0, at)(b);
    b.push_back(static_cast<std::uint8_t>(length));
    for (int i = 0; i < stored; ++i) b.push_back(static_cast<std::uint8_t>('a' + i % 26));
    return b;
  };
}
// A record of three characters at 7FFFh, the last position a signed entry can reach.
Bytes recordAtLastPosition(Bytes b) {
  b.resize(kDescriptionMaxPosition, ' ');
  b = indexEntry(0, kDescriptionMaxPosition)(b);
  for (const char c : {'\x03', 'E', 'n', 'd'}) b.push_back(static_cast<std::uint8_t>(c));
  return b;
}
// Line feeds, carriage returns, NULs, end-of-file marks and other control bytes in every
// character of every record, the index kept.
Bytes controlsInTexts(Bytes b) {
  static constexpr std::uint8_t kControls[] = {0x0A, 0x0D, 0x00, 0x1A, 0x09, 0x1B, 0x7F, 0xFF};
  std::size_t i = 0;
  for (std::size_t p = kDescriptionIndexBytes; p < b.size();) {
    const std::size_t length = b[p];
    for (std::size_t k = 1; k <= length && p + k < b.size(); ++k) b[p + k] = kControls[i++ % 8];
    p += length + 1;
  }
  return b;
}
Bytes allLineFeeds(Bytes b) {
  std::fill(b.begin(), b.end(), 0x0A);
  return b;
}
Bytes controlsEverywhere(Bytes b) {
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0x0A : i % 32);
  return b;
}
Bytes lines(std::size_t count, std::size_t extra = 0) {
  Bytes b(count * kArticleLineLength + extra);
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>('A' + (i / kArticleLineLength) % 26);
  return b;
}
std::function<Bytes(Bytes)> replaceWith(Bytes replacement) {
  return [r = std::move(replacement)](Bytes) { return r; };
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const auto add = [&](std::string name, std::string file, std::function<Bytes(Bytes)> change) {
    all.push_back(row(std::move(name), std::move(file), std::move(change)));
  };
  const auto entries = [&](const std::string& tag, const std::string& file) {
    for (auto [entry, what] : {std::pair{Entry::Missing, "Missing"},
                               {Entry::Directory, "Directory"},
                               {Entry::Fifo, "Fifo"},
                               {Entry::Dangling, "DanglingLink"},
                               {Entry::Unreadable, "Unreadable"}}) {
      all.push_back(row(tag + what, file, nullptr, entry));
    }
    all.push_back(row(tag + "UpperCaseName", file, nullptr, Entry::File, upper));
    all.push_back(row(tag + "MixedCaseName", file, nullptr, Entry::File, mixed));
  };

  // Pictures: a whole record of 65000 bytes.
  const std::map<std::string, std::string> pictures = {{"Title", "disk.pac"},
                                                       {"FontSheet", "magalpha.pac"},
                                                       {"ArticlePicture", "mag3.pac"},
                                                       {"Menu", "mag2.pac"}};
  unsigned seed = 1;
  for (const auto& [tag, file] : pictures) {
    add(tag + "Empty", file, replaceWith({}));
    add(tag + "OneByteShort", file, [](Bytes b) { return cutTo(b, kPictureFileSize - 1); });
    add(tag + "OneByteLong", file, longer);
    add(tag + "RandomBytes", file, replaceWith(randomBytes(kPictureFileSize, seed++)));
    entries(tag, file);
  }
  // Upper-case beside exact: the exact name wins; two case variants: the first in byte order.
  all.push_back(row(
      "TitleShortUpperBesideGoodExact", "disk.pac", [](Bytes b) { return cutTo(b, 1000); },
      Entry::File, upper, "disk.pac"));
  all.push_back(row(
      "TitleShortUpperBesideGoodMixed", "disk.pac", [](Bytes b) { return cutTo(b, 1000); },
      Entry::File, upper, "Disk.pac"));
  all.push_back(row(
      "TitleShortMixedBesideGoodUpper", "disk.pac", [](Bytes b) { return cutTo(b, 1000); },
      Entry::File, [](std::string) { return std::string("Disk.pac"); }, "DISK.PAC"));

  // Descriptions: 24 index entries, then records of a length byte and the characters.
  const std::string d = std::string(kDescriptionFileName);
  add("DescriptionsEmpty", d, replaceWith({}));
  add("DescriptionsIndexOneByteShort", d,
      [](Bytes b) { return cutTo(b, kDescriptionIndexBytes - 1); });
  add("DescriptionsOneByteShort", d, [](Bytes b) { return cutTo(b, b.size() - 1); });
  add("DescriptionsOneByteLong", d, longer);
  add("DescriptionsEntryAtTheEnd", d,
      [](Bytes b) { return indexEntry(23, static_cast<std::uint16_t>(b.size()))(b); });
  add("DescriptionsEntryPastTheEnd", d,
      [](Bytes b) { return indexEntry(11, static_cast<std::uint16_t>(b.size() + 9))(b); });
  add("DescriptionsEntry7FFFShortFile", d, indexEntry(4, 0x7FFF));
  add("DescriptionsEntry7FFFLongFile", d, recordAtLastPosition);
  add("DescriptionsEntry8000", d, indexEntry(0, 0x8000));
  add("DescriptionsEntryFFFF", d, indexEntry(20, 0xFFFF));
  add("DescriptionsRecordLength0", d, lastRecord(0, 0));
  add("DescriptionsRecordLength254", d, lastRecord(254, 254));
  add("DescriptionsRecordLength254OneShort", d, lastRecord(254, 253));
  add("DescriptionsRecordLength255", d, lastRecord(255, 255));
  add("DescriptionsRecordLength255OneShort", d, lastRecord(255, 254));
  add("DescriptionsControlBytesInTexts", d, controlsInTexts);
  add("DescriptionsAllLineFeeds", d, allLineFeeds);
  add("DescriptionsRandomIndexOnly", d, replaceWith(randomBytes(kDescriptionIndexBytes, 7)));
  add("DescriptionsRandomBytes", d, replaceWith(randomBytes(300, 8)));
  add("DescriptionsRandomLong", d, replaceWith(randomBytes(40000, 9)));
  entries("Descriptions", d);

  // Articles: whole lines of 47, at most 681 lines. The first, a middle and the last letter.
  const auto article = [](char letter) { return articleFileName(letter); };
  add("ArticleEmpty", article('A'), replaceWith({}));
  add("ArticleOneLineOneByteShort", article('A'), replaceWith(lines(0, 46)));
  add("ArticleOneLine", article('B'), replaceWith(lines(1)));
  add("ArticleOneLineOneByteLong", article('C'), replaceWith(lines(1, 1)));
  add("ArticleOneByteShort", article('D'), [](Bytes b) { return cutTo(b, b.size() - 1); });
  add("ArticleOneByteLong", article('E'), longer);
  add("ArticleSixteenLines", article('H'), replaceWith(lines(16)));
  add("ArticleSixteenLinesOneByteLong", article('I'), replaceWith(lines(16, 1)));
  add("ArticleSeventeenLinesOneByteShort", article('L'), replaceWith(lines(16, 46)));
  add("ArticleMostLines", article('M'), replaceWith(lines(kArticleMaxLines)));
  add("ArticleMostLinesOneByteShort", article('P'), replaceWith(lines(kArticleMaxLines - 1, 46)));
  add("ArticleMostLinesOneByteLong", article('Q'), replaceWith(lines(kArticleMaxLines, 1)));
  add("ArticleOneLineTooMany", article('S'), replaceWith(lines(kArticleMaxLines + 1)));
  add("ArticleControlBytesEverywhere", article('T'), controlsEverywhere);
  add("ArticleRandomWholeLines", article('U'),
      replaceWith(randomBytes(30 * kArticleLineLength, 10)));
  add("ArticleRandomBytes", article('X'), replaceWith(randomBytes(1000, 11)));
  entries("Article", article('A'));
  entries("LastArticle", article('X'));

  // The player's overlay is only loaded, the module only played.
  const std::string o = std::string(kOverlayFile);
  add("OverlayEmpty", o, replaceWith({}));
  add("OverlayRandomBytes", o, replaceWith(randomBytes(5000, 12)));
  entries("Overlay", o);
  const std::string m = std::string(kModuleFile);
  all.push_back(row("ModuleEmpty", m, replaceWith({}), Entry::File, nullptr, "", kModuleNotFound));
  all.push_back(row("ModuleRandomBytes", m, replaceWith(randomBytes(3000, 13)), Entry::File,
                    nullptr, "", kModuleNotFound));
  all.push_back(row("ModuleMissing", m, nullptr, Entry::Missing));
  all.push_back(row("ModuleDirectory", m, nullptr, Entry::Directory));

  // Every file of the issue under an upper-case or a mixed-case name.
  all.push_back(row("EveryNameUpperCase", "*", nullptr, Entry::File, upper));
  all.push_back(row("EveryNameMixedCase", "*", nullptr, Entry::File, mixed));
  return all;
}

// The outcome the rules give for a case, and the file the error must name.
int expectedEnd(const Case& c, const std::map<std::string, Bytes>& good) {
  if (c.file == "*") return kNormalEnd;
  if (c.entry != Entry::File) return entryEnd(c.file, c.entry);
  const Bytes content = c.change ? c.change(good.at(c.file)) : good.at(c.file);
  // The name rule: the exact name when there is one, else the first case-blind match in byte
  // order of the names.
  const std::string stored = c.storedAs ? c.storedAs(c.file) : c.file;
  const bool changedChosen =
      c.goodCopyAs.empty() || stored == c.file || (c.goodCopyAs != c.file && stored < c.goodCopyAs);
  if (!changedChosen) return kNormalEnd;
  if (c.file == kModuleFile) return c.moduleEnd;
  return contentEnd(c.file, content);
}

// --- Running a case ----------------------------------------------------------------------------

std::map<std::string, Bytes> writeGoodIssue(const TempDir& dir) {
  ReaderIssue issue;
  // Two articles long enough to page and scroll, the others one line: every case visits them
  // all, and the suite runs twice.
  for (auto& [item, text] : issue.articles) {
    if (item != kArticleItems.front() && item != kArticleItems.back()) text.resize(1);
  }
  issue.write(dir);
  std::map<std::string, Bytes> good;
  for (const std::string& name : issueFileNames()) good[name] = readWhole(dir.path() / name);
  return good;
}

void apply(const Case& c, const fs::path& dir, const std::map<std::string, Bytes>& good) {
  const std::vector<std::string> names =
      c.file == "*" ? issueFileNames() : std::vector<std::string>{c.file};
  for (const std::string& name : names) {
    const fs::path path = dir / name;
    fs::remove(path);
    const fs::path stored = dir / (c.storedAs ? c.storedAs(name) : name);
    switch (c.entry) {
      case Entry::Missing: break;
      case Entry::Directory: fs::create_directory(stored); break;
      case Entry::Fifo: ASSERT_EQ(::mkfifo(stored.c_str(), 0644), 0); break;
      case Entry::Dangling: fs::create_symlink(dir / ("gone-" + name), stored); break;
      case Entry::File:
      case Entry::Unreadable:
        writeWhole(stored, c.change ? c.change(good.at(name)) : good.at(name));
        if (c.entry == Entry::Unreadable) fs::permissions(stored, fs::perms::none);
        break;
    }
    if (!c.goodCopyAs.empty()) writeWhole(dir / c.goodCopyAs, good.at(name));
  }
}

// What the run in the child reports back.
struct Report {
  int exitCode = -1;
  bool runtimeError = false;
  bool steeringDone = false;
  int articlesRead = 0;
  std::uint32_t heapInUse = 0;
  char message[400] = {};
};

// One whole visit of dir, in a child process: a crash or a hang there is a finding here, and the
// child can give up root's right to read what nobody may read.
Report visitInChild(const fs::path& dir) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0) {
      // Root keeps its name and gives up its capabilities: what its owner may not read it may
      // not read either, while root's own folders (a build tree in a private folder) stay open
      // to it, as the music worker must be started from there.
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
      if (::syscall(SYS_capset, &header, none) != 0) ::_exit(90);
      // The leak checker inspects the process from outside; it must still be allowed to.
      ::prctl(PR_SET_DUMPABLE, 1);
    }
    // Far more than a visit takes; a run that spins without waiting is stopped here.
    ::alarm(300);
    Report r;
    {
      SteeredHost host;
      Pc pc(host, dir);
      State st;
      st.TitleMs = 0;
      VisitEverything visit(st);
      host.steer(std::ref(visit));
      answerDialog(host);
      const RunEnd end = runToEnd(pc, st);
      r.exitCode = end.exitCode;
      r.runtimeError = end.runtimeError;
      r.steeringDone = host.steeringDone();
      r.articlesRead = visit.articlesRead();
      r.heapInUse = pc.heap().bytesInUse();
      end.message.copy(r.message, sizeof r.message - 1);
    }
#if defined(MAG_SANITIZED)
    __lsan_do_leak_check();
#endif
    const bool sent = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::_exit(sent ? 0 : 91);
  }
  ::close(fds[1]);
  Report r;
  const bool got = ::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the run did not end by itself: "
      << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                              : "status " + std::to_string(WEXITSTATUS(status)));
  if (!got) r.exitCode = -1;
  return r;
}

bool containsIgnoringCase(std::string text, std::string part) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  std::transform(part.begin(), part.end(), part.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text.find(part) != std::string::npos;
}

class HostileIssue : public ::testing::TestWithParam<Case> {};

TEST_P(HostileIssue, EndsNormallyOrWithTheErrorTheFormatGives) {
  const Case& c = GetParam();
  TempDir dir;
  const std::map<std::string, Bytes> good = writeGoodIssue(dir);
  apply(c, dir.path(), good);
  const int expected = expectedEnd(c, good);
  const DirSnapshot before = snapshot(dir.path());

  const Report r = visitInChild(dir.path());

  EXPECT_EQ(r.exitCode, expected) << r.message;
  if (expected == kNormalEnd) {
    EXPECT_TRUE(r.steeringDone) << "the visit did not get through";
    const bool articleGone = isArticleFile(c.file) && c.entry != Entry::File;
    EXPECT_EQ(r.articlesRead, static_cast<int>(kArticleItems.size()) - (articleGone ? 1 : 0));
    EXPECT_EQ(r.heapInUse, 0u);
  } else if (expected == kModuleNotFound) {
    EXPECT_EQ(std::string(r.message), "Module Not Found");
  } else {
    EXPECT_TRUE(r.runtimeError);
    EXPECT_EQ(std::string(r.message).rfind("Runtime error " + std::to_string(expected) + ":", 0),
              0u)
        << r.message;
    EXPECT_TRUE(containsIgnoringCase(r.message, "(" + c.file)) << r.message;
  }
  EXPECT_EQ(snapshot(dir.path()), before) << "the run changed the issue directory";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileIssue, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace mag::hostile
