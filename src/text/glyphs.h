// The 4x7 font: captured pixel by pixel from the font sheet on the drawing page, then drawn
// opaque on the drawing page (articles) or transparent on both menu pages (descriptions). The
// pen advances 5 pixels a glyph; capture wraps at 320, drawing at more than 300.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

inline constexpr std::int16_t kDrawWrapX = 300;  // the pen wraps once it stands past this
inline constexpr std::int16_t kDrawLeftX = 10;
inline constexpr std::int16_t kLineStep = 8;

// The pen after one drawn glyph.
struct Pen {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};
Pen advanceDrawPen(Pen pen);
Pen advanceCapturePen(Pen pen);

// Each glyph operation works at the pen and moves it on.
void CaptureGlyph(Pc& pc, State& st, std::uint8_t code);
void CaptureFont(Pc& pc, State& st);
void DrawGlyph(Pc& pc, State& st, std::uint8_t code);
// Pages CurrentPage and its twin, non-zero pixels only.
void DrawGlyphOnMenuPages(Pc& pc, State& st, std::uint8_t code);

}  // namespace mag
