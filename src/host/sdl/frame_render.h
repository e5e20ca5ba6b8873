// Turns a latched frame into the picture a VGA monitor shows, as 32-bit 0xAARRGGBB pixels:
// graphics through the DAC, text through the character set with the standard 16 colours,
// the ninth dot and the blinking cursor. No SDL here, so the pictures can be checked directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "format/picture.h"  // dacTo8Bit, the one DAC conversion
#include "host/host.h"
#include "host/sdl/viewport.h"

namespace mag {

inline constexpr int kTextCellHeight = 16;

// The standard text colours 0..15 (with brown for 6).
std::uint32_t textColour(int index);

struct TextLook {
  bool nineDots = true;     // 9-dot cells (720x400); off: 8-dot cells (640x400)
  bool cursorShown = true;  // the cursor's blink phase
  bool blinkShown = true;   // the phase of characters whose attribute has bit 7 set
};

// Pixel size of the picture of a frame of this kind.
Size pictureSize(Frame::Kind kind, bool nineDots);

// Graphics: 320x200 pixels into out (size 64000).
void renderGraphics(const Frame& frame, std::span<std::uint32_t> out);
// Text: 80x25 cells into out (size pictureSize(Text, look.nineDots)).
void renderText(const Frame& frame, const TextLook& look, std::span<std::uint32_t> out);

// renderText for a picture kept between frames: only cells whose character, attribute, cursor
// or blink phase changed are drawn again (a blinking cursor redraws one cell).
class TextPainter {
 public:
  void paint(const Frame& frame, const TextLook& look, std::span<std::uint32_t> out);
  // The picture in out no longer holds what was painted (another kind of frame was drawn).
  void invalidate() { valid_ = false; }

 private:
  std::array<std::uint32_t, kTextColumns * kTextRows> cells_{};
  bool valid_ = false;
  bool nineDots_ = true;
};

// True when the text frame has a cursor on the screen to blink.
bool cursorOnScreen(const Frame& frame);
// True when some cell of the text frame blinks.
bool hasBlinkingCells(const Frame& frame);

}  // namespace mag
