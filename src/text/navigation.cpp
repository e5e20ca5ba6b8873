/*
 * Turns the last input into an article command and carries it out. articleCommandOf maps arrow
 * keys and clicks on the control bar to a command, and movedArticleTop works out the new
 * ArticleTop in signed 16-bit arithmetic. HandleArticleCommand stores that top and redraws through
 * RenderArticlePage, or leaves the article. Leaving shows the menu page, restores the pointer on
 * both pages of the current pair, clears the text area on both article pages and sets
 * ArticleClosed. Arrow-key moves restore the pointer on both article pages first, with RestoreMode
 * switched to kRestoreForget for those restores.
 */
#include "text/navigation.h"

#include "display/planar.h"
#include "host/scan_codes.h"
#include "input/loops.h"
#include "input/pointer.h"
#include "text/article.h"

namespace mag {

namespace {

// Both ends count: kBackField takes x 38 through 59.
bool inField(std::int16_t x, BarField field) { return x >= field.left && x <= field.right; }
bool onBack(std::int16_t x) { return inField(x, kBackField); }
bool onForward(std::int16_t x) { return inField(x, kForwardField); }
bool onExit(std::int16_t x) { return inField(x, kExitField); }

// Narrowing to int16_t keeps the low 16 bits, so sums wrap as 16-bit arithmetic would.
std::int16_t add16(std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); }

// An arrow key may have left the pointer over the text about to be redrawn: it comes off both
// article pages, and the next passes start afresh on them.
void takePointerOffArticlePages(Pc& pc, State& st) {
  // Forget mode holds only for these two restores; kRestoreKeep is put back for every later one.
  st.RestoreMode = kRestoreForget;
  SetPages(pc, st, kArticlePage, kArticleTwinPage);
  RestorePointer(pc, st);
  SetPages(pc, st, kArticleTwinPage, kArticlePage);
  RestorePointer(pc, st);
  st.RestoreMode = kRestoreKeep;
}

void leaveArticle(Pc& pc, State& st) {
  ShowPage(pc, kMenuPage);
  SetDrawPage(st, st.CurrentPage);
  RestorePointer(pc, st);
  // CurrentPage flips to its twin so the second restore handles the other page of the pair; the
  // flip is not undone.
  st.CurrentPage = twinPage(st.CurrentPage);
  SetDrawPage(st, st.CurrentPage);
  RestorePointer(pc, st);
  st.ClearRect = kArticleTextArea;
  ClearRectangle(pc, st, kArticlePage);
  ClearRectangle(pc, st, kArticleTwinPage);
  st.ArticleClosed = 1;
}

}  // namespace

ArticleCommand articleCommandOf(const InputSection& st) {
  // An up or down arrow is taken before any click, whatever the click's position.
  if (st.KeyKind == kKeyExtended && st.KeyChar == 0) {
    if (st.KeyScan == scan::kUp) return ArticleCommand::PageBack;
    if (st.KeyScan == scan::kDown) return ArticleCommand::PageForward;
  }
  // Only the bar's top row is checked, so a click at y 175 or anywhere below it counts.
  if (st.ClickY < kBarTopRow) return ArticleCommand::None;
  // 1 and 2 are the only button values that give a command; 3 or anything else gives None.
  if (st.MouseButtons == 1) {
    if (onExit(st.ClickX)) return ArticleCommand::Leave;
    if (onBack(st.ClickX)) return ArticleCommand::PageBack;
    if (onForward(st.ClickX)) return ArticleCommand::PageForward;
  } else if (st.MouseButtons == 2) {
    if (onExit(st.ClickX)) return ArticleCommand::ToStart;
    if (onBack(st.ClickX)) return ArticleCommand::LineBack;
    if (onForward(st.ClickX)) return ArticleCommand::LineForward;
  }
  return ArticleCommand::None;
}

std::int16_t movedArticleTop(ArticleCommand command, std::int16_t top, std::int16_t size) {
  // PageBack from top 94 gives 94 - 752 = -658, clamped to 0.
  const auto back = [](std::int16_t t) { return t < 0 ? std::int16_t{0} : t; };
  const auto forward = [size](std::int16_t t, int step) {
    // A forward move stands only if a whole line lies from the new top, otherwise it is undone by
    // its own step. With size 470 (10 lines), LineForward from 423 gives 470; 470 + 47 = 517 >
    // 470, so the top stays 423. PageForward from 0 gives 752, which is undone back to 0.
    return add16(t, kArticleLineBytes) > size ? add16(t, -step) : t;
  };
  switch (command) {
    case ArticleCommand::PageBack: return back(add16(top, -kArticlePageBytes));
    case ArticleCommand::LineBack: return back(add16(top, -kArticleLineBytes));
    case ArticleCommand::PageForward:
      return forward(add16(top, kArticlePageBytes), kArticlePageBytes);
    case ArticleCommand::LineForward:
      return forward(add16(top, kArticleLineBytes), kArticleLineBytes);
    case ArticleCommand::ToStart: return 0;
    case ArticleCommand::None:
    case ArticleCommand::Leave: break;
  }
  return top;
}

void HandleArticleCommand(Pc& pc, State& st) {
  const ArticleCommand command = articleCommandOf(st);
  if (command == ArticleCommand::None) return;
  if (command == ArticleCommand::Leave) {
    leaveArticle(pc, st);
    return;
  }
  // The same test as the key branch of articleCommandOf, so a command that came from a key is
  // never taken for a click.
  const bool byKey = st.KeyKind == kKeyExtended && st.KeyChar == 0 &&
                     (st.KeyScan == scan::kUp || st.KeyScan == scan::kDown);
  // Stored and redrawn even when the move changes nothing, such as PageBack at top 0.
  st.ArticleTop = movedArticleTop(command, st.ArticleTop, st.ArticleSize);
  if (byKey) takePointerOffArticlePages(pc, st);
  RenderArticlePage(pc, st);
}

}  // namespace mag
