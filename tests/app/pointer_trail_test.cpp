// Whole runs watched frame by frame where drawing meets a saved pointer block: text and cleared
// panels drawn under a page's saved pointer must come back when that pointer comes off, never
// the older pixels the block was saved from. Each case scripts a path to the moment, then every
// frame shown in a window must equal the page model: the picture, what the reader drew on it,
// and the pointer at the mouse. Random runs then check what holds at every retrace whatever
// the input: both pages of a pair agree once their pointers come off.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "article_model.h"
#include "format/description.h"
#include "format/issue_files.h"
#include "host/headless/headless_host.h"
#include "watched_host.h"

namespace mag::testing {
namespace {

constexpr const char* kDialogKeys = "ah";  // PC speaker, then a replay rate

// Item cells: A and B are the first two article cells.
constexpr int kItemA = 0;
constexpr int kItemB = 1;
constexpr Point kCellA{40, 10};
constexpr Point kCellB{120, 10};
// The bar's exit field lies inside the description panel.
constexpr Point kExitField{133, 180};
constexpr Point kOverText{48, 100};  // over the article text
constexpr Point kQuit{120, 115};

// A description whose last two lines lie under the exit field.
std::vector<std::uint8_t> lowDescription() {
  const std::string text = "\n\n\n" + std::string(40, 'W') + "\n" + std::string(40, 'M');
  return {text.begin(), text.end()};
}

Page menuModel(const ReaderIssue& issue, const std::vector<std::uint8_t>* description,
               Point pointer) {
  Page page = pictureOf(issue.menu);
  clearInto(page, kDescriptionPanel.x1, kDescriptionPanel.x2, kDescriptionPanel.y1,
            kDescriptionPanel.y2);
  if (description != nullptr) {
    for (const PlacedGlyph& g : layoutDescription(*description))
      drawGlyphInto(page, g.code, g.x, g.y, false);
  }
  drawPointerInto(page, pointer);
  return page;
}

Page articleFrameModel(const ReaderIssue& issue, int item, Point pointer) {
  Page page = articleModel(pictureOf(issue.article), issue.articles.at(item), 0);
  drawPointerInto(page, pointer);
  return page;
}

// Every frame shown in [from, to) must be this picture.
struct Window {
  std::string what;
  Nanos from, to;
  Page expected;
};

struct TrailCase {
  const char* name;
  // Scripts the path on the host from `t` on and says which windows to watch.
  std::vector<Window> (*script)(HeadlessHost& host, const ReaderIssue& issue, Nanos t);
};

// A description shown, its article opened and left by the exit field inside the panel: the
// menu comes back with the panel cleared, and stays so under the pointer.
std::vector<Window> leaveByTheExitFieldAfterADescription(HeadlessHost& host,
                                                         const ReaderIssue& issue, Nanos t) {
  host.click(t + milliseconds(200), 2 * kCellA.x, kCellA.y, 2);
  host.click(t + milliseconds(400), 2 * kCellA.x, kCellA.y, 1);
  host.click(t + milliseconds(800), 2 * kExitField.x, kExitField.y, 1);
  host.click(t + milliseconds(1600), 2 * kQuit.x, kQuit.y, 1);
  return {{"the menu after the article", t + milliseconds(1000), t + milliseconds(1600),
           menuModel(issue, nullptr, kExitField)}};
}

// The pointer rests over one description, then leaves the panel in the frame of a right click
// on another cell: the new description stays whole on both menu pages.
std::vector<Window> rightClickAsThePointerLeavesThePanel(HeadlessHost& host,
                                                         const ReaderIssue& issue, Nanos t) {
  host.click(t, 2 * kCellA.x, kCellA.y, 2);
  host.mouseMove(t + milliseconds(200), 2 * kExitField.x, kExitField.y);
  // A quick click, seen by one pass only: a held one would show the description again.
  host.click(t + milliseconds(600), 2 * kCellB.x, kCellB.y, 2, milliseconds(10));
  host.click(t + milliseconds(1200), 2 * kQuit.x, kQuit.y, 1);
  const auto& texts = issue.descriptions.texts;
  return {{"the first description", t + milliseconds(300), t + milliseconds(600),
           menuModel(issue, &texts[kItemA], kExitField)},
          {"the second description", t + milliseconds(700), t + milliseconds(1200),
           menuModel(issue, &texts[kItemB], kCellB)}};
}

// One article left by a click that came in the frame the pointer jumped from the text to the
// exit field, and another opened: none of the first article's text shows in the second.
std::vector<Window> anotherArticleAfterAJumpToTheExit(HeadlessHost& host, const ReaderIssue& issue,
                                                      Nanos t) {
  host.click(t, 2 * kCellA.x, kCellA.y, 1);
  host.mouseMove(t + milliseconds(200), 2 * kOverText.x, kOverText.y);
  host.click(t + milliseconds(600), 2 * kExitField.x, kExitField.y, 1);
  host.click(t + milliseconds(1000), 2 * kCellB.x, kCellB.y, 1);
  host.click(t + milliseconds(1800), 2 * kExitField.x, kExitField.y, 1);
  host.click(t + milliseconds(2200), 2 * kQuit.x, kQuit.y, 1);
  return {{"the first article", t + milliseconds(300), t + milliseconds(600),
           articleFrameModel(issue, kItemA, kOverText)},
          {"the menu between", t + milliseconds(700), t + milliseconds(1000),
           menuModel(issue, nullptr, kExitField)},
          // The first pass shows the page it has not drawn the pointer on yet: from the next.
          {"the second article", t + milliseconds(1200), t + milliseconds(1800),
           articleFrameModel(issue, kItemB, kCellB)}};
}

class PointerTrailTest : public ::testing::TestWithParam<TrailCase> {};

TEST_P(PointerTrailTest, EveryFrameShowsWhatWasDrawnLast) {
  TempDir dir;
  ReaderIssue issue;
  issue.descriptions.texts[kItemA] = lowDescription();
  issue.articles[kItemA] = ReaderIssue::numberedLines(20, std::string(30, 'W'));
  issue.articles[kItemB] = ReaderIssue::numberedLines(20, std::string(30, 'o'));
  issue.write(dir);
  HeadlessHost host;
  host.setCaptureFrames(true);
  Pc pc(host, dir.path());
  State st;
  st.TitleMs = 0;
  host.type(milliseconds(100), kDialogKeys, milliseconds(100));
  const std::vector<Window> windows = GetParam().script(host, issue, seconds(3));

  ASSERT_EQ(RunProgram(pc, st), 0);
  ASSERT_TRUE(host.scriptDone());

  for (const Window& w : windows) {
    SCOPED_TRACE(w.what);
    // The frame on screen when the window opens, and every change within it.
    const Frame* shown = nullptr;
    std::vector<const Frame*> seen;
    for (const Frame& f : host.frames()) {
      if (f.time <= w.from) shown = &f;
      if (f.time > w.from && f.time < w.to) seen.push_back(&f);
    }
    ASSERT_NE(shown, nullptr);
    seen.insert(seen.begin(), shown);
    for (const Frame* f : seen) {
      SCOPED_TRACE(::testing::Message()
                   << "frame " << f->number << " at " << toMilliseconds(f->time) << " ms");
      EXPECT_TRUE(samePage(Page(f->pixels.begin(), f->pixels.end()), w.expected));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PointerTrailTest,
                         ::testing::Values(TrailCase{"LeaveByTheExitFieldAfterADescription",
                                                     leaveByTheExitFieldAfterADescription},
                                           TrailCase{"RightClickAsThePointerLeavesThePanel",
                                                     rightClickAsThePointerLeavesThePanel},
                                           TrailCase{"AnotherArticleAfterAJumpToTheExit",
                                                     anotherArticleAfterAJumpToTheExit}),
                         CaseName());

// --- Random runs -----------------------------------------------------------------------------

// A page of a pair with its pointer taken off the way the next restore would take it off.
Page withoutPointer(Pc& pc, const State& st, int page) {
  Page out = blankPage();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      out[static_cast<std::size_t>(y * kScreenWidth + x)] =
          pc.vga().plane(x & 3, static_cast<std::uint16_t>(page * kPageBytes + y * 80 + x / 4));
    }
  }
  if (st.PointerSaved[static_cast<std::size_t>(page)] != 1) return out;
  const auto& saved = st.PointerBackground[static_cast<std::size_t>(page)];
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      setPixel(out, st.PointerX[static_cast<std::size_t>(page)] + column,
               st.PointerY[static_cast<std::size_t>(page)] + row,
               saved[static_cast<std::size_t>(row * kPointerWidth + column)]);
    }
  }
  return out;
}

