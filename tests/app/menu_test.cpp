// The menu grid: one table of pointer positions and buttons to cell, item and action, checked
// both on the pure grid and through HandleMenuClick on a machine; a missing article; and the
// bad description and article files that stop the run, each stop naming its file.
#include "app/menu.h"

#include <filesystem>

#include "format/text_byte_offset.h"
#include "input/loops.h"
#include "reader_machine.h"

namespace mag::testing {
namespace {

// One click on the 320-pixel screen (x, y and the button mask), with the column, row and item
// menuCellAt must give and the action menuActionOf must give.
struct GridCase {
  int x, y, buttons;
  int column, row, item;
  MenuAction action;
};

constexpr auto kNothing = MenuAction::Nothing;
constexpr auto kDescribe = MenuAction::Describe;
constexpr auto kOpen = MenuAction::Open;

// Columns are 80 pixels wide and rows 21 tall, with item = 4 × row + column. For example, (250,
// 90) falls in column 3, row 4, so it is item 19.
const GridCase kGrid[] = {
    // Column and row boundaries.
    {79, 0, 1, 0, 0, 0, kOpen},
    {80, 0, 1, 1, 0, 1, kOpen},
    {309, 0, 2, 3, 0, 3, kDescribe},
    {0, 20, 2, 0, 0, 0, kDescribe},
    {0, 21, 1, 0, 1, 4, kOpen},
    {79, 41, 2, 0, 1, 4, kDescribe},
    {0, 125, 1, 0, 5, 20, kOpen},
    {309, 125, 2, 3, 5, 23, kDescribe},
    // Rows 6..9 below the grid.
    {0, 126, 1, 0, 6, 24, kNothing},
    {309, 126, 2, 3, 6, 27, kNothing},
    {100, 150, 3, 1, 7, 29, kNothing},
    {200, 170, 1, 2, 8, 34, kNothing},
    {309, 189, 2, 3, 9, 39, kNothing},
    // The dead block, x 80..239, y 21..83, and the article cells around it.
    {80, 21, 1, 1, 1, 5, kNothing},
    {80, 21, 2, 1, 1, 5, kNothing},
    {160, 42, 3, 2, 2, 10, kNothing},
    {159, 63, 1, 1, 3, 13, kNothing},
    {239, 83, 2, 2, 3, 14, kNothing},
    {80, 20, 1, 1, 0, 1, kOpen},
    {240, 21, 2, 3, 1, 7, kDescribe},
    {10, 42, 2, 0, 2, 8, kDescribe},
    {240, 42, 1, 3, 2, 11, kOpen},
    {0, 63, 2, 0, 3, 12, kDescribe},
    {240, 83, 1, 3, 3, 15, kOpen},
    {0, 84, 1, 0, 4, 16, kOpen},
    {239, 84, 1, 2, 4, 18, kOpen},
    // Cell 17 on its own.
    {80, 84, 1, 1, 4, 17, kNothing},
    {159, 104, 2, 1, 4, 17, kNothing},
    // The quit cells do nothing here, with either button or both.
    {100, 110, 1, 1, 5, 21, kNothing},
    {100, 110, 2, 1, 5, 21, kNothing},
    {200, 110, 1, 2, 5, 22, kNothing},
    {239, 105, 2, 2, 5, 22, kNothing},
    {160, 120, 3, 2, 5, 22, kNothing},
    // Both buttons, or the middle one, open the article.
    {10, 10, 3, 0, 0, 0, kOpen},
    {250, 90, 3, 3, 4, 19, kOpen},
    {170, 5, 4, 2, 0, 2, kOpen},
};

// Each case is checked twice: on the pure grid functions, then through HandleMenuClick with the
// state reset to markers, so a case that must do nothing shows no trace of the case before it.
TEST(MenuGridTest, EveryBoundaryCellAndButton) {
  // No article files: an opened article is found missing and the handler returns.
  ReaderMachine m;
  // Only the description file is written, so Describe reads real records and Open finds its
  // article absent.
  m.dir.write("sprkg.pac", encodeDescriptions(m.issue.descriptions));
  InitPlanarMode(m.pc, m.st);
  for (const GridCase& c : kGrid) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << "," << c.y << ") buttons " << c.buttons);
    const MenuCell cell =
        menuCellAt(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
    EXPECT_EQ(cell.column, c.column);
    EXPECT_EQ(cell.row, c.row);
    EXPECT_EQ(cell.item, c.item);
    EXPECT_EQ(menuActionOf(cell, static_cast<std::int16_t>(c.buttons)), c.action);

    m.st.MouseX = static_cast<std::int16_t>(c.x);
    m.st.MouseY = static_cast<std::int16_t>(c.y);
    m.st.MouseButtons = static_cast<std::int16_t>(c.buttons);
    // ItemIndex -1 and LineText "before" are markers: the index must be overwritten on every
    // click, and the text only by a description.
    m.st.ItemIndex = -1;
    // From page 1, Describe must end at CurrentPage 2 with draw page 3, Open at CurrentPage 3, and
    // Nothing must stay at 1.
    m.st.CurrentPage = 1;
    SetDrawPage(m.st, 1);
    m.st.LineText = "before";
    m.st.ArticleFileName.clear();
    // Starts at 1 so that an Open shows by setting it to 0.
    m.st.ArticleMissing = 1;
    HandleMenuClick(m.pc, m.st);
    EXPECT_EQ(m.st.MenuColumn, c.column);
    EXPECT_EQ(m.st.MenuRow, c.row);
    EXPECT_EQ(m.st.ItemIndex, c.item) << "stored for every click";
    switch (c.action) {
      case MenuAction::Nothing:
        EXPECT_EQ(m.st.CurrentPage, 1);
        EXPECT_EQ(m.drawPage(), 1);
        EXPECT_EQ(m.st.LineText, "before");
        EXPECT_EQ(m.st.ArticleFileName, "");
        EXPECT_EQ(m.st.ArticleMissing, 1);
        break;
      case MenuAction::Describe: {
        const auto& text = m.issue.descriptions.texts[static_cast<std::size_t>(c.item)];
        // The decoded record plus the single trailing space that ShowItemDescription adds.
        EXPECT_EQ(m.st.LineText, std::string(text.begin(), text.end()) + ' ');
        EXPECT_EQ(m.st.CurrentPage, 2);
        EXPECT_EQ(m.drawPage(), 3);
        EXPECT_EQ(m.st.ArticleFileName, "");
        break;
      }
      case MenuAction::Open:
        // Article names are spr, then 'A' plus the item, then .pac; item 19 gives sprT.pac.
        EXPECT_EQ(m.st.ArticleFileName,
                  std::string("spr") + static_cast<char>('A' + c.item) + ".pac");
        // Expected 0 even though no article file was written.
        EXPECT_EQ(m.st.ArticleMissing, 0);
        EXPECT_EQ(m.st.CurrentPage, 3);
        EXPECT_EQ(m.st.LineText, "before");
        break;
    }
  }
}

// The click at (175, 8) is column 2, row 0, so item 2, whose file sprC.pac is removed. The handler
// must take the pointer off both menu pages, leave the article pages as the bare article picture,
// and go back to the menu.
TEST(MenuArticleTest, MissingArticleTakesThePointerOffAndTheMenuGoesOn) {
  ReaderMachine m;
  m.prepareScreens();
  std::filesystem::remove(m.dir.path() / "sprC.pac");
  // As at start-up: the pointer drawn on page 2 with page 3 shown, then two menu passes, so
  // both menu pages carry it.
  m.st.CurrentPage = 2;
  SetDrawPage(m.st, 2);
  ShowPage(m.pc, 3);
  m.holdMouse({40, 40}, 0);
  ReadMouse(m.pc, m.st);
  DrawPointer(m.pc, m.st);
  // Page 2's pointer position is set by hand to where DrawPointer just drew it.
  m.st.PointerX[2] = m.st.MouseX;
  m.st.PointerY[2] = m.st.MouseY;
  // The mouse moves onto item 2's cell with the left button held; the two passes then put the
  // pointer there on both menu pages.
  m.holdMouse({175, 8}, 1);
  MenuInputLoop(m.pc, m.st);
  MenuInputLoop(m.pc, m.st);
  Page withPointer = m.menuPicture();
  drawPointerInto(withPointer, {175, 8});
  ASSERT_TRUE(samePage(m.page(2), withPointer));
  ASSERT_TRUE(samePage(m.page(3), withPointer));

  HandleMenuClick(m.pc, m.st);

  EXPECT_EQ(m.st.ItemIndex, 2);
  EXPECT_EQ(m.st.ArticleMissing, 0);
  EXPECT_EQ(m.st.ArticleClosed, 0);
  // Both menu pages are bare again: the pointer came off each of them.
  EXPECT_TRUE(samePage(m.page(2), m.menuPicture()));
  EXPECT_TRUE(samePage(m.page(3), m.menuPicture()));
  EXPECT_TRUE(samePage(m.page(0), m.articlePicture()));
  EXPECT_TRUE(samePage(m.page(1), m.articlePicture()));
  // Page 2 is shown while page 3 is current, so the next pass draws on the hidden page.
  EXPECT_EQ(m.shownPage(), 2);
  EXPECT_EQ(m.st.CurrentPage, 3);
  EXPECT_EQ(m.st.PointerSaved[2], 1);
  EXPECT_EQ(m.st.PointerSaved[3], 1);
  // The failed open left no article file open.
  EXPECT_FALSE(m.st.ArticleFile.isOpen());

  // The next menu pass draws the pointer again on page 3.
  m.holdMouse({60, 70}, 1);
  MenuInputLoop(m.pc, m.st);
  Page next = m.menuPicture();
  drawPointerInto(next, {60, 70});
  EXPECT_TRUE(samePage(m.page(3), next));
  // Shown page 2 stays without a pointer until a pass draws on it.
  EXPECT_TRUE(samePage(m.page(2), m.menuPicture()));
}

// A bad file met by a click: the stop, its exit code and the message naming the file and what
// the reader was after.
struct BadFileCase {
  const char* name;
  const char* file;
  std::vector<std::uint8_t> bytes;  // empty with missing: the file is removed
  bool missing;
  Point click;
  int buttons;
  // 2 for a missing file, 100 for a read past the end.
  int exitCode;
  const char* message;
};

// Item 4's index entry is bytes 8 and 9, two bytes per item. The rest of the file is zero, and it
// is 48 bytes long unless told otherwise.
std::vector<std::uint8_t> indexWithEntry4(std::uint8_t high, std::uint8_t low,
                                          std::size_t size = 48) {
  std::vector<std::uint8_t> bytes(size, 0);
  bytes[8] = high;
  bytes[9] = low;
  return bytes;
}

// Item 4's entry points at 48, just past the index, where a record claims 10 bytes but only 3
// follow, so the fourth text read runs past the end.
std::vector<std::uint8_t> recordCutShort() {
  std::vector<std::uint8_t> bytes = indexWithEntry4(0, 48);
  bytes.push_back(10);
  for (char c : std::string("abc")) bytes.push_back(encodeTextByte(static_cast<std::uint8_t>(c)));
  return bytes;
}

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

// One bad file, then a single click through HandleMenuClick must stop the run with the case's exit
// code and message.
TEST_P(BadFileTest, StopsAtTheFirstClickThatNeedsIt) {
  const BadFileCase& c = GetParam();
  ReaderMachine m;
  // The whole issue is written first, so the case's file is the only bad one.
  m.issue.write(m.dir);
  InitPlanarMode(m.pc, m.st);
  if (c.missing) {
    std::filesystem::remove(m.dir.path() / c.file);
  } else {
    m.dir.write(c.file, c.bytes);
  }
  m.st.MouseX = static_cast<std::int16_t>(c.click.x);
  m.st.MouseY = static_cast<std::int16_t>(c.click.y);
  m.st.MouseButtons = static_cast<std::int16_t>(c.buttons);
  expectRuntimeStop(
      m, [&] { HandleMenuClick(m.pc, m.st); }, c.exitCode, c.message);
}

// Column 0, row 1, so item 4; the right button asks for its description.
constexpr Point kItem4{10, 30};
// Item 0, whose article file is sprA.pac.
constexpr Point kItem0{10, 10};

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{
            .name = "DescriptionsMissing",
            .file = "sprkg.pac",
            .bytes = {},
            .missing = true,
            .click = kItem4,
            .buttons = 2,
            .exitCode = 2,
            .message = "Runtime error 2: file not found (sprkg.pac)",
        },
        BadFileCase{
            .name = "IndexEntryPastTheEnd",
            .file = "sprkg.pac",
            .bytes = std::vector<std::uint8_t>(9, 0),
            .missing = false,
            .click = kItem4,
            .buttons = 2,
            .exitCode = 100,
            .message =
                "Runtime error 100: read past end of file (sprkg.pac: index entry of item 4)",
        },
        BadFileCase{
            .name = "RecordPastTheEnd",
            .file = "sprkg.pac",
            .bytes = indexWithEntry4(0x13, 0x88),
            .missing = false,
            .click = kItem4,
            .buttons = 2,
            .exitCode = 100,
            .message =
                "Runtime error 100: read past end of file (sprkg.pac: record of item 4 at 5000)",
        },
        BadFileCase{
            .name = "Entry8000h",
            .file = "sprkg.pac",
            .bytes = indexWithEntry4(0x80, 0x00),
            .missing = false,
            .click = kItem4,
            .buttons = 2,
            .exitCode = 100,
            .message =
                "Runtime error 100: read past end of file (sprkg.pac: record of item 4 at 32768)",
        },
        BadFileCase{
            .name = "EntryFFFFh",
            .file = "sprkg.pac",
            .bytes = indexWithEntry4(0xFF, 0xFF),
            .missing = false,
            .click = kItem4,
            .buttons = 2,
            .exitCode = 100,
            .message =
                "Runtime error 100: read past end of file (sprkg.pac: record of item 4 at 65535)",
        },
        BadFileCase{
            .name = "RecordCutShort",
            .file = "sprkg.pac",
            .bytes = recordCutShort(),
            .missing = false,
            .click = kItem4,
            .buttons = 2,
            .exitCode = 100,
            .message =
                "Runtime error 100: read past end of file (sprkg.pac: record of item 4 at 48)",
        },
        BadFileCase{
            .name = "EmptyArticle",
            .file = "sprA.pac",
            .bytes = {},
            .missing = false,
            .click = kItem0,
            .buttons = 1,
            .exitCode = 100,
            .message =
                "Runtime error 100: read past end of file (sprA.pac: line 1 of an empty article)",
        },
        BadFileCase{
            .name = "ArticleNotWholeLines",
            .file = "sprA.pac",
            .bytes = std::vector<std::uint8_t>(50, 0x7A),
            .missing = false,
            .click = kItem0,
            .buttons = 1,
            .exitCode = 100,
            .message = "Runtime error 100: read past end of file (sprA.pac: line 2 of an article "
                       "of 50 bytes, not whole lines of 47)",
        }),
    CaseName());

}  // namespace
}  // namespace mag::testing
