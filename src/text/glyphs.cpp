/*
 * Captures the font from the sheet on screen into GlyphTable, one cell of pixel colours per
 * character code, and draws those cells back at the pen. Capture and both draw paths work pixel by
 * pixel from PenX, PenY and then move the pen through movePen: capture with advanceCapturePen,
 * drawing with advanceDrawPen. CaptureFont must run before any draw, since drawing reads only what
 * capture stored in GlyphTable. DrawGlyph writes every pixel of the cell, while
 * DrawGlyphOnMenuPages skips colour 0 and writes each other pixel to CurrentPage and its twin.
 */
#include "text/glyphs.h"

#include "display/planar.h"
#include "format/font_sheet.h"

namespace mag {

namespace {

// Byte of a glyph cell for the pixel at (column, row) of the glyph.
constexpr int cellByte(int column, int row) { return kGlyphWidth * row + column; }

// Codes are captured in order, so the pen must start on the first glyph of the sheet row.
void captureRow(Pc& pc, State& st, std::span<const std::uint8_t> codes) {
  for (std::uint8_t code : codes) CaptureGlyph(pc, st, code);
}

// The state's pen moved on by one glyph, by the given rule.
void movePen(State& st, Pen (*advance)(Pen)) {
  const Pen pen = advance({st.PenX, st.PenY});
  st.PenX = static_cast<std::int16_t>(pen.x);
  st.PenY = static_cast<std::int16_t>(pen.y);
}

}  // namespace

Pen advanceCapturePen(Pen pen) {
  pen.x += kGlyphAdvance;
  // Wraps once the advanced x passes the last column: with a 5-pixel advance, x 315 becomes 320,
  // past 319, so the pen goes to column 0 one kLineStep down.
  if (pen.x > kScreenWidth - 1) pen = {0, pen.y + kLineStep};
  return pen;
}

void CaptureGlyph(Pc& pc, State& st, std::uint8_t code) {
  auto& cell = st.GlyphTable[code];
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      cell[cellByte(column, row)] = GetPixel(pc, st, static_cast<std::int16_t>(st.PenX + column),
                                             static_cast<std::int16_t>(st.PenY + row));
    }
  }
  movePen(st, advanceCapturePen);
}

void CaptureFont(Pc& pc, State& st) {
  // The pen is set afresh for each row, since after the first row it stands past that row's last
  // glyph, not at kSheetRow2Y.
  st.PenX = 0;
  st.PenY = kSheetRow1Y;
  captureRow(pc, st, kSheetRow1Codes);
  st.PenX = 0;
  st.PenY = kSheetRow2Y;
  captureRow(pc, st, kSheetRow2Codes);
}

void DrawGlyph(Pc& pc, State& st, std::uint8_t code) {
  const auto& cell = st.GlyphTable[code];
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      // Colour 0 is written too, so the cell's background replaces whatever lay under the glyph.
      PutPixelUnderPointer(pc, st, static_cast<std::int16_t>(st.PenX + column),
                           static_cast<std::int16_t>(st.PenY + row), cell[cellByte(column, row)]);
    }
  }
  movePen(st, advanceDrawPen);
}

void DrawGlyphOnMenuPages(Pc& pc, State& st, std::uint8_t code) {
  const auto& cell = st.GlyphTable[code];
  const std::uint8_t twin = twinPage(st.CurrentPage);
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      const std::uint8_t colour = cell[cellByte(column, row)];
      // Colour 0 is transparent here: the panel behind shows between the strokes.
      if (colour == 0) continue;
      const auto x = static_cast<std::int16_t>(st.PenX + column);
      const auto y = static_cast<std::int16_t>(st.PenY + row);
      // The draw page is switched for each pixel, so after a glyph with any non-zero pixel the
      // draw page is left on the twin.
      SetDrawPage(st, st.CurrentPage);
      PutPixelUnderPointer(pc, st, x, y, colour);
      SetDrawPage(st, twin);
      PutPixelUnderPointer(pc, st, x, y, colour);
    }
  }
  movePen(st, advanceDrawPen);
}

}  // namespace mag
