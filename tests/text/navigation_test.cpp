// Article navigation: one table of (file length, top, what the input wait ended with) to (new
// top, and whether the screen stays, is rendered again or is left); the arrow keys' pointer
// clean-up; a held mouse button paging at a human pace over virtual time; and the press that
// opened the article, which never pages.
#include "text/navigation.h"

#include "article_model.h"
#include "host/scan_codes.h"
#include "input/loops.h"
#include "text/article.h"

namespace mag::testing {
namespace {

// What ArticleInputLoop left: the key taken (if any), the buttons and the pointer.
struct Input {
  std::uint8_t keyKind, keyChar, keyScan;
  std::int16_t buttons, x, y;
};
Input mouse(int buttons, int x, int y) {
  return {kKeyNone,
          0,
          0,
          static_cast<std::int16_t>(buttons),
          static_cast<std::int16_t>(x),
          static_cast<std::int16_t>(y)};
}
// A key ends the wait as a left press at the pointer.
Input key(std::uint8_t scan, std::uint8_t character, int x, int y) {
  return {character == 0 ? kKeyExtended : kKeyAscii,
          character,
          character == 0 ? scan : std::uint8_t{0},
          1,
          static_cast<std::int16_t>(x),
          static_cast<std::int16_t>(y)};
}
Input up() { return key(scan::kUp, 0, 160, 100); }
Input down() { return key(scan::kDown, 0, 160, 100); }

enum class Outcome { Stays, Renders, Leaves };

struct NavCase {
  const char* name;
  int lines;
  int top;
  Input input;
  int newTop;
  Outcome outcome;
};

constexpr int kBack = 50, kForward = 90, kExit = 130, kBar = 180;

class NavigationTest : public ::testing::TestWithParam<NavCase> {};

TEST_P(NavigationTest, MovesRendersOrLeaves) {
  const NavCase& c = GetParam();
  ReaderMachine m;
  m.prepareScreens();
  const std::vector<ArticleLine> lines = articleLines(c.lines);
  openArticle(m, lines);
  m.st.ArticleTop = static_cast<std::int16_t>(c.top);
  RenderArticlePage(m.pc, m.st);
  // A pixel no render draws but every render clears.
  for (std::uint8_t p : {std::uint8_t{0}, std::uint8_t{1}}) {
    SetDrawPage(m.st, p);
    PutPixel(m.pc, m.st, 318, 169, 255);
  }
  const Page before0 = m.page(0), before1 = m.page(1);
  m.st.CurrentPage = 0;
  SetDrawPage(m.st, 0);
  m.st.KeyKind = c.input.keyKind;
  m.st.KeyChar = c.input.keyChar;
  m.st.KeyScan = c.input.keyScan;
  m.st.MouseButtons = c.input.buttons;
  m.st.ClickX = c.input.x;
  m.st.ClickY = c.input.y;

  HandleArticleCommand(m.pc, m.st);

  EXPECT_EQ(m.st.ArticleTop, c.newTop);
  EXPECT_EQ(m.st.RestoreMode, kRestoreKeep);
  switch (c.outcome) {
    case Outcome::Stays:
      EXPECT_TRUE(samePage(m.page(0), before0));
      EXPECT_TRUE(samePage(m.page(1), before1));
      EXPECT_EQ(m.st.CurrentPage, 0);
      EXPECT_EQ(m.st.ArticleClosed, 0);
      break;
    case Outcome::Renders: {
      const Page expected =
          articleModel(m.articlePicture(), lines, static_cast<std::size_t>(c.newTop / 47));
      EXPECT_TRUE(samePage(m.page(0), expected));
      EXPECT_TRUE(samePage(m.page(1), expected));
      EXPECT_EQ(m.st.CurrentPage, 1);
      EXPECT_EQ(m.shownPage(), 0);
      EXPECT_EQ(m.st.ArticleClosed, 0);
      EXPECT_EQ(m.st.ArticleSize, articleSizeOf(47 * c.lines));
      break;
    }
    case Outcome::Leaves: {
      Page cleared = m.articlePicture();
      clearInto(cleared, 1, 319, 42, 170);
      EXPECT_TRUE(samePage(m.page(0), cleared));
      EXPECT_TRUE(samePage(m.page(1), cleared));
      EXPECT_EQ(m.shownPage(), 2) << "the menu at once";
      EXPECT_EQ(m.st.CurrentPage, 1);
      EXPECT_EQ(m.drawPage(), 1);
      EXPECT_EQ(m.st.ArticleClosed, 1);
      break;
    }
  }
  EXPECT_TRUE(samePage(m.page(2), m.menuPicture()));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NavigationTest,
    ::testing::Values(
        // Every command at the top of a 20-line file.
        NavCase{"UpAtTheTop", 20, 0, up(), 0, Outcome::Renders},
        NavCase{"DownAtTheTop", 20, 0, down(), 752, Outcome::Renders},
        NavCase{"PageBackAtTheTop", 20, 0, mouse(1, kBack, kBar), 0, Outcome::Renders},
        NavCase{"PageForwardAtTheTop", 20, 0, mouse(1, kForward, kBar), 752, Outcome::Renders},
        NavCase{"LineBackAtTheTop", 20, 0, mouse(2, kBack, kBar), 0, Outcome::Renders},
        NavCase{"LineForwardAtTheTop", 20, 0, mouse(2, kForward, kBar), 47, Outcome::Renders},
        NavCase{"ToStartAtTheTop", 20, 0, mouse(2, kExit, kBar), 0, Outcome::Renders},
        NavCase{"LeaveAtTheTop", 20, 0, mouse(1, kExit, kBar), 0, Outcome::Leaves},
        // Twenty lines: the second screen shows lines 16..19 and no further page stands.
        NavCase{"TwentyLinesPageForwardKept", 20, 752, mouse(1, kForward, kBar), 752,
                Outcome::Renders},
        NavCase{"TwentyLinesDownKept", 20, 752, down(), 752, Outcome::Renders},
        NavCase{"TwentyLinesPageBack", 20, 752, up(), 0, Outcome::Renders},
        NavCase{"TwentyLinesLineBack", 20, 752, mouse(2, kBack, kBar), 705, Outcome::Renders},
        NavCase{"TwentyLinesRightOnExitToStart", 20, 752, mouse(2, kExit, kBar), 0,
                Outcome::Renders},
        // Sixteen lines: no page forward; lines forward up to the last line alone at 705.
        NavCase{"SixteenLinesPageForwardUndone", 16, 0, mouse(1, kForward, kBar), 0,
                Outcome::Renders},
        NavCase{"SixteenLinesLineForwardTo705", 16, 658, mouse(2, kForward, kBar), 705,
                Outcome::Renders},
        NavCase{"SixteenLinesLineForwardUndoneAt705", 16, 705, mouse(2, kForward, kBar), 705,
                Outcome::Renders},
        NavCase{"SixteenLinesPageBackFrom705", 16, 705, mouse(1, kBack, kBar), 0, Outcome::Renders},
        // One line: every forward move is undone.
        NavCase{"OneLineDown", 1, 0, down(), 0, Outcome::Renders},
        NavCase{"OneLinePageForward", 1, 0, mouse(1, kForward, kBar), 0, Outcome::Renders},
        NavCase{"OneLineLineForward", 1, 0, mouse(2, kForward, kBar), 0, Outcome::Renders},
        // The bar counts below y 174 only, and between its fields nothing happens.
        NavCase{"ClickY174NeverCounts", 20, 47, mouse(1, kBack, 174), 47, Outcome::Stays},
        NavCase{"ClickY174OnExit", 20, 47, mouse(1, kExit, 174), 47, Outcome::Stays},
        NavCase{"ClickY175", 20, 47, mouse(1, kBack, 175), 0, Outcome::Renders},
        NavCase{"ClickY189", 20, 47, mouse(2, kForward, 189), 94, Outcome::Renders},
        NavCase{"ClickX37", 20, 47, mouse(1, 37, kBar), 47, Outcome::Stays},
        NavCase{"ClickX38", 20, 47, mouse(1, 38, kBar), 0, Outcome::Renders},
        NavCase{"ClickX59", 20, 47, mouse(2, 59, kBar), 0, Outcome::Renders},
        NavCase{"ClickX60", 20, 47, mouse(1, 60, kBar), 47, Outcome::Stays},
        NavCase{"ClickX78", 20, 47, mouse(1, 78, kBar), 47, Outcome::Stays},
        NavCase{"ClickX79", 20, 47, mouse(1, 79, kBar), 799, Outcome::Renders},
        NavCase{"ClickX99", 20, 47, mouse(2, 99, kBar), 94, Outcome::Renders},
        NavCase{"ClickX100", 20, 47, mouse(2, 100, kBar), 47, Outcome::Stays},
        NavCase{"ClickX119", 20, 47, mouse(1, 119, kBar), 47, Outcome::Stays},
        NavCase{"ClickX120", 20, 47, mouse(1, 120, kBar), 47, Outcome::Leaves},
        NavCase{"ClickX146", 20, 47, mouse(2, 146, kBar), 0, Outcome::Renders},
        NavCase{"ClickX147", 20, 47, mouse(1, 147, kBar), 47, Outcome::Stays},
        NavCase{"ClickX147Right", 20, 47, mouse(2, 147, kBar), 47, Outcome::Stays},
        // Both buttons, or the middle one, do nothing anywhere.
        NavCase{"BothButtonsOnBack", 20, 47, mouse(3, kBack, kBar), 47, Outcome::Stays},
        NavCase{"BothButtonsOnForward", 20, 47, mouse(3, kForward, kBar), 47, Outcome::Stays},
        NavCase{"BothButtonsOnExit", 20, 47, mouse(3, kExit, kBar), 47, Outcome::Stays},
        NavCase{"MiddleButtonOnExit", 20, 47, mouse(4, kExit, kBar), 47, Outcome::Stays},
        NavCase{"NoButtonNoKey", 20, 47, mouse(0, kExit, kBar), 47, Outcome::Stays},
        // Any other key is a left press at the pointer.
        NavCase{"EscapeOnExitLeaves", 20, 47, key(scan::kEscape, 0x1B, kExit, kBar), 47,
                Outcome::Leaves},
        NavCase{"EscapeOverTheText", 20, 47, key(scan::kEscape, 0x1B, 160, 100), 47,
                Outcome::Stays},
        NavCase{"LetterOnBackPagesBack", 20, 47, key(0x10, 'q', kBack, kBar), 0, Outcome::Renders},
        NavCase{"F1OnForwardPagesForward", 20, 47, key(scan::kF1, 0, kForward, kBar), 799,
                Outcome::Renders},
        NavCase{"LeftArrowOnExitLeaves", 20, 47, key(scan::kLeft, 0, kExit, kBar), 47,
                Outcome::Leaves},
        NavCase{"UpArrowOnExitPagesBack", 20, 47, key(scan::kUp, 0, kExit, kBar), 0,
                Outcome::Renders},
        // Past 681 lines: the forward moves stop at line 681 (top 31960).
        NavCase{"Over681LineForwardStops", 700, 31960, mouse(2, kForward, kBar), 31960,
                Outcome::Renders},
        NavCase{"Over681PageForwardToLastLine", 700, 31208, mouse(1, kForward, kBar), 31960,
                Outcome::Renders},
        NavCase{"Over681DownStops", 700, 31960, down(), 31960, Outcome::Renders}),
    CaseName());

TEST(ArrowKeyTest, PointerOffBothArticlePagesBeforeTheRender) {
  ReaderMachine m;
  m.prepareScreens();
  const std::vector<ArticleLine> lines = articleLines(40);
  openArticle(m, lines);
  RenderArticlePage(m.pc, m.st);
  m.st.PointerSaved[0] = m.st.PointerSaved[1] = 0;
  // Three passes ended by keys with the pointer over the text: both pages carry it.
  const Point over{60, 60};
  m.holdMouse(over, 0);
  m.pc.keyboard().push({0x2D, 'x'});
  m.pc.keyboard().push({0x2D, 'x'});
  m.pc.keyboard().push({scan::kDown, 0});
  for (int pass = 0; pass < 3; ++pass) ArticleInputLoop(m.pc, m.st);
  Page withPointer = articleModel(m.articlePicture(), lines, 0);
  drawPointerInto(withPointer, over);
  ASSERT_TRUE(samePage(m.page(0), withPointer));
  ASSERT_TRUE(samePage(m.page(1), withPointer));
  ASSERT_EQ(m.st.PointerSaved[0], 1);
  ASSERT_EQ(m.st.PointerSaved[1], 1);

  HandleArticleCommand(m.pc, m.st);

  const Page next = articleModel(m.articlePicture(), lines, 16);
  EXPECT_EQ(m.st.ArticleTop, 752);
  EXPECT_TRUE(samePage(m.page(0), next));
  EXPECT_TRUE(samePage(m.page(1), next));
  EXPECT_EQ(m.st.PointerSaved[0], 0);
  EXPECT_EQ(m.st.PointerSaved[1], 0);
  EXPECT_EQ(m.st.RestoreMode, kRestoreKeep);

  // The next passes start afresh: no old text comes back under the pointer.
  m.pc.keyboard().push({0x2D, 'x'});
  m.pc.keyboard().push({0x2D, 'x'});
  ArticleInputLoop(m.pc, m.st);
  ArticleInputLoop(m.pc, m.st);
  Page nextWithPointer = next;
  drawPointerInto(nextWithPointer, over);
  EXPECT_TRUE(samePage(m.page(0), nextWithPointer));
  EXPECT_TRUE(samePage(m.page(1), nextWithPointer));
}

TEST(OpenArticleTest, ReadsUntilTheExitFieldThenClosesTheFile) {
  ReaderMachine m;
  m.prepareScreens();
  m.dir.write("sprA.pac", encodeArticle(articleLines(40)));
  m.st.ItemIndex = 0;
  m.st.PointerSaved[2] = 0;  // no pointer on the menu pages to take off
  const Nanos t = m.pc.now();
  m.host.click(t + milliseconds(200), 2 * kForward, kBar, 1);  // page forward
  m.host.click(t + milliseconds(600), 2 * kForward, kBar, 2);  // line forward
  m.host.click(t + milliseconds(1000), 2 * kExit, kBar, 1);    // leave

  OpenArticle(m.pc, m.st);

  EXPECT_EQ(m.st.ArticleTop, 799);
  EXPECT_EQ(m.st.ArticleClosed, 1);
  EXPECT_EQ(m.st.ArticleMissing, 0);
  EXPECT_FALSE(m.st.ArticleFile.isOpen());
  EXPECT_EQ(m.shownPage(), 2);
  // Both article pages are left without text and without the pointer.
  Page cleared = m.articlePicture();
  clearInto(cleared, 1, 319, 42, 170);
  EXPECT_TRUE(samePage(m.page(0), cleared));
  EXPECT_TRUE(samePage(m.page(1), cleared));
  EXPECT_TRUE(samePage(m.page(2), m.menuPicture()));
  EXPECT_TRUE(samePage(m.page(3), m.menuPicture()));
}

// A right press on the forward field (one line a move), held for `hold`, watched until the
// virtual clock passes `watch` after the press.
struct HoldCase {
  const char* name;
  std::int64_t holdMs;
  std::int64_t watchMs;
  int moves;
};

class HeldButtonTest : public ::testing::TestWithParam<HoldCase> {};

// The reader in a 300-line article, item A, watched over virtual time.
struct ArticleWatch {
  ReaderMachine m;
  ArticleWatch() {
    m.prepareScreens();
    m.dir.write("sprA.pac", encodeArticle(articleLines(300)));
    m.st.ItemIndex = 0;
  }
  // Opens the article and reads on until the clock passes `until`: where the top stands then.
  std::int16_t topWhenTheWatchEnds(Nanos until) {
    m.host.setTimeLimit(until);
    try {
      OpenArticle(m.pc, m.st);
      ADD_FAILURE() << "the reader left the article";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.exitCode(), kHeadlessGaveUp) << stop.message();
    }
    return m.st.ArticleTop;
  }
};

TEST_P(HeldButtonTest, OneMoveThenRepeatsAtHalfAndQuarterSeconds) {
  const HoldCase& c = GetParam();
  ArticleWatch w;
  const Nanos press = w.m.pc.now() + milliseconds(200);
  w.m.host.click(press, 2 * kForward, kBar, 2, milliseconds(c.holdMs));
  EXPECT_EQ(w.topWhenTheWatchEnds(press + milliseconds(c.watchMs)), 47 * c.moves);
}

// Moves at the press and 0.5, 0.75, 1.0 and 1.25 s after it, each within a frame or two;
// each watch ends well clear of them.
const HoldCase kHoldCases[] = {
    {.name = "Click100msOneMove", .holdMs = 100, .watchMs = 700, .moves = 1},
    {.name = "Held1300msBeforeFirstRepeat", .holdMs = 1300, .watchMs = 440, .moves = 1},
    {.name = "Held1300msFirstRepeat", .holdMs = 1300, .watchMs = 560, .moves = 2},
    {.name = "Held1300msStillTwo", .holdMs = 1300, .watchMs = 690, .moves = 2},
    {.name = "Held1300msSecondRepeat", .holdMs = 1300, .watchMs = 810, .moves = 3},
    {.name = "Held1300msThirdRepeat", .holdMs = 1300, .watchMs = 1060, .moves = 4},
    {.name = "Held1300msFourthRepeat", .holdMs = 1300, .watchMs = 1310, .moves = 5},
    {.name = "Held1300msReleased", .holdMs = 1300, .watchMs = 1700, .moves = 5},
};
INSTANTIATE_TEST_SUITE_P(Hold, HeldButtonTest, ::testing::ValuesIn(kHoldCases), CaseName());

// The left press that opened the article, held on and dragged onto the forward field: it never
// pages; a new press after a pass without buttons does, and a key acts at once meanwhile.
struct OpeningPressCase {
  const char* name = "";
  std::int64_t releaseMs = -1;  // -1: held to the end of the watch
  std::int64_t clickMs = -1;    // a new left click on the forward field; -1: none
  std::int64_t downKeyMs = -1;  // the down arrow; -1: none
  int moves = 0;
};

class OpeningPressTest : public ::testing::TestWithParam<OpeningPressCase> {};

TEST_P(OpeningPressTest, NeverPagesANewPressOrAKeyDoes) {
  const OpeningPressCase& c = GetParam();
  ArticleWatch w;
  w.m.holdMouse({40, 10}, 1);
  const Nanos t = w.m.pc.now();
  w.m.host.mouseMove(t + milliseconds(100), 2 * kForward, kBar);
  if (c.releaseMs >= 0) w.m.host.mouseButtons(t + milliseconds(c.releaseMs), 0);
  if (c.clickMs >= 0) w.m.host.click(t + milliseconds(c.clickMs), 2 * kForward, kBar, 1);
  if (c.downKeyMs >= 0) w.m.host.key(t + milliseconds(c.downKeyMs), scan::kDown, 0);
  EXPECT_EQ(w.topWhenTheWatchEnds(t + milliseconds(1800)), 752 * c.moves);
}

const OpeningPressCase kOpeningPressCases[] = {
    {.name = "HeldOnForwardPagesNothing", .moves = 0},
    {.name = "ReleasedOnForwardPagesNothing", .releaseMs = 600, .moves = 0},
    {.name = "ANewPressPagesOnce", .releaseMs = 600, .clickMs = 1000, .moves = 1},
    {.name = "AKeyWhileHeldPagesOnce", .downKeyMs = 700, .moves = 1},
    {.name = "KeyAndNewPressPageTwice",
     .releaseMs = 600,
     .clickMs = 1000,
     .downKeyMs = 300,
     .moves = 2},
};
INSTANTIATE_TEST_SUITE_P(Press, OpeningPressTest, ::testing::ValuesIn(kOpeningPressCases),
                         CaseName());

}  // namespace
}  // namespace mag::testing
