// The text-mode helpers: BIOS registers, pages, the curtain and the double-line box.
#include "setup/text_screen.h"

#include <functional>
#include <string>
#include <vector>

#include "text_screen_model.h"

namespace mag::testing {
namespace {

// Registers full of leftovers, as another BIOS call might leave them.
Registers junkRegisters() {
  Registers r;
  r.ax = r.bx = r.cx = r.dx = r.es = 0xFFFF;
  r.flags = 0xFFFF;
  return r;
}

// Page 0 filled with a pattern that no helper writes, so what they keep shows.
void paintPattern(Pc& pc) {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      pc.vga().putTextCell(static_cast<std::uint32_t>((row * 80 + column) * 2),
                           static_cast<std::uint8_t>('a' + (row + column) % 26), 0x1E);
    }
  }
}

Screen patternScreen() {
  Screen s;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      s.at(column, row) = {static_cast<std::uint8_t>('a' + (row + column) % 26), 0x1E};
    }
  }
  return s;
}

struct FrameCase {
  const char* name;
  std::int16_t x1, y1, x2, y2;
};

class DrawFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DrawFrameTest, BuildsTheBoxOnPageZeroAndKeepsTheRest) {
  const FrameCase& c = GetParam();
  Screen expected = patternScreen();
  expected.box(c.x1, c.y1, c.x2, c.y2);
  Screen shaded;
  shaded.fill({176, kBright});

  // Leftover registers and another page on screen must not change the outcome.
  for (bool leftovers : {false, true}) {
    SCOPED_TRACE(leftovers ? "with leftover registers, page 2 displayed" : "fresh registers");
    Machine m;
    paintPattern(m.pc);
    if (leftovers) {
      SelectTextPage(m.pc, m.st, 2);
      m.st.TextRegs = junkRegisters();
    }
    DrawFrame(m.pc, m.st, c.x1, c.y1, c.x2, c.y2);

    EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), expected));
    EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 1), shaded));
    EXPECT_EQ(m.pc.vga().activePage(), 0);
    EXPECT_EQ(m.st.TextPage, 0);
    // Page 1's cursor never moves, so the next shade covers the page again.
    EXPECT_EQ(m.pc.vga().cursorColumn(1), 0);
    EXPECT_EQ(m.pc.vga().cursorRow(1), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, DrawFrameTest,
    ::testing::Values(FrameCase{"Ordinary", 10, 4, 50, 20}, FrameCase{"WholeScreen", 0, 0, 79, 24},
                      FrameCase{"SmallBox", 3, 3, 5, 5}, FrameCase{"CornersOnly", 7, 9, 8, 10},
                      FrameCase{"OneColumnWide", 5, 3, 5, 10}, FrameCase{"OneRowHigh", 3, 7, 30, 7},
                      FrameCase{"OneCell", 40, 12, 40, 12},
                      FrameCase{"RightBeforeLeft", 20, 5, 10, 15},
                      FrameCase{"BottomAboveTop", 10, 15, 20, 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DrawFrameCorners, LaterCornerWinsWhereTwoShareACell) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    int topColumn, topRow;
    std::uint8_t top;
    int bottomColumn, bottomRow;
    std::uint8_t bottom;
  } cases[] = {
      {5, 3, 5, 10, 5, 3, 187, 5, 10, 188},  // one column: the right-hand corners stay
      {3, 7, 30, 7, 3, 7, 200, 30, 7, 188},  // one row: the bottom corners stay
  };
  for (const Case& c : cases) {
    Machine m;
    DrawFrame(m.pc, m.st, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(m.pc.vga().textChar(0, c.topColumn, c.topRow), c.top);
    EXPECT_EQ(m.pc.vga().textChar(0, c.bottomColumn, c.bottomRow), c.bottom);
  }
}

TEST(DrawFrameDisplay, TheUserSeesTheShadedPageWhileTheBoxIsBuilt) {
  // A clock that moves on every time the PC looks at it, so a retrace falls between the
  // two page selections of one box.
  class TickingHost : public HeadlessHost {
   public:
    Nanos now() override {
      if (ticking) offset += milliseconds(20);
      return HeadlessHost::now() + offset;
    }
    bool ticking = false;
    Nanos offset = 0;
  };
  TickingHost host;
  host.setCaptureFrames(true);
  Pc pc(host, std::filesystem::temp_directory_path());
  State st;
  pc.delay(50);  // a few frames of the blank page 0 first
  const std::size_t before = host.frames().size();
  host.ticking = true;
  DrawFrame(pc, st, 10, 4, 50, 20);
  host.ticking = false;
  pc.delay(50);

  Screen shaded;
  shaded.fill({176, kBright});
  Screen boxed;
  boxed.box(10, 4, 50, 20);
  const auto& frames = host.frames();
  ASSERT_GE(frames.size(), before + 2);
  std::vector<int> pages;
  for (std::size_t i = before; i < frames.size(); ++i) {
    pages.push_back(frames[i].textPage);
    if (frames[i].textPage == 1) {
      EXPECT_TRUE(SameScreen(Screen::ofFrame(frames[i]), shaded)) << "frame " << i;
    } else {
      EXPECT_TRUE(SameScreen(Screen::ofFrame(frames[i]), boxed)) << "frame " << i;
    }
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 0}));
}

