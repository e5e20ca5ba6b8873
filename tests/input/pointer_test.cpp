// The software pointer: the driver's position as the reader limits it, the sprite with its
// transparent pixels, the two restore modes, and the passes of both input loops replayed one
// by one against a model of what each page must hold.
#include "input/pointer.h"

#include <optional>

#include "input/loops.h"
#include "reader_machine.h"

namespace mag::testing {
namespace {

struct DriverCase {
  int cx, dx;
  std::int16_t mouseX, mouseY;
};

TEST(ReadMouseTest, DriverPositionsAreHalvedAndLimited) {
  const DriverCase cases[] = {{0, 0, 0, 0},         {617, 189, 308, 189}, {618, 190, 309, 189},
                              {619, 199, 309, 189}, {639, 100, 309, 100}, {1, 1, 0, 1}};
  ReaderMachine m;
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "CX " << c.cx << ", DX " << c.dx);
    m.pc.mouse().move(c.cx, c.dx);
    m.pc.mouse().setButtons(3);
    ReadMouse(m.pc, m.st);
    EXPECT_EQ(m.st.MouseX, c.mouseX);
    EXPECT_EQ(m.st.MouseY, c.mouseY);
    EXPECT_EQ(m.st.MouseButtons, 3);
    EXPECT_EQ(mouseXFromDriver(static_cast<std::uint16_t>(c.cx)), c.mouseX);
    EXPECT_EQ(mouseYFromDriver(static_cast<std::uint16_t>(c.dx)), c.mouseY);
  }
}

class PointerTest : public ::testing::Test {
 protected:
  ReaderMachine m;
  void SetUp() override { m.prepareScreens(); }

  void drawAt(std::uint8_t page, Point at) {
    m.st.CurrentPage = page;
    SetDrawPage(m.st, page);
    m.st.MouseX = static_cast<std::int16_t>(at.x);
    m.st.MouseY = static_cast<std::int16_t>(at.y);
    DrawPointer(m.pc, m.st);
    m.st.PointerX[page] = m.st.MouseX;
    m.st.PointerY[page] = m.st.MouseY;
  }
};

TEST_F(PointerTest, CapturedFromTheSheetWithPagesFlagged0010) {
  EXPECT_EQ(m.st.PointerSprite, fixturePointer());
  EXPECT_EQ(m.st.PointerSaved, (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
}

TEST(PointerDrawTest, DrawnWithTransparentPixelsAndItsBlockSaved) {
  // At the limit the block covers columns 309..318 and rows 189..199; column 319 never.
  for (Point at : {Point{309, 189}, Point{0, 0}, Point{151, 77}}) {
    SCOPED_TRACE(::testing::Message() << "at " << at.x << "," << at.y);
    ReaderMachine fresh;
    fresh.prepareScreens();
    fresh.st.CurrentPage = 3;
    SetDrawPage(fresh.st, 3);
    fresh.st.MouseX = static_cast<std::int16_t>(at.x);
    fresh.st.MouseY = static_cast<std::int16_t>(at.y);
    DrawPointer(fresh.pc, fresh.st);
    Page expected = fresh.menuPicture();
    drawPointerInto(expected, at);
    EXPECT_TRUE(samePage(fresh.page(3), expected));
    EXPECT_TRUE(samePage(fresh.page(2), fresh.menuPicture()));
    for (int row = 0; row < kPointerHeight; ++row) {
      for (int column = 0; column < kPointerWidth; ++column) {
        ASSERT_EQ(
            fresh.st.PointerBackground[3][static_cast<std::size_t>(row * kPointerWidth + column)],
            fresh.issue.menu.at(at.x + column, at.y + row));
      }
    }
    EXPECT_EQ(fresh.st.PointerX[3], 0) << "the caller records the position";
    EXPECT_EQ(fresh.st.PointerSaved[3], 0);
  }
}

// One restore after another on a page whose pointer stands at (120, 80): whether it wrote the
// saved block back (a junk pixel inside the block is gone) and the flag after it.
struct RestoreStep {
  std::uint16_t mode;
  bool writes;
  std::uint8_t flagAfter;
};
struct RestoreCase {
  const char* name;
  std::uint8_t flag;
  std::vector<RestoreStep> steps;
};

class RestoreModeTest : public PointerTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreModeTest, WritesAndFlags) {
  const RestoreCase& c = GetParam();
  const Point at{120, 80};
  drawAt(1, at);
  m.st.PointerSaved[1] = c.flag;
  Page withPointer = m.articlePicture();
  drawPointerInto(withPointer, at);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const RestoreStep& step = c.steps[i];
    SCOPED_TRACE(::testing::Message() << "restore " << i + 1);
    const Page before = m.page(1);
    SetDrawPage(m.st, 1);
    PutPixel(m.pc, m.st, static_cast<std::int16_t>(at.x + 9), static_cast<std::int16_t>(at.y + 10),
             222);
    Page junked = before;
    setPixel(junked, at.x + 9, at.y + 10, 222);
    m.st.RestoreMode = step.mode;
    RestorePointer(m.pc, m.st);
    Page restored = before;
    for (int row = 0; row < kPointerHeight; ++row) {
      for (int column = 0; column < kPointerWidth; ++column) {
        setPixel(restored, at.x + column, at.y + row,
                 m.issue.article.at(at.x + column, at.y + row));
      }
    }
    EXPECT_TRUE(samePage(m.page(1), step.writes ? restored : junked));
    EXPECT_EQ(m.st.PointerSaved[1], step.flagAfter);
    EXPECT_EQ(m.st.PointerX[1], at.x);
    EXPECT_EQ(m.st.PointerY[1], at.y);
  }
  EXPECT_TRUE(samePage(m.page(0), m.articlePicture())) << "the other page of the pair";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RestoreModeTest,
    ::testing::Values(
        RestoreCase{"KeepOnFlag0ArmsOnly", 0, {{kRestoreKeep, false, 1}}},
        RestoreCase{"ForgetOnFlag0DoesNothing", 0, {{kRestoreForget, false, 0}}},
        RestoreCase{"KeepTwiceWritesTwice", 1, {{kRestoreKeep, true, 1}, {kRestoreKeep, true, 1}}},
        RestoreCase{
            "ForgetTwiceWritesOnce", 1, {{kRestoreForget, true, 0}, {kRestoreForget, false, 0}}},
        RestoreCase{
            "ForgetThenKeepArms", 1, {{kRestoreForget, true, 0}, {kRestoreKeep, false, 1}}}),
    CaseName());

