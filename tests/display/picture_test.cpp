// Picture files: the rows drawn for each last row, the palette of the first picture only
// (register 255 never), whole files only, and the stops for short and missing files.
#include "display/picture.h"

#include <filesystem>

#include "host/program_stop.h"
#include "reader_machine.h"

namespace mag::testing {
namespace {

// PictureMachine gives each test a freshly written issue directory, a picture buffer of
// kPictureFileSize bytes taken from the machine's memory, PaletteLoaded cleared and planar mode
// set, so all four pages start blank and no palette has been taken yet.
struct PictureMachine : ReaderMachine {
  PictureMachine() {
    issue.write(dir);
    st.PictureBuffer = pc.getMem(static_cast<std::uint32_t>(kPictureFileSize));
    st.PaletteLoaded = 0;
    InitPlanarMode(pc, st);
  }
  // ASSERT_EQ stops at the first DAC register that differs from the title picture's palette and
  // reports its index, instead of flooding the log with every later register.
  void expectTitlePalette() {
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
      const Rgb6& c = issue.title.palette[i];
      ASSERT_EQ(pc.vga().dac(static_cast<int>(i)), (std::array<std::uint8_t, 3>{c.r, c.g, c.b}))
          << "register " << i;
    }
  }
};

class LastRowTest : public ::testing::TestWithParam<int> {};

// With CurrentPage 3 and drawing page 1, loading the title must put rows 0 to lastRow on page 1
// and leave pages 0, 2 and 3 blank; CurrentPage and the shown page must not move.
TEST_P(LastRowTest, DrawsRowsUpToLastRowOnTheDrawingPageOnly) {
  const int lastRow = GetParam();
  PictureMachine m;
  m.st.CurrentPage = 3;
  SetDrawPage(m.st, 1);
  LoadPicture(m.pc, m.st, "disk", static_cast<std::int16_t>(lastRow));

  Page expected = m.issue.title.pixels;
  // For lastRow 50, rows 51 to the bottom are cleared from the expected page; for -1 or -32768 the
  // clear starts at row 0, so the expected page is entirely blank.
  clearInto(expected, 0, kScreenWidth - 1, lastRow + 1, kScreenHeight - 1);
  EXPECT_TRUE(samePage(m.page(1), expected));
  for (int page : {0, 2, 3}) EXPECT_TRUE(samePage(m.page(page), blankPage())) << "page " << page;
  EXPECT_EQ(m.drawPage(), 1);
  EXPECT_EQ(m.shownPage(), 0);
  EXPECT_EQ(m.st.CurrentPage, 3);
  // The palette comes with the first picture, also when no row is drawn.
  EXPECT_EQ(m.st.PaletteLoaded, 1);
  m.expectTitlePalette();
}

// These values cover the full height, a middle row, a single row, and two negative values for
// which no row is drawn.
INSTANTIATE_TEST_SUITE_P(Rows, LastRowTest, ::testing::Values(199, 50, 0, -1, -32768));

TEST(PictureTest, OnlyTheFirstPicturesPaletteAndNeverRegister255) {
  PictureMachine m;
  // A 256th palette entry where the file's unread bytes lie: the DAC must never see it.
  std::vector<std::uint8_t> title = encodePicture(m.issue.title);
  // Bytes 765 to 767 of the encoded title are set to 63, so register 255 would change if the
  // loader read that far.
  title[765] = title[766] = title[767] = 63;
  m.dir.write("disk.pac", title);
  // Register 255 is captured before any load, so the later check compares it with its starting
  // value rather than with the file.
  const auto register255 = m.pc.vga().dac(255);

  // Three pictures go onto three different drawing pages; only the first may set the palette,
  // while the third must still draw its pixels.
  SetDrawPage(m.st, 1);
  LoadPicture(m.pc, m.st, "disk", 199);
  SetDrawPage(m.st, 0);
  LoadPicture(m.pc, m.st, "magalpha", 50);
  SetDrawPage(m.st, 2);
  LoadPicture(m.pc, m.st, "mag2", 199);

  m.expectTitlePalette();
  EXPECT_EQ(m.pc.vga().dac(255), register255);
  EXPECT_TRUE(samePage(m.page(2), m.menuPicture())) << "later pictures still draw";
}

// When PaletteLoaded is already 1, even the first load in this machine must leave the whole DAC
// table and the flag unchanged.
TEST(PictureTest, PaletteAlreadyLoadedIsKept) {
  PictureMachine m;
  m.st.PaletteLoaded = 1;
  const auto dac = m.pc.vga().dacTable();
  LoadPicture(m.pc, m.st, "disk", 0);
  EXPECT_EQ(m.pc.vga().dacTable(), dac);
  EXPECT_EQ(m.st.PaletteLoaded, 1);
}

// Two loads and two copies, one inside each page pair; unmodelledWrites staying 0 shows that every
// VGA access made along the way is one the emulated card models.
TEST(PictureTest, WholePicturesAndCopiesUseOnlyWhatTheVgaModels) {
  PictureMachine m;
  SetDrawPage(m.st, 2);
  LoadPicture(m.pc, m.st, "mag2", 199);
  SetDrawPage(m.st, 0);
  LoadPicture(m.pc, m.st, "mag3", 199);
  m.st.SourcePage = 2;
  m.st.TargetPage = 3;
  CopyPage(m.pc, m.st);
  m.st.SourcePage = 0;
  m.st.TargetPage = 1;
  CopyPage(m.pc, m.st);
  EXPECT_TRUE(samePage(m.page(3), m.menuPicture()));
  EXPECT_TRUE(samePage(m.page(1), m.articlePicture()));
  EXPECT_EQ(m.pc.vga().unmodelledWrites(), 0u);
}

struct SizeCase {
  const char* name;
  // For example, 65100 pads the encoding with 0xEE bytes, and -1 leaves no disk.pac at all.
  long bytes;    // of disk.pac; negative: no file
  int exitCode;  // 0: loads
  const char* message;
};

class PictureSizeTest : public ::testing::TestWithParam<SizeCase> {};

// disk.pac is always removed first and rewritten only for a non-negative size, so the Missing case
// really finds no file.
TEST_P(PictureSizeTest, LoadsWholeFilesAndStopsOtherwise) {
  const SizeCase& c = GetParam();
  PictureMachine m;
  std::vector<std::uint8_t> bytes = encodePicture(m.issue.title);
  std::filesystem::remove(m.dir.path() / "disk.pac");
  if (c.bytes >= 0) {
    // resize either cuts the encoded title down to c.bytes or pads it with 0xEE bytes up to that
    // size.
    bytes.resize(static_cast<std::size_t>(c.bytes), 0xEE);
    m.dir.write("disk.pac", bytes);
  }
  // The DAC is captured before the load, so a stopped load can be shown to leave the palette
  // untouched.
  const auto dac = m.pc.vga().dacTable();
  SetDrawPage(m.st, 1);
  if (c.exitCode == 0) {
    LoadPicture(m.pc, m.st, "disk", 199);
    EXPECT_TRUE(samePage(m.page(1), m.issue.title.pixels));
    EXPECT_EQ(m.st.PaletteLoaded, 1);
    return;
  }
  expectRuntimeStop(
      m, [&] { LoadPicture(m.pc, m.st, "disk", 199); }, c.exitCode, c.message);
  // A stop must leave nothing partly done: page 1 stays blank, PaletteLoaded stays 0 and the DAC
  // is unchanged.
  EXPECT_TRUE(samePage(m.page(1), blankPage())) << "nothing drawn";
  EXPECT_EQ(m.st.PaletteLoaded, 0);
  EXPECT_EQ(m.pc.vga().dacTable(), dac);
}

// Sizes of 65000 and above load; 64999 and 0 stop with code 100; a missing file stops with code 2.
const SizeCase kSizeCases[] = {
    {.name = "Exactly65000", .bytes = 65000, .exitCode = 0, .message = ""},
    {.name = "Longer", .bytes = 65100, .exitCode = 0, .message = ""},
    {.name = "Short64999",
     .bytes = 64999,
     .exitCode = 100,
     .message = "Runtime error 100: read past end of file (disk.pac)"},
    {.name = "Empty",
     .bytes = 0,
     .exitCode = 100,
     .message = "Runtime error 100: read past end of file (disk.pac)"},
    {.name = "Missing",
     .bytes = -1,
     .exitCode = 2,
     .message = "Runtime error 2: file not found (disk.pac)"},
};
INSTANTIATE_TEST_SUITE_P(Files, PictureSizeTest, ::testing::ValuesIn(kSizeCases), CaseName());

}  // namespace
}  // namespace mag::testing