// Random mouse moves, clicks of either button held for random times, and keys that click. The
// arrows stay out: one pressed just before an article is left makes the leaving restore arm the
// other article page over a block it never saved, which the next article then gets back (a
// quirk of the restore itself, not of drawing under a saved pointer).
void randomScript(HeadlessHost& host, std::uint32_t seed, Nanos from, Nanos to) {
  std::mt19937 random(seed);
  const auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (Nanos t = from; t < to; t += milliseconds(between(5, 120))) {
    const int x = between(0, 639);
    int y = between(0, 199);
    // Never a quit cell before the end.
    if (x >= 160 && x < 480 && y >= 105 && y <= 125) y = 140;
    switch (between(0, 8)) {
      case 0:
      case 1:
      case 2: host.mouseMove(t, x, y); break;
      case 3:
      case 4:
        host.click(t, x, y, static_cast<std::uint16_t>(between(1, 2)),
                   milliseconds(between(5, 700)));
        break;
      // The bar's fields and the panel, where the paths meet most.
      case 5:
        host.click(t, between(76, 294), between(175, 189), 1, milliseconds(between(5, 60)));
        break;
      case 6: host.mouseMove(t, between(20, 620), between(152, 191)); break;
      // A key other than the arrows: a left click where the pointer is.
      case 7: host.key(t, 0x2D, 'x'); break;
      default: break;
    }
  }
  // Out of an article if one is open (below the menu's grid this does nothing), then quit.
  host.click(to + milliseconds(800), 2 * 133, 180, 1);
  host.click(to + milliseconds(1300), 2 * 120, 115, 1);
}

