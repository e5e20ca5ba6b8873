// magkit check against hostile issue directories: one row per kind of fault, run as a user runs
// the program. Each ends with its exit status and a finding (or message) naming the file, within
// the memory bound, and with --json as valid UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "build_issue.h"
#include "format/file_io.h"
#include "format/module.h"
#include "score.h"
#include "format/utf8.h"
#include "issue_fixture.h"
#include "run_command.h"

namespace magkit::test {
namespace {

// The temporary stream writes one byte and is closed at the end of the statement; resize_file then
// grows the file to size without writing the rest, which reads back as zeros.
void writeSparse(const fs::path& path, std::uint64_t size) {
  std::ofstream(path, std::ios::binary).put('x');
  fs::resize_file(path, size);
}

// Removes the file and puts something else under the same name, for spoils that need a non-file.
void replaceWith(const fs::path& path, const std::function<void(const fs::path&)>& make) {
  fs::remove(path);
  make(path);
}

// A small, good module encoded from a one-pattern score; the truncation rows cut copies of it.
std::vector<std::uint8_t> goodModule() {
  return mag::encodeModule(
      magkit::parseScore("instrument 1 square 40\npattern a\nC-2:1 ... ... ...\norder a\n", "s"));
}

// Stops at the first fault; an empty string counts as valid.
bool validUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = mag::utf8::decodeAt(text, i);
    if (d.fault != mag::utf8::Fault::None) return false;
    i += d.length;
  }
  return true;
}

struct HostileCheck {
  const char* name;
  std::function<void(const fs::path& issue)> spoil;
  int status;
  // Which stream is searched follows from status: stderr when it is 2, otherwise stdout.
  std::string says;  // on stdout for findings, on stderr for a refused DIR
  bool json = false;
  std::function<fs::path(const fs::path& issue)> dir =
      nullptr;                 // the DIR argument, when not the issue
  // Checked only when not empty, and always against stdout.
  std::string neverSays = {};  // on stdout, when a finding would be a false one
};

