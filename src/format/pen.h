// The pen of the 4x7 font: each glyph drawn moves it on by the glyph's advance, and once it
// stands past x 300 the next glyph starts a line lower at x 10. The reader draws articles and
// descriptions by this rule, and magkit lays descriptions out by it to prove that they stay in
// their panel.
#pragma once

#include "format/font_sheet.h"

namespace mag {

inline constexpr int kDrawWrapX = 300;  // the pen wraps once it stands past this
inline constexpr int kDrawLeftX = 10;   // where a wrapped line starts
inline constexpr int kLineStep = 8;     // from one line of text to the next
// A description's word whose estimate would pass kDrawWrapX starts a line only this much lower,
// so close that the lines touch.
inline constexpr int kEstimateLineStep = 6;

struct Pen {
  int x = 0;
  int y = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// The pen after one drawn glyph.
constexpr Pen advanceDrawPen(Pen pen) {
  pen.x += kGlyphAdvance;
  if (pen.x > kDrawWrapX) pen = {kDrawLeftX, pen.y + kLineStep};
  return pen;
}

}  // namespace mag
