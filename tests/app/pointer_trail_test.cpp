// Whole runs watched frame by frame where drawing meets a saved pointer block: text and cleared
// panels drawn under a page's saved pointer must come back when that pointer comes off, never
// the older pixels the block was saved from. Each case scripts a path to the moment, then every
// frame shown in a window must equal the page model: the picture, what the reader drew on it,
// and the pointer at the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "article_model.h"
#include "format/description.h"
#include "format/issue_files.h"
#include "host/headless/headless_host.h"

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
                   << "frame " << f->number << " at " << f->time / 1000000 << " ms");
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

}  // namespace
}  // namespace mag::testing
