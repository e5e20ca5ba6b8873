/*
 * Reads a picture file into the run's picture buffer and draws it, row by row, through the planar
 * PutPixel onto the current drawing page; the palette is loaded from the buffer only while
 * PaletteLoaded is 0.
 */
#include "display/picture.h"

#include <string>

#include "display/planar.h"
#include "format/picture.h"
#include "platform/bios.h"

namespace mag {

namespace {
constexpr auto kPaletteRegisters =
    static_cast<std::uint16_t>(kPaletteEntries);  // 255 keeps its colour
}  // namespace

void LoadPicture(Pc& pc, State& st, std::string_view name, std::int16_t lastRow) {
  const std::string fileName = std::string(name) + ".pac";
  pc.open(st.PictureFile, fileName, static_cast<std::uint16_t>(kPictureFileSize));
  const std::span<std::uint8_t> buffer =
      pc.memory(st.PictureBuffer, static_cast<std::uint32_t>(kPictureFileSize));
  pc.readRecord(st.PictureFile, buffer);
  pc.close(st.PictureFile);

  // PaletteLoaded stays 1 once set, so a later picture's palette bytes are read but never applied.
  if (st.PaletteLoaded == 0) {
    st.Regs.ax = bios::kSetDacBlock;
    st.Regs.bx = 0;
    st.Regs.cx = kPaletteRegisters;
    st.Regs.es = st.PictureBuffer.segment;
    st.Regs.dx = st.PictureBuffer.offset;
    pc.intr(bios::kVideo, st.Regs);
    st.PaletteLoaded = 1;
  }

  // A lastRow past the screen is clipped to its last row; a negative lastRow draws nothing.
  for (std::int16_t y = 0; y <= lastRow && y < kScreenHeight; ++y) {
    for (std::int16_t x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t colour = buffer[kPixelOffset + kScreenWidth * y + x];
      PutPixel(pc, st, x, y, colour);
    }
  }
}

}  // namespace mag