TEST(SelectTextPage, HandsTheLowByteOnAndKeepsTheWord) {
  for (std::uint16_t word : std::vector<std::uint16_t>{0x0000, 0x0001, 0x0101, 0x0300, 0x0103}) {
    SCOPED_TRACE(::testing::Message() << "page word " << word);
    Machine m;
    m.st.TextRegs = junkRegisters();
    SelectTextPage(m.pc, m.st, word);
    const int page = word & 0xFF;
    EXPECT_EQ(m.pc.vga().activePage(), page);
    EXPECT_EQ(m.st.TextPage, word);
    // The shade follows the page number, not the whole word.
    ShadeScreen(m.pc, m.st);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(m.pc.vga().textChar(p, 79, 24), p == page ? 176 : ' ') << "page " << p;
    }
  }
}

// Each helper run once with fresh and once with leftover registers: the BIOS must see the
// same call either way.
TEST(TextHelpers, EveryCallSetsTheRegistersItsFunctionReads) {
  struct Op {
    const char* name;
    std::function<void(Pc&, State&)> run;
    std::function<void(const Vga&)> check;
  };
  const std::vector<Op> ops = {
      {"PutTextChar",
       [](Pc& pc, State& st) {
         SetTextCursor(pc, st, 7, 3);
         PutTextChar(pc, st, 'Q');
       },
       [](const Vga& vga) {
         EXPECT_EQ(vga.textChar(0, 7, 3), 'Q');
         EXPECT_EQ(vga.textAttr(0, 7, 3), 0x0F);
         EXPECT_EQ(vga.textChar(0, 8, 3), ' ') << "one character only";
         EXPECT_EQ(vga.cursorColumn(0), 7) << "the cursor stays";
       }},
      {"SetTextCursorUsesLowBytes",
       [](Pc& pc, State& st) { SetTextCursor(pc, st, 0x0305, 0x0207); },
       [](const Vga& vga) {
         EXPECT_EQ(vga.cursorColumn(0), 5);
         EXPECT_EQ(vga.cursorRow(0), 7);
       }},
      {"HideTextCursor",
       [](Pc& pc, State& st) {
         SetTextCursor(pc, st, 9, 9);
         HideTextCursor(pc, st);
       },
       [](const Vga& vga) {
         EXPECT_EQ(vga.cursorColumn(0), 0);
         EXPECT_EQ(vga.cursorRow(0), 25);
       }},
      {"ShadeScreenOnTextPage",
       [](Pc& pc, State& st) {
         st.TextPage = 1;  // without showing it: the shade goes by TextPage alone
         ShadeScreen(pc, st);
       },
       [](const Vga& vga) {
         for (int row = 0; row < 25; ++row) {
           EXPECT_EQ(vga.textChar(1, 0, row), 176);
           EXPECT_EQ(vga.textChar(1, 79, row), 176);
           EXPECT_EQ(vga.textAttr(1, 40, row), 0x0F);
         }
         EXPECT_EQ(vga.textChar(0, 0, 0), ' ');
         EXPECT_EQ(vga.textChar(2, 0, 0), ' ') << "2000 cells exactly";
       }},
      {"CurtainFill", [](Pc& pc, State& st) { CurtainFill(pc, st, 'x'); },
       [](const Vga& vga) {
         for (int row = 0; row < 25; ++row) {
           EXPECT_EQ(vga.textChar(0, 0, row), 'x');
           EXPECT_EQ(vga.textChar(0, 79, row), 'x');
         }
         EXPECT_EQ(vga.textChar(1, 0, 0), ' ');
       }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    for (bool leftovers : {false, true}) {
      SCOPED_TRACE(leftovers ? "leftover registers" : "fresh registers");
      Machine m;
      if (leftovers) m.st.TextRegs = junkRegisters();
      op.run(m.pc, m.st);
      op.check(m.pc.vga());
    }
  }
}

TEST(CurtainFill, FillsRowByRowFromTheTopEveryTwentyMilliseconds) {
  Machine m;
  m.host.setCaptureFrames(true);
  SelectTextPage(m.pc, m.st, 0);
  m.pc.delay(30);
  const Nanos start = m.pc.now();
  const std::size_t before = m.host.frames().size();
  CurtainFill(m.pc, m.st, 176);
  EXPECT_EQ(m.pc.now() - start, milliseconds(25 * 20)) << "25 pauses of 20 ms";
  m.pc.delay(30);

  Screen full;
  full.fill({176, kBright});
  EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), full));

  // Every row shows in its own frame, in order from the top, once its pause is over.
  std::vector<int> rowsSeen;
  for (std::size_t i = before; i < m.host.frames().size(); ++i) {
    const Frame& f = m.host.frames()[i];
    const Screen s = Screen::ofFrame(f);
    int filled = 0;
    while (filled < 25 && s.at(0, filled).ch == 176 && s.at(79, filled).ch == 176) ++filled;
    for (int row = filled; row < 25; ++row) {
      EXPECT_EQ(s.at(0, row).ch, ' ') << "row " << row << " filled before the rows above it";
    }
    int due = 0;
    while (due < 25 && start + milliseconds(20 * (due + 1)) < f.time) ++due;
    EXPECT_EQ(filled, due) << "frame at " << f.time << " ns";
    rowsSeen.push_back(filled);
  }
  std::vector<int> oneByOne;
  for (int n = 1; n <= 25; ++n) oneByOne.push_back(n);
  EXPECT_EQ(rowsSeen, oneByOne);
}

