#include "platform/vga.h"

#include <algorithm>

namespace mag {

namespace {

// The BIOS default palette of mode 13h: the 16 CGA colours, 16 greys, then nine rings of 24
// hues (three intensities by three saturations); registers 248..255 are black.
std::array<std::uint8_t, 768> mode13Palette() {
  std::array<std::uint8_t, 768> p{};
  static constexpr std::uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr std::uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Hue ring as indices into a level row: blue, magenta, red, yellow, green, cyan.
  static constexpr std::uint8_t kRing[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  int reg = 0;
  for (const auto& c : kCga) {
    std::copy(c, c + 3, p.begin() + reg++ * 3);
  }
  for (std::uint8_t g : kGrey) {
    p[reg * 3] = p[reg * 3 + 1] = p[reg * 3 + 2] = g;
    ++reg;
  }
  for (const auto& levels : kLevels) {
    for (const auto& hue : kRing) {
      for (int i = 0; i < 3; ++i) p[reg * 3 + i] = levels[hue[i]];
      ++reg;
    }
  }
  return p;  // 248..255 stay 0
}

}  // namespace

Vga::Vga() { setMode(Mode::Text03); }

void Vga::setMode(Mode mode, bool keepMemory) {
  mode_ = mode;
  seq_ = {};
  gc_ = {};
  crtc_ = {};
  seqIndex_ = gcIndex_ = crtcIndex_ = 0;
  gc_[kGcBitMask] = 0xFF;
  if (mode == Mode::Graphics13) {
    seq_[kSeqMapMask] = 0x0F;
    seq_[kSeqMemoryMode] = 0x0E;  // chain-4 on, odd/even off
    gc_[kGcMode] = 0x40;
    gc_[kGcMiscellaneous] = 0x05;
    crtc_[kCrtcUnderline] = 0x40;  // double-word addressing
    crtc_[kCrtcModeControl] = 0xA3;
    if (!keepMemory) {
      for (auto& p : planes_) p.fill(0);
    }
    dac_ = mode13Palette();
  } else {
    seq_[kSeqMapMask] = 0x03;
    seq_[kSeqMemoryMode] = 0x02;
    gc_[kGcMode] = 0x10;
    gc_[kGcMiscellaneous] = 0x0E;
    crtc_[kCrtcUnderline] = 0x1F;
    crtc_[kCrtcModeControl] = 0xA3;
    if (!keepMemory) {
      for (std::size_t i = 0; i < text_.size(); i += 2) {
        text_[i] = ' ';
        text_[i + 1] = kTextBlankAttr;
      }
    }
    cursors_ = {};
  }
  activePage_ = 0;
  ++version_;
}

std::uint8_t Vga::in(std::uint16_t port) const {
  switch (port) {
    case kSequencerIndex: return seqIndex_;
    case kSequencerData: return seq_[seqIndex_ & 7];
    case kGraphicsIndex: return gcIndex_;
    case kGraphicsData: return gc_[gcIndex_ & 15];
    case kCrtcIndex: return crtcIndex_;
    case kCrtcData: return crtc_[crtcIndex_ & 31];
    default: return 0xFF;  // an open bus
  }
}

void Vga::setDac(int reg, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto* e = &dac_[(reg & 0xFF) * 3];
  e[0] = r & 0x3F;
  e[1] = g & 0x3F;
  e[2] = b & 0x3F;
  ++version_;
}

std::array<std::uint8_t, 3> Vga::dac(int reg) const {
  const auto* e = &dac_[(reg & 0xFF) * 3];
  return {e[0], e[1], e[2]};
}

void Vga::putTextCell(std::uint32_t byteOffset, std::uint8_t ch, std::uint8_t attr) {
  const std::uint32_t at = byteOffset & (kTextPages * kTextPageBytes - 2);
  text_[at] = ch;
  text_[at + 1] = attr;
  ++version_;
}

std::uint8_t Vga::textChar(int page, int column, int row) const {
  return text_[(page & 7) * kTextPageBytes + (row * kTextColumns + column) * 2];
}

std::uint8_t Vga::textAttr(int page, int column, int row) const {
  return text_[(page & 7) * kTextPageBytes + (row * kTextColumns + column) * 2 + 1];
}

void Vga::setCursor(int page, int column, int row) {
  cursors_[page & 7] = {column, row};
  ++version_;
}

void Vga::setActivePage(int page) {
  activePage_ = page & 7;
  // The BIOS points the CRTC at the page; in text modes the start address counts words.
  const auto start = static_cast<std::uint16_t>(activePage_ * (kTextPageBytes / 2));
  crtc_[kCrtcStartHigh] = static_cast<std::uint8_t>(start >> 8);
  crtc_[kCrtcStartLow] = static_cast<std::uint8_t>(start & 0xFF);
  ++version_;
}

void Vga::latchInto(Frame& frame) const {
  if (isGraphics()) {
    frame.kind = Frame::Kind::Graphics;
    const std::uint16_t start = startAddress();
    // Each byte offset holds four neighbouring pixels, one per plane: walk the offsets.
    std::uint8_t* out = frame.pixels.data();
    for (int i = 0; i < kScreenWidth * kScreenHeight / 4; ++i) {
      const auto offset = static_cast<std::uint16_t>(start + i);
      *out++ = planes_[0][offset];
      *out++ = planes_[1][offset];
      *out++ = planes_[2][offset];
      *out++ = planes_[3][offset];
    }
    frame.palette = dac_;
    return;
  }
  frame.kind = Frame::Kind::Text;
  const int page = (startAddress() / (kTextPageBytes / 2)) & 7;
  frame.textPage = page;
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    frame.chars[i] = text_[page * kTextPageBytes + i * 2];
    frame.attrs[i] = text_[page * kTextPageBytes + i * 2 + 1];
  }
  frame.cursorColumn = cursors_[page].column;
  frame.cursorRow = cursors_[page].row;
}

}  // namespace mag
