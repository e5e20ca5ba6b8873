#include "display/planar.h"

#include "platform/bios.h"
#include "platform/retrace.h"

namespace mag {

namespace {

// An index/data pair as one 16-bit write: index in the low byte, data in the high byte.
constexpr std::uint16_t indexed(std::uint8_t index, std::uint8_t data) {
  return static_cast<std::uint16_t>(index | data << 8);
}

// Read-modify-write of one indexed register, as the mode set does it: index out, data in,
// bits changed, data back out.
void changeRegister(Pc& pc, std::uint16_t indexPort, std::uint8_t index, std::uint8_t andMask,
                    std::uint8_t orMask) {
  pc.out(indexPort, index);
  const auto dataPort = static_cast<std::uint16_t>(indexPort + 1);
  const std::uint8_t value = pc.in(dataPort);
  pc.out(dataPort, static_cast<std::uint8_t>((value & andMask) | orMask));
}

constexpr std::uint8_t kStartHighPerPage = 0x40;

}  // namespace

void InitPlanarMode(Pc& pc, State& st) {
  st.Regs.ax = static_cast<std::uint16_t>(bios::kSetMode << 8 | bios::kMode13h);
  pc.intr(bios::kVideo, st.Regs);
  changeRegister(pc, kGraphicsIndex, kGcMode, 0xEF, 0);             // host odd/even off
  changeRegister(pc, kGraphicsIndex, kGcMiscellaneous, 0xFD, 0);    // chain odd/even off
  changeRegister(pc, kSequencerIndex, kSeqMemoryMode, 0xF7, 0);     // chain-4 off
  changeRegister(pc, kSequencerIndex, kSeqMemoryMode, 0xFF, 0x04);  // odd/even off
  st.VideoSegment = kVideoSegment;
  // All four planes are still enabled from the mode set: one pass clears all four pages.
  for (std::uint32_t word = 0; word < 0x8000; ++word) {
    pc.pokeVideoWord(st.VideoSegment, static_cast<std::uint16_t>(2 * word), 0);
  }
  changeRegister(pc, kCrtcIndex, kCrtcUnderline, 0xBF, 0);       // double-word addressing off
  changeRegister(pc, kCrtcIndex, kCrtcModeControl, 0xFF, 0x40);  // byte addressing on
}

void PutPixel(Pc& pc, State& st, std::int16_t x, std::int16_t y, std::uint8_t colour) {
  // Off the page, the 16-bit offset would wrap into another page's memory: such a pixel is
  // never written.
  if (!onScreen(x, y)) return;
  const std::uint16_t offset = pixelOffset(x, y);
  pc.outw(kSequencerIndex, indexed(kSeqMapMask, static_cast<std::uint8_t>(1 << pixelPlane(x))));
  pc.pokeVideo(st.VideoSegment, offset, colour);
}

std::uint8_t GetPixel(Pc& pc, State& st, std::int16_t x, std::int16_t y) {
  if (!onScreen(x, y)) return 0;
  const std::uint16_t offset = pixelOffset(x, y);
  pc.outw(kGraphicsIndex, indexed(kGcReadMapSelect, static_cast<std::uint8_t>(pixelPlane(x))));
  return pc.peekVideo(st.VideoSegment, offset);
}

void PutPixelUnderPointer(Pc& pc, State& st, std::int16_t x, std::int16_t y, std::uint8_t colour) {
  PutPixel(pc, st, x, y, colour);
  const int page = drawPageOf(st);
  if (st.PointerSaved[page] != 1 || !onScreen(x, y)) return;
  const int column = x - st.PointerX[page];
  const int row = y - st.PointerY[page];
  if (column < 0 || column >= kPointerWidth || row < 0 || row >= kPointerHeight) return;
  // The block is what the next restore writes back: it must hold what is drawn now, or the
  // restore brings back a piece of the screen as it was before this drawing.
  st.PointerBackground[page][static_cast<std::size_t>(row * kPointerWidth + column)] = colour;
}

void SetDrawPage(State& st, std::uint8_t page) {
  st.VideoSegment = static_cast<std::uint16_t>((st.VideoSegment & 0x00FF) | pageSegment(page));
}

void ShowPage(Pc& pc, std::uint8_t page) {
  pc.outw(kCrtcIndex, indexed(kCrtcStartHigh, static_cast<std::uint8_t>(kStartHighPerPage * page)));
  while (inRetrace(pc)) {
  }
  while (!inRetrace(pc)) {
  }
}

void SetPages(Pc& pc, State& st, std::uint8_t drawPage, std::uint8_t showPage) {
  SetDrawPage(st, drawPage);
  st.CurrentPage = drawPage;
  ShowPage(pc, showPage);
}

void WaitRetraceEnd(Pc& pc) {
  while (!inRetrace(pc)) {
  }
  while (inRetrace(pc)) {
  }
}

void ClearRectangle(Pc& pc, State& st, std::uint8_t page) {
  SetDrawPage(st, page);
  const std::int16_t yEnd = st.ClearRect.y2;
  for (std::int16_t y = st.ClearRect.y1; y <= yEnd; ++y) {
    const std::int16_t xEnd = st.ClearRect.x2;
    for (std::int16_t x = st.ClearRect.x1; x <= xEnd; ++x) {
      PutPixelUnderPointer(pc, st, x, y, 0);
      if (x == INT16_MAX) break;
    }
    if (y == INT16_MAX) break;
  }
}

void CopyPage(Pc& pc, State& st) {
  for (std::int16_t y = 0; y < kScreenHeight; ++y) {
    for (std::int16_t x = 0; x < kScreenWidth; ++x) {
      SetDrawPage(st, st.SourcePage);
      const std::uint8_t v = GetPixel(pc, st, x, y);
      SetDrawPage(st, st.TargetPage);
      PutPixel(pc, st, x, y, v);
    }
  }
}

}  // namespace mag