// One loop pass: where the mouse stands, and what the pass must leave.
struct Pass {
  Point mouse;
  int drawingPage;                    // the page it moved the pointer on
  int shownPage;                      // displayed from this pass
  std::optional<Point> pointerOn[2];  // on the pair's two pages after the pass
};

void replayPasses(ReaderMachine& m, bool article, const std::vector<Pass>& passes) {
  const int first = article ? 0 : 2;
  const Page background = article ? m.articlePicture() : m.menuPicture();
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const Pass& pass = passes[i];
    SCOPED_TRACE(::testing::Message() << "pass " << i + 1);
    // A held button ends the loop after exactly this one pass.
    m.holdMouse(pass.mouse, 1);
    const std::uint64_t retraces = m.pc.retraceCount();
    if (article) {
      ArticleInputLoop(m.pc, m.st);
    } else {
      MenuInputLoop(m.pc, m.st);
    }
    EXPECT_EQ(m.pc.retraceCount() - retraces, 1u) << "one pass, one frame";
    EXPECT_EQ(m.drawPage(), pass.drawingPage);
    EXPECT_EQ(m.shownPage(), pass.shownPage);
    EXPECT_EQ(m.st.CurrentPage, pass.shownPage) << "CurrentPage names the page displayed";
    EXPECT_EQ(m.st.PointerX[pass.drawingPage], pass.mouse.x);
    EXPECT_EQ(m.st.PointerY[pass.drawingPage], pass.mouse.y);
    EXPECT_EQ(m.st.PointerSaved[pass.drawingPage], 1);
    for (int k = 0; k < 2; ++k) {
      Page expected = background;
      if (pass.pointerOn[k]) drawPointerInto(expected, *pass.pointerOn[k]);
      EXPECT_TRUE(samePage(m.page(first + k), expected)) << "page " << first + k;
    }
  }
}

// Positions close enough that each block overlaps the one before it.
constexpr Point kA{100, 60}, kB{104, 63}, kC{98, 58}, kD{309, 189}, kS{102, 66};

TEST_F(PointerTest, ArticleLoopFromBothFlagsZero) {
  m.st.PointerSaved[0] = m.st.PointerSaved[1] = 0;
  m.st.CurrentPage = 1;
  ShowPage(m.pc, 0);
  replayPasses(m, true,
               {{kA, 1, 0, {std::nullopt, kA}},
                {kB, 0, 1, {kB, kA}},
                {kC, 1, 0, {kB, kC}},
                {kD, 0, 1, {kD, kC}}});
}

TEST_F(PointerTest, MenuLoopAtStartUpAfterTheDirectDraw) {
  // The start-up draw: page 2 drawn on while page 3 is shown, its flag already 1.
  m.st.CurrentPage = 2;
  SetDrawPage(m.st, 2);
  ShowPage(m.pc, 3);
  m.holdMouse(kS, 0);
  ReadMouse(m.pc, m.st);
  WaitRetraceEnd(m.pc);
  DrawPointer(m.pc, m.st);
  m.st.PointerX[2] = m.st.MouseX;
  m.st.PointerY[2] = m.st.MouseY;
  Page started = m.menuPicture();
  drawPointerInto(started, kS);
  ASSERT_TRUE(samePage(m.page(2), started));

  replayPasses(m, false,
               {{kA, 2, 3, {kA, std::nullopt}},
                {kB, 3, 2, {kA, kB}},
                {kC, 2, 3, {kC, kB}},
                {kD, 3, 2, {kC, kD}}});
}

}  // namespace
}  // namespace mag::testing
