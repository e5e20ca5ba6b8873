/*
 * Turns latched frames into 0xAARRGGBB pixels. Graphics frames build a 256-entry colour table from
 * the DAC palette and then look up each pixel. Text frames pack everything that decides a cell's
 * pixels into one key, and paintCell draws the cell from that key alone. TextPainter keeps the
 * last key of each cell, so a later paint redraws only the cells whose key changed. That works
 * only while the caller's buffer still holds the previous picture; invalidate() or a change of
 * cell width forces a full repaint.
 */
#include "host/sdl/frame_render.h"

#include <algorithm>
#include <array>

#include "host/sdl/text_font.h"

namespace mag {

namespace {
// The cursor is an underline on scan lines 13 and 14 of the 16-line cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Alpha is always opaque; for example, rgb(255, 0, 0) gives 0xFFFF0000.
  return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The BIOS's 16 text colours as DAC values (6-bit), the palette a VGA text mode starts with.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kTextDac = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};
}  // namespace

std::uint32_t textColour(int index) {
  // The mask keeps any index within the 16 entries, so 17 gives colour 1.
  const auto& c = kTextDac[static_cast<std::size_t>(index & 15)];
  return rgb(dacTo8Bit(c[0]), dacTo8Bit(c[1]), dacTo8Bit(c[2]));
}

Size pictureSize(Frame::Kind kind, bool nineDots) {
  if (kind == Frame::Kind::Graphics) return {kScreenWidth, kScreenHeight};
  // With 9-dot cells this is 80 × 9 = 720 by 25 × 16 = 400.
  return {kTextColumns * (nineDots ? 9 : 8), kTextRows * kTextCellHeight};
}

void renderGraphics(const Frame& frame, std::span<std::uint32_t> out) {
  std::array<std::uint32_t, 256> colours{};
  // Each palette entry is converted once per frame, so each pixel below costs one lookup.
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] =
        rgb(dacTo8Bit(frame.palette[3 * i]), dacTo8Bit(frame.palette[3 * i + 1]),
            dacTo8Bit(frame.palette[3 * i + 2]));
  }
  // A short out is filled only as far as it reaches; extra room in out is left untouched.
  const std::size_t n = std::min(out.size(), frame.pixels.size());
  for (std::size_t i = 0; i < n; ++i) out[i] = colours[frame.pixels[i]];
}

bool cursorOnScreen(const Frame& frame) {
  return frame.cursorRow >= 0 && frame.cursorRow < kTextRows && frame.cursorColumn >= 0 &&
         frame.cursorColumn < kTextColumns;
}

bool hasBlinkingCells(const Frame& frame) {
  for (std::uint8_t attr : frame.attrs) {
    if (attr & 0x80) return true;
  }
  return false;
}

namespace {

// What decides a cell's pixels, packed: character, attribute, cursor on it, blinking hidden.
std::uint32_t cellKey(const Frame& frame, const TextLook& look, int row, int column, bool cursor) {
  const int cell = row * kTextColumns + column;
  const std::uint8_t attr = frame.attrs[static_cast<std::size_t>(cell)];
  const bool hidden = (attr & 0x80) && !look.blinkShown;
  const bool cursorHere = cursor && row == frame.cursorRow && column == frame.cursorColumn;
  // Bits 0–7 hold the character, 8–15 the attribute, bit 16 the cursor and bit 17 the hidden flag.
  // 'A' (41h) with attribute 1Fh and no cursor gives 1F41h.
  return frame.chars[static_cast<std::size_t>(cell)] | std::uint32_t{attr} << 8 |
         std::uint32_t{cursorHere} << 16 | std::uint32_t{hidden} << 17;
}

void paintCell(std::uint32_t key, int row, int column, int cellWidth, std::uint32_t* out) {
  // One picture row of pixels: 80 × 9 = 720 in 9-dot mode.
  const int stride = kTextColumns * cellWidth;
  const auto ch = static_cast<std::uint8_t>(key & 0xFF);
  const auto attr = static_cast<std::uint8_t>((key >> 8) & 0xFF);
  const bool cursorHere = (key >> 16) & 1;
  const bool hidden = (key >> 17) & 1;
  // Bit 7 blinks the character (the VGA's power-on setting); the background has 8 colours.
  const std::uint32_t bg = textColour((attr >> 4) & 7);
  const std::uint32_t fg = textColour(attr & 15);
  const auto& glyph = text_font::kGlyphs[ch];
  // Line-drawing codes C0h-DFh continue into the ninth dot, so boxes join up.
  const bool extend = ch >= 0xC0 && ch <= 0xDF;
  for (int line = 0; line < kTextCellHeight; ++line) {
    std::uint32_t* p = out + (row * kTextCellHeight + line) * stride + column * cellWidth;
    const std::uint8_t bits = hidden ? 0 : glyph[static_cast<std::size_t>(line)];
    const bool underline = cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine;
    for (int dot = 0; dot < 8; ++dot) {
      // Glyph bit 7 is the leftmost dot.
      p[dot] = (underline || (bits & (0x80 >> dot))) ? fg : bg;
    }
    // Only line-drawing codes copy dot 8 into the ninth dot; other characters keep background
    // there. The cursor underline spans all 9 dots.
    if (cellWidth == 9) p[8] = (underline || (extend && (bits & 1))) ? fg : bg;
  }
}

}  // namespace

void renderText(const Frame& frame, const TextLook& look, std::span<std::uint32_t> out) {
  // A fresh painter starts invalid, so every cell is painted.
  TextPainter painter;
  painter.paint(frame, look, out);
}

void TextPainter::paint(const Frame& frame, const TextLook& look, std::span<std::uint32_t> out) {
  const int cellWidth = look.nineDots ? 9 : 8;
  // When out is too small nothing is drawn, and the cached keys stay as they were.
  if (out.size() < static_cast<std::size_t>(kTextColumns * cellWidth * kTextRows * kTextCellHeight))
    return;
  // A different cell width moves every cell, so no cached key can be trusted.
  if (nineDots_ != look.nineDots) valid_ = false;
  const bool cursor = look.cursorShown && cursorOnScreen(frame);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint32_t key = cellKey(frame, look, row, column, cursor);
      auto& last = cells_[static_cast<std::size_t>(row * kTextColumns + column)];
      // Skipped cells rely on out still holding this painter's last picture.
      if (valid_ && last == key) continue;
      last = key;
      paintCell(key, row, column, cellWidth, out.data());
    }
  }
  // Set only after a full pass, so the next call compares against this frame's keys.
  valid_ = true;
  nineDots_ = look.nineDots;
}

}  // namespace mag
