#include "platform/vga.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// n offsets of the four planes into 4n pixels, plane 0 first.
void weavePlanes(std::array<const std::uint8_t*, 4> planes, std::size_t n, std::uint8_t* out) {
  std::size_t woven = 0;
#if defined(__SSE2__)
  woven = n / 16 * 16;
  for (std::size_t block = 0; block < n / 16; ++block) {
    const std::size_t i = block * 16;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[0] + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[2] + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[3] + i));
    const __m128i abLow = _mm_unpacklo_epi8(a, b);
    const __m128i abHigh = _mm_unpackhi_epi8(a, b);
    const __m128i cdLow = _mm_unpacklo_epi8(c, d);
    const __m128i cdHigh = _mm_unpackhi_epi8(c, d);
    auto* o = reinterpret_cast<__m128i*>(out + 4 * i);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(abLow, cdLow));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(abLow, cdLow));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(abHigh, cdHigh));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(abHigh, cdHigh));
  }
#endif
  for (std::size_t i = woven; i < n; ++i) {
    std::uint8_t* four = out + 4 * i;
    four[0] = planes[0][i];
    four[1] = planes[1][i];
    four[2] = planes[2][i];
    four[3] = planes[3][i];
  }
}

// A short compare without a call: the latch makes one for every sixteen offsets written.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
  std::uint64_t differ = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  for (; i < bytes; ++i) differ |= a[i] ^ b[i];
  return differ == 0;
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
      written_.markAll();
    }
    dac_ = mode13Palette();
    ++dacVersion_;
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
  ++dacVersion_;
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
  frame.picture = 0;  // the latch that keeps frames numbers their pictures
  if (isGraphics()) {
    frame.kind = Frame::Kind::Graphics;
    const std::uint16_t start = startAddress();
    // Each byte offset holds four neighbouring pixels, one per plane. Every frame of an input
    // loop is latched, so this is most of what a waiting frame costs: where the page does not
    // wrap around the planes' end, they are woven together sixteen offsets at a time.
    constexpr std::size_t kOffsets = kScreenWidth * kScreenHeight / 4;
    if (start + kOffsets <= kPlaneSize) {
      weavePlanes({&planes_[0][start], &planes_[1][start], &planes_[2][start], &planes_[3][start]},
                  kOffsets, frame.pixels.data());
    } else {
      std::uint8_t* out = frame.pixels.data();
      for (std::size_t i = 0; i < kOffsets; ++i) {
        const auto offset = static_cast<std::uint16_t>(start + i);
        for (int p = 0; p < 4; ++p) *out++ = planes_[p][offset];
      }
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

bool Vga::Written::empty() const {
  return std::all_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w == 0; });
}

void Vga::Written::add(const Written& other) {
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
}

bool Vga::relatchInto(Frame& frame, const Written& written) const {
  constexpr std::uint32_t kOffsets = kScreenWidth * kScreenHeight / 4;
  const std::uint32_t start = startAddress();
  bool changed = false;
  // A written block at a time: woven, compared, and put in only when it differs.
  written.forEachBlock(start, start + kOffsets - 1, [&](std::uint32_t first, std::uint32_t last) {
    const std::size_t n = last + 1 - first;
    std::array<std::uint8_t, 4 * Written::kBlock> woven;
    weavePlanes({&planes_[0][first], &planes_[1][first], &planes_[2][first], &planes_[3][first]}, n,
                woven.data());
    std::uint8_t* pixels = frame.pixels.data() + 4 * (first - start);
    if (!sameBytes(woven.data(), pixels, 4 * n)) {
      std::memcpy(pixels, woven.data(), 4 * n);
      changed = true;
    }
  });
  return changed;
}

}  // namespace mag