std::vector<HostileCheck> hostileChecks() {
  const auto module = [](const fs::path& d) { return d / "magissu1.mod"; };
  return {
      {"a module of 2 GB (sparse)", [&](const fs::path& d) { writeSparse(module(d), 2ull << 30); },
       1, "magissu1.mod: module-too-large: 2147483648 bytes"},
      {"an article of 2 GB (sparse)",
       [](const fs::path& d) { writeSparse(d / "sprA.pac", 2ull << 30); }, 1,
       "sprA.pac: article-too-long"},
      {"a description file of 2 GB (sparse)",
       [](const fs::path& d) { fs::resize_file(d / "sprkg.pac", 2ull << 30); }, 0,
       "no problems found"},
      {"a picture of 2 GB (sparse)",
       [](const fs::path& d) { fs::resize_file(d / "mag2.pac", 2ull << 30); }, 0,
       "no problems found"},
      {"random bytes for a module",
       [&](const fs::path& d) {
         std::vector<std::uint8_t> noise(5000);
         // A fixed seed gives the same 5,000 bytes on each run; each byte is the top byte of the
         // generator's state.
         std::uint32_t seed = 7;
         for (auto& b : noise)
           b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
         mag::writeFileBytes(module(d), noise);
       },
       1,
       "magissu1.mod: module-unplayable: not a module libxmp can play (not a module format libxmp "
       "knows)"},
      {"a module cut off in its patterns",
       [&](const fs::path& d) {
         auto bytes = goodModule();
         // 1500 bytes keep the 1084-byte header used by the next row and cut the data that follows
         // it.
         bytes.resize(1500);
         mag::writeFileBytes(module(d), bytes);
       },
       1, "magissu1.mod: module-unplayable"},
      {"a module that is only a header",
       [&](const fs::path& d) {
         auto bytes = goodModule();
         bytes.resize(1084);
         mag::writeFileBytes(module(d), bytes);
       },
       1, "magissu1.mod: module-unplayable"},
      {"a gzip-compressed module",
       [&](const fs::path& d) {
         // A ten-byte gzip header prefixed to a good module; the finding must name the
         // compression.
         std::vector<std::uint8_t> gzip = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 3};
         const auto good = goodModule();
         gzip.insert(gzip.end(), good.begin(), good.end());
         mag::writeFileBytes(module(d), gzip);
       },
       1, "magissu1.mod: module-unplayable: not a module libxmp can play (a gzip-compressed file"},
      {"a directory under an issue name",
       [](const fs::path& d) {
         replaceWith(d / "sprB.pac", [](const fs::path& p) { fs::create_directory(p); });
       },
       1, "sprB.pac: unreadable-file: a directory, not a file"},
      {"a named pipe under an issue name",
       [](const fs::path& d) {
         replaceWith(d / "sprC.pac", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); });
       },
       1, "sprC.pac: unreadable-file: a named pipe, not a file"},
      {"a device under an issue name",
       [](const fs::path& d) {
         // The link leads to a device, and the finding calls it a device, so check follows the
         // link before it classifies the entry.
         replaceWith(d / "sprD.pac", [](const fs::path& p) { fs::create_symlink("/dev/null", p); });
       },
       1, "sprD.pac: unreadable-file: a device, not a file"},
      {"a link to nothing under an issue name",
       [](const fs::path& d) {
         replaceWith(d / "sprE.pac", [](const fs::path& p) { fs::create_symlink("gone", p); });
       },
       1, "sprE.pac: unreadable-file: a symbolic link to nothing"},
      {"a symbolic link loop under an issue name, in JSON",
       [](const fs::path& d) {
         // The link's target is its own name, so resolving it loops.
         replaceWith(d / "sprH.pac", [](const fs::path& p) { fs::create_symlink("sprH.pac", p); });
       },
       1,
       "{\"file\": \"sprH.pac\", \"kind\": \"unreadable-file\", \"message\": \"a symbolic link "
       "loop",
       true},
      {"case variants: the reader takes the first in byte order",
       [](const fs::path& d) {
         fs::rename(d / "sprI.pac", d / "Spri.pac");
         // Upper-case letters sort before lower-case ones, so the empty SPRI.PAC is the one read,
         // and the finding names it.
         writeText(d / "SPRI.PAC", "");  // "SPRI.PAC" < "Spri.pac"
       },
       1, "SPRI.PAC: article-empty"},
      {"a directory name that is not UTF-8, in JSON",
       [](const fs::path& d) { fs::rename(d, d.parent_path() / "gr\xFC\xDF"); }, 0,
       "\"clean\": true", true, [](const fs::path& d) { return d.parent_path() / "gr\xFC\xDF"; }},
      {"a description file whose size lies (a link into /sys)",
       [](const fs::path& d) {
         // These /sys files report 4096 bytes but give fewer on reading; neverSays makes sure the
         // check does not go on to judge a padded buffer.
         replaceWith(d / "sprkg.pac", [](const fs::path& p) {
           fs::create_symlink("/sys/devices/system/cpu/online", p);
         });
       },
       1, "sprkg.pac: short-read: reports 4096 bytes, gave ", false, nullptr,
       "character-outside-font"},
      {"an article whose size lies (a link into /sys)",
       [](const fs::path& d) {
         replaceWith(d / "sprA.pac", [](const fs::path& p) {
           fs::create_symlink("/sys/devices/system/cpu/possible", p);
         });
       },
       1, "sprA.pac: short-read: reports 4096 bytes, gave ", false, nullptr,
       "4096 bytes are not whole lines"},
      {"an overlay of 600 KB",
       [](const fs::path& d) { writeSparse(d / "GoldPlay.ovl", 600 << 10); }, 1,
       "GoldPlay.ovl: overlay-too-large: 614400 bytes; with the 65000-byte picture buffer the "
       "reader needs 679408 bytes of its heap, which holds 589824; it stops loading the overlay"},
      {"an overlay of 520 KB",
       [](const fs::path& d) { writeSparse(d / "GoldPlay.ovl", 520 << 10); }, 1,
       "GoldPlay.ovl: overlay-too-large: 532480 bytes; with the 65000-byte picture buffer the "
       "reader needs 597488 bytes of its heap, which holds 589824; it stops when it takes the "
       "picture buffer"},
      {"the sources of an issue", [](const fs::path&) {}, 2,
       "holds issue.toml: it is the sources of an issue", false,
       [](const fs::path& d) { return d.parent_path() / "src"; }},
      {"a DIR that is a symbolic link loop",
       [](const fs::path& d) { fs::create_symlink("loop", d.parent_path() / "loop"); }, 2,
       "loop: not a directory", false, [](const fs::path& d) { return d.parent_path() / "loop"; }},
  };
}

TEST(HostileCheck, EachFaultIsAFindingOfItsFileOrABadDirectory) {
  // The good issue is built once and copied for each row.
  ScratchDir clean;
  IssueSource().writeTo(clean / "src");
  writeIssue(makeIssue(clean / "src", nullptr), clean / "issue");
  for (const HostileCheck& c : hostileChecks()) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    fs::copy(clean / "src", scratch / "src", fs::copy_options::recursive);
    // Without the recursive option, copy takes only the files directly inside issue.
    fs::copy(clean / "issue", scratch / "issue");
    c.spoil(scratch / "issue");
    // Most rows check the spoiled issue; rows with dir name another path, such as the sources or a
    // link loop.
    const fs::path dir = c.dir ? c.dir(scratch / "issue") : scratch / "issue";
    std::vector<std::string> args = {"check"};
    if (c.json) args.push_back("--json");
    args.push_back(dir.string());
    fs::create_directory(scratch / "run");
    const CommandRun run = runMagkit(args, scratch / "run");

    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // Status 2 is a refused DIR, reported on stderr; findings go to stdout.
    const std::string& said = c.status == 2 ? run.err : run.out;
    EXPECT_NE(said.find(c.says), std::string::npos) << "missing: " << c.says << "\nin: " << said;
    if (!c.neverSays.empty()) {
      EXPECT_EQ(run.out.find(c.neverSays), std::string::npos) << run.out;
    }
    if (c.json) {
      EXPECT_TRUE(validUtf8(run.out)) << run.out;
    }
    // The bound holds for every row, including the sparse files of gigabytes.
    EXPECT_LT(run.peakKilobytes, kPeakLimitKilobytes);
  }
}

}  // namespace
}  // namespace magkit::test
