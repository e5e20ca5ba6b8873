// DOS files in the magazine directory, the heap, and the run-time error stop.
#include <sys/stat.h>

#include <functional>

#include "test_machine.h"

namespace mag::testing {
namespace {

using FilesTest = PcTest;

// Each name is checked against the files as they are on disk. "disk.pac" finds DISK.PAC only by
// ignoring case. "mag3.pac" and "MAG3.PAC" each open their own exact file, even though either name
// would match both files without case.
TEST_F(FilesTest, OpenFindsTheExactNameFirstThenAnyCase) {
  dir.writeText("DISK.PAC", "upper");
  dir.writeText("Mag2.pac", "mixed");
  dir.writeText("mag3.pac", "lower");
  dir.writeText("MAG3.PAC", "upper3");
  struct Case {
    const char* asked;
    const char* expected;
  } cases[] = {{"disk.pac", "upper"},
               {"mag2.PAC", "mixed"},
               {"mag3.pac", "lower"},
               {"MAG3.PAC", "upper3"},
               {"Mag3.Pac", "upper3"}};  // name order: "MAG3" < "mag3"
  // Each case opens a fresh DosFile with record size 1 and reads byte by byte until endOfFile, so
  // the whole content is compared and not just its first byte.
  for (const auto& c : cases) {
    DosFile f;
    ASSERT_EQ(pc.tryOpen(f, c.asked, 1), 0) << c.asked;
    std::string got;
    while (!pc.endOfFile(f)) got += static_cast<char>(pc.readByte(f));
    EXPECT_EQ(got, c.expected) << c.asked;
    pc.close(f);
  }
}

// A name that matches nothing gives 2. A name that matches something that is not a plain file in
// the directory gives 5, and so does any name with a path part, a separator, ".." or a drive
// letter.
TEST_F(FilesTest, OpenReportsDosErrors) {
  // "spra.pac" reaches this directory only through the case-blind match, and it gives 5, not 2:
  // the error depends on what the name finds.
  std::filesystem::create_directory(dir.path() / "sprA.pac");
  // mkfifo returns 0 on success; the fifo is a name that exists but is not a plain file.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.pac").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "sub");
  dir.writeText("sub/x.pac", "x");
  dir.writeText("real.pac", "x");
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"sprB.pac", 2},    {"", 2},           {"spra.pac", 5},
               {"fifo.pac", 5},    {"sub/x.pac", 5},  {"..", 5},
               {"../real.pac", 5}, {"sub\\x.pac", 5}, {"C:real.pac", 5}};
  for (const auto& c : cases) {
    DosFile f;
    EXPECT_EQ(pc.tryOpen(f, c.name, 1), c.error) << c.name;
    // Every failing open leaves the DosFile closed, so isOpen can be tested after tryOpen.
    EXPECT_FALSE(f.isOpen());
  }
}

// With record size 65000, fileSize counts whole records: 65004 bytes give 1, since the 4-byte tail
// is no record, and 64999 bytes give 0.
TEST_F(FilesTest, RecordsOf65000Bytes) {
  dir.writeText("full.pac", std::string(65000, 'a') + "tail");
  dir.writeText("short.pac", std::string(64999, 'b'));
  std::vector<std::uint8_t> buffer(65000);
  DosFile f;
  pc.open(f, "full.pac", 65000);
  EXPECT_EQ(pc.fileSize(f), 1);
  pc.readRecord(f, buffer);
  EXPECT_EQ(buffer.front(), 'a');
  EXPECT_EQ(buffer.back(), 'a');
  // The 4 bytes left after the one record do not make a record, so endOfFile is true even though
  // bytes remain.
  EXPECT_TRUE(pc.endOfFile(f));
  pc.close(f);

  DosFile g;
  pc.open(g, "short.pac", 65000);
  EXPECT_EQ(pc.fileSize(g), 0);
  // A record the file cannot fill throws ProgramStop instead of returning part of a buffer.
  try {
    pc.readRecord(g, buffer);
    FAIL() << "a short record must stop the program";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), 100);
    EXPECT_TRUE(stop.isRuntimeError());
    EXPECT_EQ(stop.message(), "Runtime error 100: read past end of file (short.pac)");
  }
}