// Between the moments a pass works on a page, the two pages of a pair hold the same picture
// once their pointers come off: whatever was drawn under a pointer is in its saved block. A
// drawing that spans several retraces (an article page, a page copy) may leave them apart for
// a frame or two; a piece of an older screen under a pointer would keep them apart for as long
// as the pointer rests.
class RandomRuns : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomRuns, BothPagesOfAPairAgreeOnceTheirPointersComeOff) {
  constexpr int kSettleFrames = 12;
  const std::uint32_t seed = GetParam();
  TempDir dir;
  ReaderIssue issue;
  issue.descriptions.texts[kItemA] = lowDescription();
  issue.write(dir);
  WatchedHost host;
  Pc pc(host, dir.path());
  State st;
  st.TitleMs = 0;
  host.type(milliseconds(100), kDialogKeys, milliseconds(100));
  randomScript(host, seed, seconds(3), seconds(15));
  int apart = 0;
  int longest = 0;
  int checked = 0;
  host.watch = [&](const Frame& f) {
    if (f.kind != Frame::Kind::Graphics || f.time < seconds(3)) return;
    const int shown = pc.vga().startAddress() / kPageBytes;
    const int first = shown < 2 ? 0 : 2;
    ++checked;
    if (withoutPointer(pc, st, first) == withoutPointer(pc, st, first + 1)) {
      apart = 0;
    } else {
      longest = std::max(longest, ++apart);
    }
  };
  ASSERT_EQ(RunProgram(pc, st), 0);
  EXPECT_GT(checked, 500);
  EXPECT_LE(longest, kSettleFrames);
}

// One seed a test, so that the runs spread over the machine's cores.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRuns, ::testing::Range<std::uint32_t>(1, 9));

}  // namespace
}  // namespace mag::testing