TEST(CurtainFill, WritesOnTextPageAtThatPagesCursor) {
  // The cursor goes to page 0 while the rows go to TextPage: on page 1, whose cursor never
  // moves, every row lands on the top row.
  Machine m;
  m.st.TextPage = 1;
  CurtainFill(m.pc, m.st, 'z');
  for (int column = 0; column < 80; ++column) EXPECT_EQ(m.pc.vga().textChar(1, column, 0), 'z');
  EXPECT_EQ(m.pc.vga().textChar(1, 0, 1), ' ');
  EXPECT_EQ(m.pc.vga().textChar(0, 0, 0), ' ');
  EXPECT_EQ(m.pc.vga().cursorRow(0), 24);
}

TEST(WriteAt, WritesThroughTheConsoleAtTheZeroBasedPosition) {
  struct Case {
    std::uint16_t x, y;
    std::string text;
    int endColumn, endRow;  // 0-based cursor after the text
  } cases[] = {
      {0, 0, "Auswahl:", 8, 0},
      {11, 5, "Auswahl des Soundtreibers:", 37, 5},
      {12, 6, "A: PC-Qu\x84ker", 24, 6},
      {70, 24, "", 70, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Machine m;
    WriteAt(m.pc, m.st, c.x, c.y, c.text);
    Screen expected;
    expected.text(c.x, c.y, c.text);
    EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), expected));
    EXPECT_EQ(m.pc.vga().cursorColumn(0), c.endColumn);
    EXPECT_EQ(m.pc.vga().cursorRow(0), c.endRow);
  }
}

TEST(WriteAt, CutsTextAtTheShortStringLimit) {
  Machine m;
  WriteAt(m.pc, m.st, 0, 0, std::string(300, 'w'));
  EXPECT_EQ(m.pc.vga().textChar(0, 14, 3), 'w');  // the 255th character
  EXPECT_EQ(m.pc.vga().textChar(0, 15, 3), ' ');
  EXPECT_EQ(m.pc.vga().cursorColumn(0), 15);
  EXPECT_EQ(m.pc.vga().cursorRow(0), 3);
}

}  // namespace
}  // namespace mag::testing