// With record size 1, positions and fileSize are in bytes: seeking to 9 of 10 leaves exactly one
// byte to read.
TEST_F(FilesTest, SeekSizeAndEndOfFileCountBytes) {
  dir.writeText("sprkg.pac", "0123456789");
  DosFile f;
  pc.open(f, "sprkg.pac", 1);
  EXPECT_EQ(pc.fileSize(f), 10);
  pc.seek(f, 9);
  EXPECT_FALSE(pc.endOfFile(f));
  EXPECT_EQ(pc.readByte(f), '9');
  EXPECT_TRUE(pc.endOfFile(f));
  pc.seek(f, 20);  // seeking past the end is allowed; reading there is not
  EXPECT_TRUE(pc.endOfFile(f));
  // Seeking back from past the end makes the file readable again, so the position alone decides
  // endOfFile.
  pc.seek(f, 3);
  EXPECT_EQ(pc.readByte(f), '3');
}

// Each checked failure stops the run with its number, on the console and in the stop.
TEST_F(FilesTest, CheckedFailuresStopWithTheirNumber) {
  dir.writeText("a.pac", "ab");
  struct Case {
    const char* what;
    int code;
    std::string message;
    std::function<void(Pc&, DosFile&)> action;
  } cases[] = {
      {"missing", 2, "Runtime error 2: file not found (none.pac)",
       [](Pc& p, DosFile& f) { p.open(f, "none.pac", 1); }},
      {"read past end", 100, "Runtime error 100: read past end of file (a.pac)",
       [](Pc& p, DosFile& f) {
         p.open(f, "a.pac", 1);
         p.seek(f, 2);
         p.readByte(f);
       }},
      // DOS takes the position as unsigned: far past the end, so the seek succeeds and the
      // read that follows fails.
      {"negative seek, then a read", 100, "Runtime error 100: read past end of file (a.pac)",
       [](Pc& p, DosFile& f) {
         p.open(f, "a.pac", 1);
         p.seek(f, -32768);
         p.readByte(f);
       }},
      {"closed file", 103, "Runtime error 103: file not open (a.pac)",
       [](Pc& p, DosFile& f) {
         p.open(f, "a.pac", 1);
         p.close(f);
         p.readByte(f);
       }},
      {"heap", 203, "Runtime error 203: heap overflow error (65000 bytes)",
       [](Pc& p, DosFile&) {
         // The request of 65000 is over the 64000 limit, and the message gives the bytes asked
         // for, not the limit.
         p.heap().setHeapLimit(64000);
         p.getMem(65000);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own directory, host and Pc, so a console row or heap limit left by one
    // case cannot reach the next.
    TempDir d;
    d.writeText("a.pac", "ab");
    HeadlessHost h;
    Pc p(h, d.path());
    DosFile f;
    try {
      c.action(p, f);
      // An action that returns normally is a failure here, since every case is expected to stop.
      ADD_FAILURE() << "no stop";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.exitCode(), c.code);
      EXPECT_EQ(stop.message(), c.message);
      std::string firstRow;
      // The report is read back from text page 0, row 0, one character per column, for as many
      // columns as the message has.
      for (int column = 0; column < static_cast<int>(c.message.size()); ++column) {
        firstRow += static_cast<char>(p.vga().textChar(0, column, 0));
      }
      EXPECT_EQ(firstRow, c.message) << "the report is on the console too";
    }
  }
}

TEST_F(FilesTest, HeapHandsOutBlocksInConventionalMemoryAndTakesThemBack) {
  // The limit is 195024 bytes, enough for the two 65000-byte blocks taken here and for taking one
  // again after it is freed.
  pc.heap().setHeapLimit(3 * 65008);
  const FarPtr a = pc.getMem(65000);
  const FarPtr b = pc.getMem(65000);
  EXPECT_NE(a, b);
  // A segment times 16 (shift by 4) is its linear address, so both blocks lie in the heap segment
  // or above it, and b starts at least 65000 bytes after a, so the blocks do not overlap.
  EXPECT_GE(a.linear(), std::uint32_t{Memory::kHeapSegment} << 4);
  EXPECT_GE(b.linear(), a.linear() + 65000);
  pc.freeMem(a, 65000);
  EXPECT_EQ(pc.getMem(65000), a) << "a freed block is reused";
  try {
    // Freeing a pointer the heap never handed out stops with 204.
    pc.freeMem(FarPtr{0x2345, 0}, 10);
    FAIL();
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), 204);
  }
}

// halt throws the same ProgramStop as a run-time error, but isRuntimeError is false and the
// message is empty.
TEST_F(FilesTest, HaltEndsWithItsExitCodeAndNoMessage) {
  try {
    pc.halt(0);
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), 0);
    EXPECT_FALSE(stop.isRuntimeError());
    EXPECT_TRUE(stop.message().empty());
  }
}

}  // namespace
}  // namespace mag::testing
