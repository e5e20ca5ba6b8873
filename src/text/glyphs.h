// The 4x7 font: captured pixel by pixel from the font sheet on the drawing page, then drawn
// opaque on the drawing page (articles) or transparent on both menu pages (descriptions). The
// pen advances 5 pixels a glyph; capture wraps at 320, drawing at more than 300.
#pragma once

#include <cstdint>

#include "format/pen.h"
#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// The pen after one captured glyph: capture walks the sheet's rows to the screen's edge.
Pen advanceCapturePen(Pen pen);

// Each glyph operation works at the pen and moves it on.
void CaptureGlyph(Pc& pc, State& st, std::uint8_t code);
void CaptureFont(Pc& pc, State& st);
void DrawGlyph(Pc& pc, State& st, std::uint8_t code);
// Pages CurrentPage and its twin, non-zero pixels only.
void DrawGlyphOnMenuPages(Pc& pc, State& st, std::uint8_t code);

}  // namespace mag
