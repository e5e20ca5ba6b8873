/*
 * Checks the host's drawing code against the VGA and the text screen. DAC levels spread over 8
 * bits and graphics frames are mapped through the palette. Text frames are drawn from the code
 * page font in 9-dot or 8-dot cells, with the cursor underline and the blink phase. TextPainter,
 * which redraws only what changed in a picture it keeps, must always agree with a full renderText
 * of the same frame and look. The text tests share a fixture frame: 80x25 spaces in attribute 07h,
 * cursor on row 25.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/sdl/frame_render.h"
#include "host/sdl/text_font.h"

namespace mag {
namespace {

// Packs an opaque pixel with alpha FFh in the top byte, e.g. rgb(255, 130, 4) is 0xFFFF8204, the
// form the renderers write.
std::uint32_t rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

// Fixed points at both ends and in the middle, then a strict rise over all 64 levels, so no two
// 6-bit levels share an 8-bit value.
TEST(Dac, SixBitLevelsSpreadOverEightBits) {
  EXPECT_EQ(dacTo8Bit(0), 0);
  EXPECT_EQ(dacTo8Bit(63), 255);
  EXPECT_EQ(dacTo8Bit(1), 4);
  EXPECT_EQ(dacTo8Bit(32), 130);
  EXPECT_EQ(dacTo8Bit(42), 170);
  EXPECT_EQ(dacTo8Bit(21), 85);
  for (int v = 1; v < 64; ++v)
    EXPECT_GT(dacTo8Bit(static_cast<std::uint8_t>(v)), dacTo8Bit(static_cast<std::uint8_t>(v - 1)));
}

// The palette holds three 6-bit values (r, g, b) per entry, so entry 7 starts at index 21. Pixels
// are row-major and 320 wide, so 199 * 320 + 319 is the last one. Pixel 4 keeps index 0, whose
// palette entry is never set here, and is expected black.
TEST(Graphics, PixelsGoThroughTheDac) {
  auto frame = std::make_unique<Frame>();
  frame->kind = Frame::Kind::Graphics;
  frame->palette[3 * 7 + 0] = 63;
  frame->palette[3 * 7 + 1] = 32;
  frame->palette[3 * 7 + 2] = 1;
  frame->pixels[199 * 320 + 319] = 7;
  frame->pixels[5] = 7;
  std::vector<std::uint32_t> out(320 * 200);
  renderGraphics(*frame, out);
  EXPECT_EQ(out[199 * 320 + 319], rgb(255, 130, 4));
  EXPECT_EQ(out[5], rgb(255, 130, 4));
  EXPECT_EQ(out[4], rgb(0, 0, 0));
}

// A glyph is indexed by its code page byte and is a list of rows, one byte per row with bit 80h
// the leftmost dot. The accented letters must have glyphs of their own, not copies of plain ones.
TEST(Font, GlyphsComeFromTheCodePage) {
  const auto& g = text_font::kGlyphs;
  const auto blank = [](const auto& glyph) {
    for (auto row : glyph)
      if (row != 0) return false;
    return true;
  };
  EXPECT_TRUE(blank(g[0x00]));
  EXPECT_TRUE(blank(g[0x20]));
  EXPECT_TRUE(blank(g[0xFF]));
  EXPECT_FALSE(blank(g['A']));
  EXPECT_FALSE(blank(g[0x84]));  // ä
  EXPECT_NE(g[0x84], g['a']);
  EXPECT_NE(g[0xE1], g['B']);  // ß
  // Full block, and a horizontal line that runs through all eight dots.
  for (auto row : g[0xDB]) EXPECT_EQ(row, 0xFF);
  bool fullLine = false;
  for (auto row : g[0xC4]) fullLine = fullLine || row == 0xFF;
  EXPECT_TRUE(fullLine);
  // The light shade is a sparse pattern, not a block.
  for (auto row : g[0xB0]) EXPECT_NE(row, 0xFF);
}

// Each test starts from a text frame of spaces in light grey on black. Row 25 is one past the last
// of the 25 rows, so the cursor is off the screen until a test moves it.
class TextRender : public ::testing::Test {
 protected:
  TextRender() : frame(std::make_unique<Frame>()) {
    frame->kind = Frame::Kind::Text;
    frame->chars.fill(' ');
    frame->attrs.fill(0x07);
    frame->cursorRow = 25;
  }
  // Pixels are row-major, so the width passed must match the buffer: 720 for 9-dot cells, 640 for
  // 8-dot ones.
  std::uint32_t at(const std::vector<std::uint32_t>& out, int width, int x, int y) const {
    return out[static_cast<std::size_t>(y * width + x)];
  }
  std::unique_ptr<Frame> frame;
};

// 80 cells of 9 dots give 720 columns and 25 rows of 16 lines give 400. Cell n starts at x = 9n.
// Attribute 1Eh is background 1 (blue) in the high nibble and foreground 14 (yellow) in the low
// one.
TEST_F(TextRender, NinthDotRepeatsTheEighthForLineDrawingCodesOnly) {
  // Lines and blocks in C0h-DFh (─, ═, █) continue into the ninth dot; the shade B1h, whose
  // eighth column has dots too, leaves the ninth dot in the background.
  frame->chars[0] = 0xC4;
  frame->chars[1] = 0xCD;
  frame->chars[2] = 0xDB;
  frame->chars[3] = 0xB1;
  frame->attrs[0] = frame->attrs[1] = frame->attrs[2] = frame->attrs[3] = 0x1E;  // yellow on blue
  std::vector<std::uint32_t> out(720 * 400);
  renderText(*frame, {}, out);
  const std::uint32_t yellow = textColour(14);
  const std::uint32_t blue = textColour(1);
  for (int line = 0; line < 16; ++line) {
    for (int cell = 0; cell < 4; ++cell) {
      // Bit 80h >> dot selects dot 0 as the leftmost. Bit 1 is the eighth dot, which the ninth
      // repeats only for C0h-DFh.
      const std::uint8_t bits = text_font::kGlyphs[frame->chars[static_cast<std::size_t>(cell)]]
                                                  [static_cast<std::size_t>(line)];
      for (int dot = 0; dot < 8; ++dot) {
        EXPECT_EQ(at(out, 720, cell * 9 + dot, line), (bits & (0x80 >> dot)) ? yellow : blue);
      }
      const bool extend = frame->chars[static_cast<std::size_t>(cell)] >= 0xC0 &&
                          frame->chars[static_cast<std::size_t>(cell)] <= 0xDF;
      EXPECT_EQ(at(out, 720, cell * 9 + 8, line), (extend && (bits & 1)) ? yellow : blue)
          << "cell " << cell << " line " << line;
    }
  }
  // The full block is solid across all nine dots; the shade's eighth column has dots that the
  // ninth does not repeat.
  for (int line = 0; line < 16; ++line) EXPECT_EQ(at(out, 720, 2 * 9 + 8, line), yellow);
  // Finds the first line where the shade has its eighth dot set. On that line the eighth dot is
  // yellow while the ninth stays blue.
  int shadeLine = -1;
  for (int line = 0; line < 16 && shadeLine < 0; ++line) {
    if (text_font::kGlyphs[0xB1][static_cast<std::size_t>(line)] & 1) shadeLine = line;
  }
  ASSERT_GE(shadeLine, 0) << "the shade has no dot in its eighth column";
  EXPECT_EQ(at(out, 720, 3 * 9 + 7, shadeLine), yellow);
  EXPECT_EQ(at(out, 720, 3 * 9 + 8, shadeLine), blue);
}

// Without the ninth dot a cell is 8 wide, so the output is 640 wide and cell 1 starts at x = 8.
// Attribute 0Fh is white on black.
TEST_F(TextRender, EightDotCellsForPixelExactScreenshots) {
  frame->chars[1] = 'A';
  frame->attrs[1] = 0x0F;
  std::vector<std::uint32_t> out(640 * 400);
  renderText(*frame, {.nineDots = false}, out);
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t bits = text_font::kGlyphs['A'][static_cast<std::size_t>(line)];
    for (int dot = 0; dot < 8; ++dot) {
      EXPECT_EQ(at(out, 640, 8 + dot, line),
                (bits & (0x80 >> dot)) ? rgb(255, 255, 255) : rgb(0, 0, 0));
    }
  }
}

TEST_F(TextRender, CursorIsAnUnderlineOnLines13And14InTheCellsForeground) {
  frame->cursorColumn = 10;
  frame->cursorRow = 3;
  frame->attrs[3 * 80 + 10] = 0x4A;  // light green on red
  std::vector<std::uint32_t> on(720 * 400);
  std::vector<std::uint32_t> off(720 * 400);
  renderText(*frame, {.cursorShown = true}, on);
  renderText(*frame, {.cursorShown = false}, off);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const bool cursor = x >= 90 && x < 99 && (y == 3 * 16 + 13 || y == 3 * 16 + 14);
      if (cursor) {
        ASSERT_EQ(at(on, 720, x, y), textColour(10)) << x << "," << y;
        ASSERT_EQ(at(off, 720, x, y), textColour(4)) << x << "," << y;
      } else {
        ASSERT_EQ(at(on, 720, x, y), at(off, 720, x, y)) << x << "," << y;
      }
    }
  }
}

// Row 25 does not exist on the 25-row screen, so cursorShown changes nothing. Row 24, the last
// one, counts as on the screen.
TEST_F(TextRender, CursorOffTheScreenIsNotSeen) {
  frame->cursorColumn = 0;
  frame->cursorRow = 25;
  EXPECT_FALSE(cursorOnScreen(*frame));
  std::vector<std::uint32_t> with(720 * 400);
  std::vector<std::uint32_t> without(720 * 400);
  renderText(*frame, {.cursorShown = true}, with);
  renderText(*frame, {.cursorShown = false}, without);
  EXPECT_EQ(with, without);
  frame->cursorRow = 24;
  EXPECT_TRUE(cursorOnScreen(*frame));
}

// 9Fh sets bit 7 for blinking, with background (9Fh >> 4) & 7 = 1 (blue) and foreground 15. In the
// off phase all 16 x 9 pixels of the cell are background, and in the on phase some dot shows the
// foreground.
TEST_F(TextRender, BlinkingCharactersVanishInTheOffPhaseOnly) {
  frame->chars[0] = 'X';
  frame->attrs[0] = 0x9F;  // blinking bright white on blue
  EXPECT_TRUE(hasBlinkingCells(*frame));
  std::vector<std::uint32_t> shown(720 * 400);
  std::vector<std::uint32_t> hidden(720 * 400);
  renderText(*frame, {.blinkShown = true}, shown);
  renderText(*frame, {.blinkShown = false}, hidden);
  bool sawGlyph = false;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(at(hidden, 720, x, y), textColour(1));
      sawGlyph = sawGlyph || at(shown, 720, x, y) == textColour(15);
    }
  }
  EXPECT_TRUE(sawGlyph);
}

// attrs[7] = 8Eh makes a blinking cell, so changing the blink phase has something to redraw. The
// same buffer is passed to each paint, since TextPainter repaints into the picture it drew before.
TEST_F(TextRender, PainterRedrawsChangedCellsToTheSamePictureAsAFullRender) {
  frame->chars[0] = 'A';
  frame->cursorColumn = 5;
  frame->cursorRow = 1;
  frame->attrs[7] = 0x8E;
  std::vector<std::uint32_t> kept(720 * 400);
  TextPainter painter;
  painter.paint(*frame, {}, kept);
  // A character, an attribute, the cursor's place and phase, and the blink phase change.
  frame->chars[0] = 'B';
  // 80 * 24 + 79 is the last cell of the screen, so a change at the far end must be found as well.
  frame->attrs[80 * 24 + 79] = 0x70;
  frame->cursorColumn = 6;
  for (const TextLook look :
       {TextLook{}, TextLook{.cursorShown = false}, TextLook{.blinkShown = false}}) {
    painter.paint(*frame, look, kept);
    std::vector<std::uint32_t> fresh(720 * 400);
    renderText(*frame, look, fresh);
    ASSERT_EQ(kept, fresh);
  }
  // After the picture was overwritten, invalidate() brings every cell back.
  std::fill(kept.begin(), kept.end(), 0u);
  // The painter cannot see that the buffer was zeroed behind its back. Without invalidate() it
  // would leave the unchanged cells black.
  painter.invalidate();
  painter.paint(*frame, {.blinkShown = false}, kept);
  std::vector<std::uint32_t> fresh(720 * 400);
  renderText(*frame, {.blinkShown = false}, fresh);
  EXPECT_EQ(kept, fresh);
}

// Each component is one of 0, 85, 170 or 255. Entry 6 is the exception to the plain pattern, with
// its green at half of 170.
TEST(TextColours, TheSixteenStandardColours) {
  EXPECT_EQ(textColour(0), rgb(0, 0, 0));
  EXPECT_EQ(textColour(1), rgb(0, 0, 170));
  EXPECT_EQ(textColour(6), rgb(170, 85, 0));  // brown, not dark yellow
  EXPECT_EQ(textColour(7), rgb(170, 170, 170));
  EXPECT_EQ(textColour(8), rgb(85, 85, 85));
  EXPECT_EQ(textColour(14), rgb(255, 255, 85));
  EXPECT_EQ(textColour(15), rgb(255, 255, 255));
}

}  // namespace
}  // namespace mag
