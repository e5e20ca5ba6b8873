// The text modes' character set: 256 glyphs of 8x16 dots in code page 437, generated at build
// time from the uni-vga console font. The VGA's ninth dot is added when a cell is drawn.
#pragma once

#include <array>
#include <cstdint>

namespace mag::text_font {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One byte per scan line, bit 7 the leftmost dot.
extern const std::array<std::array<std::uint8_t, kGlyphHeight>, 256> kGlyphs;

}  // namespace mag::text_font
