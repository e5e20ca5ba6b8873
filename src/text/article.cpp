#include "text/article.h"

#include <algorithm>
#include <limits>
#include <string>

#include "display/planar.h"
#include "format/issue_files.h"
#include "format/text_byte_offset.h"
#include "input/loops.h"
#include "input/pointer.h"
#include "text/glyphs.h"
#include "text/navigation.h"

namespace mag {

namespace {

constexpr std::int16_t kTextLeft = 10;
constexpr Nanos kNeverRepeat = std::numeric_limits<Nanos>::max();
constexpr std::int16_t kTextTop = kArticleTextArea.y1;
constexpr std::int16_t kTextBottom =
    kArticleTextArea.y2;  // the screen stops once the pen reaches it

// Why a read in the middle of an article failed: the file is not whole lines of 47.
std::string lineContext(std::int32_t position, std::int32_t fileBytes) {
  std::string what = "line " + std::to_string(position / kArticleLineBytes + 1);
  if (fileBytes == 0) return what + " of an empty article";
  return what + " of an article of " + std::to_string(fileBytes) + " bytes, not whole lines of 47";
}

// A mouse command acts when its button goes down and, while the button stays down, again after
// half a second and then four times a second; a key acts at once. False: the command is a held
// button's and its time has not come.
bool commandIsDue(Pc& pc, State& st) {
  if (st.KeyKind != kKeyNone) return true;
  const Nanos now = pc.now();
  if (st.MouseHeld == 0) {
    st.MouseHeld = 1;
    st.NextMouseRepeat = now + kMouseRepeatDelay;
    return true;
  }
  if (now < st.NextMouseRepeat) return false;
  st.NextMouseRepeat = std::max(st.NextMouseRepeat + kMouseRepeatInterval, now);
  return true;
}

}  // namespace

std::int16_t articleSizeOf(std::int32_t fileBytes) {
  return static_cast<std::int16_t>(std::min(fileBytes, kArticleMaxBytes));
}

void OpenArticle(Pc& pc, State& st) {
  // The pointer comes off both menu pages; both restores keep their flags.
  SetPages(pc, st, kMenuPage, kMenuTwinPage);
  RestorePointer(pc, st);
  SetPages(pc, st, kMenuTwinPage, kMenuPage);
  RestorePointer(pc, st);

  st.ArticleFileName = articleFileName(articleLetter(st.ItemIndex));
  if (pc.tryOpen(st.ArticleFile, st.ArticleFileName, 1) != 0) {
    st.ArticleMissing = 1;
    return;
  }
  st.ArticleTop = 0;
  SetDrawPage(st, kArticlePage);
  st.CurrentPage = kArticlePage;
  ShowPage(pc, kArticleTwinPage);
  RenderArticlePage(pc, st);
  // The press that opened the article belongs to the menu: held on, or dragged onto the bar, it
  // never acts here. Paging takes a new press, once a pass has seen the buttons up.
  st.MouseHeld = 1;
  st.NextMouseRepeat = kNeverRepeat;
  do {
    ArticleInputLoop(pc, st);
    if (commandIsDue(pc, st)) HandleArticleCommand(pc, st);
  } while (st.ArticleClosed != 1);
  pc.close(st.ArticleFile);
}

void RenderArticlePage(Pc& pc, State& st) {
  st.ClearRect = kArticleTextArea;
  st.LineText.clear();
  st.PenX = kTextLeft;
  st.PenY = kTextTop;
  const std::int32_t fileBytes = pc.fileSize(st.ArticleFile);
  st.ArticleSize = articleSizeOf(fileBytes);
  const std::int32_t readable = std::min(fileBytes, kArticleMaxBytes);
  for (st.CurrentPage = kArticlePage; st.CurrentPage <= kArticleTwinPage; ++st.CurrentPage) {
    st.PenX = kTextLeft;
    st.PenY = kTextTop;
    ShowPage(pc, twinPage(st.CurrentPage));
    SetDrawPage(st, st.CurrentPage);
    pc.seek(st.ArticleFile, st.ArticleTop);
    ClearRectangle(pc, st, st.CurrentPage);
    std::int32_t position = st.ArticleTop;
    do {
      const std::string line = lineContext(position, fileBytes);
      for (std::size_t i = 0; i < kArticleLineLength; ++i) {
        const std::uint8_t stored = pc.readByte(st.ArticleFile, line);
        st.LineText.push_back(static_cast<char>(decodeTextByte(stored)));
        ++position;
      }
      for (char c : st.LineText) DrawGlyph(pc, st, static_cast<std::uint8_t>(c));
      st.LineText.clear();
      st.PenX = kTextLeft;
      st.PenY = static_cast<std::int16_t>(st.PenY + kLineStep);
    } while (position < readable && st.PenY < kTextBottom);
  }
  st.CurrentPage = kArticleTwinPage;
}

}  // namespace mag
