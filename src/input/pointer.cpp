/*
 * Keeps a software pointer on the emulated screen. CapturePointer copies the sprite off the screen
 * once, ReadMouse clamps the driver's position, DrawPointer saves the pixels under the sprite
 * before drawing it, and RestorePointer writes them back. Every per-page array is indexed by
 * CurrentPage & 3, so a restore undoes the draw made on the same page.
 */
#include "input/pointer.h"

#include "display/planar.h"
#include "format/font_sheet.h"
#include "platform/bios.h"

namespace mag {

namespace {
// Row-major: the cell of column 3, row 2 is 2 * kPointerWidth + 3.
constexpr int spriteCell(int column, int row) { return row * kPointerWidth + column; }
}  // namespace

std::int16_t mouseXFromDriver(std::uint16_t cx) {
  // The driver's x is halved before the clamp, so cx 200 gives 100; any cx whose half exceeds
  // kMouseMaxX reads as kMouseMaxX.
  const auto x = static_cast<std::int16_t>(cx / 2);
  return x > kMouseMaxX ? kMouseMaxX : x;
}

std::int16_t mouseYFromDriver(std::uint16_t dx) {
  const auto y = static_cast<std::int16_t>(dx);
  return y > kMouseMaxY ? kMouseMaxY : y;
}

void CapturePointer(Pc& pc, State& st) {
  // Only page 2 starts with a pointer to put back: the first draw goes there directly.
  st.PointerSaved = {};
  st.PointerSaved[kMenuPage] = 1;
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      st.PointerSprite[spriteCell(column, row)] =
          GetPixel(pc, st, static_cast<std::int16_t>(kPointerX + column),
                   static_cast<std::int16_t>(kPointerY + row));
    }
  }
}

void ReadMouse(Pc& pc, State& st) {
  st.Regs.ax = bios::kMouseState;
  pc.intr(bios::kMouse, st.Regs);
  // A value above zero is what ends both input loops.
  st.MouseButtons = static_cast<std::int16_t>(st.Regs.bx);
  st.MouseX = mouseXFromDriver(st.Regs.cx);
  st.MouseY = mouseYFromDriver(st.Regs.dx);
}

void DrawPointer(Pc& pc, State& st) {
  auto& saved = st.PointerBackground[st.CurrentPage & 3];
  // Every pixel is saved before the first one is drawn.
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      saved[spriteCell(column, row)] =
          GetPixel(pc, st, static_cast<std::int16_t>(st.MouseX + column),
                   static_cast<std::int16_t>(st.MouseY + row));
    }
  }
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      const std::uint8_t colour = st.PointerSprite[spriteCell(column, row)];
      // Colour 0 is transparent: those pixels keep what lies under them.
      if (colour != 0) {
        PutPixel(pc, st, static_cast<std::int16_t>(st.MouseX + column),
                 static_cast<std::int16_t>(st.MouseY + row), colour);
      }
    }
  }
}

void RestorePointer(Pc& pc, State& st) {
  const int page = st.CurrentPage & 3;
  if (st.PointerSaved[page] == 1) {
    const auto& saved = st.PointerBackground[page];
    for (int row = 0; row < kPointerHeight; ++row) {
      for (int column = 0; column < kPointerWidth; ++column) {
        // The position is the one drawPointerAndSwitch recorded for this page after its draw, not
        // the current mouse position.
        PutPixel(pc, st, static_cast<std::int16_t>(st.PointerX[page] + column),
                 static_cast<std::int16_t>(st.PointerY[page] + row),
                 saved[spriteCell(column, row)]);
      }
    }
    // Under kRestoreForget the flag drops and is not armed again here, so later passes on this
    // page skip the restore.
    if (st.RestoreMode == kRestoreForget) st.PointerSaved[page] = 0;
  } else if (st.RestoreMode != kRestoreForget) {
    // Arms the flag for the draw that follows in the same loop pass.
    st.PointerSaved[page] = 1;
  }
}

}  // namespace mag
