// The VGA as the program sees it: four 64 KB planes behind the A000h window, the sequencer,
// graphics controller and CRT controller registers, the DAC, and the text pages of modes
// 02h/03h. Named after the hardware; timing lives in Pc, which owns the clock.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "host/host.h"

namespace mag {

inline constexpr std::uint16_t kSequencerIndex = 0x3C4;
inline constexpr std::uint16_t kSequencerData = 0x3C5;
inline constexpr std::uint16_t kGraphicsIndex = 0x3CE;
inline constexpr std::uint16_t kGraphicsData = 0x3CF;
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

inline constexpr std::uint8_t kSeqMapMask = 0x02;
inline constexpr std::uint8_t kSeqMemoryMode = 0x04;
inline constexpr std::uint8_t kGcSetReset = 0x00;
inline constexpr std::uint8_t kGcEnableSetReset = 0x01;
inline constexpr std::uint8_t kGcDataRotate = 0x03;
inline constexpr std::uint8_t kGcReadMapSelect = 0x04;
inline constexpr std::uint8_t kGcMode = 0x05;
inline constexpr std::uint8_t kGcMiscellaneous = 0x06;
inline constexpr std::uint8_t kGcBitMask = 0x08;
inline constexpr std::uint8_t kGcWriteModeMask = 0x03;
inline constexpr std::uint8_t kCrtcStartHigh = 0x0C;
inline constexpr std::uint8_t kCrtcStartLow = 0x0D;
inline constexpr std::uint8_t kCrtcUnderline = 0x14;
inline constexpr std::uint8_t kCrtcModeControl = 0x17;

inline constexpr std::uint8_t kMemoryModeChain4 = 0x08;
inline constexpr std::uint8_t kStatusRetrace = 0x08;
inline constexpr std::uint8_t kStatusDisplayDisabled = 0x01;

inline constexpr std::uint16_t kVideoSegment = 0xA000;
inline constexpr std::uint32_t kPlaneSize = 0x10000;
inline constexpr int kTextPages = 8;
inline constexpr std::uint32_t kTextPageBytes = 0x1000;
inline constexpr std::uint8_t kTextBlankAttr = 0x07;

class Vga {
 public:
  enum class Mode : std::uint8_t { Text02 = 0x02, Text03 = 0x03, Graphics13 = 0x13 };

  // The plane offsets written in a while, sixteen to a bit: a pointer drawn again marks a few
  // blocks on each of its rows, not every offset between its first row and its last.
  class Written {
   public:
    static constexpr std::uint32_t kBlock = 16;
    void mark(std::uint32_t offset) { words_[offset / kWordSpan] |= bitOf(offset); }
    void markAll() { words_.fill(~std::uint64_t{0}); }
    bool empty() const;
    void add(const Written& other);
    // Calls f(first, last) for every marked block, clipped to the offsets first..last.
    template <typename F>
    void forEachBlock(std::uint32_t first, std::uint32_t last, F f) const;

   private:
    static constexpr std::uint32_t kWordSpan = kBlock * 64;
    static std::uint64_t bitOf(std::uint32_t offset) {
      return std::uint64_t{1} << (offset / kBlock % 64);
    }
    std::array<std::uint64_t, kPlaneSize / kWordSpan> words_{};
  };

  Vga();

  // BIOS mode set: registers to the mode's defaults, memory cleared unless keepMemory.
  void setMode(Mode mode, bool keepMemory = false);
  Mode mode() const { return mode_; }
  bool isGraphics() const { return mode_ == Mode::Graphics13; }

  // Index/data register pairs. Status reads (3DAh) are answered by Pc, which owns the clock.
  inline void out(std::uint16_t port, std::uint8_t value);
  std::uint8_t in(std::uint16_t port) const;

  std::uint8_t sequencer(std::uint8_t index) const { return seq_[index & 7]; }
  std::uint8_t graphics(std::uint8_t index) const { return gc_[index & 15]; }
  std::uint8_t crtc(std::uint8_t index) const { return crtc_[index & 31]; }
  std::uint16_t startAddress() const {
    return static_cast<std::uint16_t>((crtc_[kCrtcStartHigh] << 8) | crtc_[kCrtcStartLow]);
  }

  // The A000h window: offset is the byte offset inside the 64 KB window (it wraps there).
  inline void write(std::uint16_t windowOffset, std::uint8_t value);
  inline std::uint8_t read(std::uint16_t windowOffset) const;
  std::uint8_t plane(int plane, std::uint16_t offset) const { return planes_[plane & 3][offset]; }

  // DAC: 6-bit entries; higher bits are dropped as the DAC does.
  void setDac(int reg, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  std::array<std::uint8_t, 3> dac(int reg) const;
  const std::array<std::uint8_t, 768>& dacTable() const { return dac_; }

  // Text pages (B800h): a linear 32 KB of character/attribute pairs, 4 KB a page.
  void putTextCell(std::uint32_t byteOffset, std::uint8_t ch, std::uint8_t attr);
  std::uint8_t textChar(int page, int column, int row) const;
  std::uint8_t textAttr(int page, int column, int row) const;
  void setCursor(int page, int column, int row);
  int cursorColumn(int page) const { return cursors_[page & 7].column; }
  int cursorRow(int page) const { return cursors_[page & 7].row; }
  void setActivePage(int page);
  int activePage() const { return activePage_; }

  // Graphics-controller writes that select what this model does not do (write modes 1-3,
  // set/reset, data rotate or a logical function, a bit mask other than FFh). The program
  // never uses them, so a run that counts any has a bug.
  std::uint64_t unmodelledWrites() const { return unmodelledWrites_; }

  // Counts every change that can alter a frame, so unchanged frames cost nothing.
  std::uint64_t version() const { return version_; }
  // Counts the changes of the DAC (a mode set loads it too).
  std::uint64_t dacVersion() const { return dacVersion_; }
  // The plane offsets written since the last call (a mode set writes them all).
  Written takeWritten() { return std::exchange(written_, Written{}); }

  // Fills frame from the registers as latched: the page at the start address through the
  // DAC, or the displayed text page with its cursor.
  void latchInto(Frame& frame) const;
  // Graphics, with a page that does not run past the planes' end: latches again the pixels of
  // the page at the start address that lie in `written`, into a frame that holds that page
  // already; true when any of them changed.
  bool relatchInto(Frame& frame, const Written& written) const;
  bool pageWraps() const {
    return startAddress() + std::uint32_t{kScreenWidth * kScreenHeight / 4} > kPlaneSize;
  }

 private:
  static constexpr bool modelled(int gcIndex, std::uint8_t value);

  struct Cursor {
    int column = 0;
    int row = 0;
  };

  Mode mode_ = Mode::Text03;
  std::array<std::array<std::uint8_t, kPlaneSize>, 4> planes_{};
  std::array<std::uint8_t, kTextPages * kTextPageBytes> text_{};
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 16> gc_{};
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t seqIndex_ = 0;
  std::uint8_t gcIndex_ = 0;
  std::uint8_t crtcIndex_ = 0;
  std::array<std::uint8_t, 768> dac_{};
  std::array<Cursor, kTextPages> cursors_{};
  int activePage_ = 0;
  std::uint64_t version_ = 0;
  std::uint64_t dacVersion_ = 0;
  Written written_;
  std::uint64_t unmodelledWrites_ = 0;
};

// Every pixel of the program goes through these: defined here so they inline.

constexpr bool Vga::modelled(int gcIndex, std::uint8_t value) {
  switch (gcIndex) {
    case kGcSetReset:
    case kGcEnableSetReset:
    case kGcDataRotate: return value == 0;
    case kGcMode: return (value & kGcWriteModeMask) == 0;
    case kGcBitMask: return value == 0xFF;
    default: return true;
  }
}

inline void Vga::out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kSequencerIndex: seqIndex_ = value; break;
    case kSequencerData: seq_[seqIndex_ & 7] = value; break;
    case kGraphicsIndex: gcIndex_ = value; break;
    case kGraphicsData:
      gc_[gcIndex_ & 15] = value;
      if (!modelled(gcIndex_ & 15, value)) ++unmodelledWrites_;
      break;
    case kCrtcIndex: crtcIndex_ = value; break;
    case kCrtcData:
      crtc_[crtcIndex_ & 31] = value;
      ++version_;
      break;
    default: break;  // ports the program never uses are not connected
  }
}

template <typename F>
void Vga::Written::forEachBlock(std::uint32_t first, std::uint32_t last, F f) const {
  if (first > last) return;
  for (std::uint32_t w = first / kWordSpan; w <= last / kWordSpan; ++w) {
    for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
      const std::uint32_t block =
          w * kWordSpan + static_cast<std::uint32_t>(std::countr_zero(bits)) * kBlock;
      if (block + kBlock <= first || block > last) continue;
      f(std::max(block, first), std::min(block + kBlock - 1, last));
    }
  }
}

inline void Vga::write(std::uint16_t windowOffset, std::uint8_t value) {
  const std::uint8_t mask = seq_[kSeqMapMask];
  std::uint32_t offset = windowOffset;
  if (seq_[kSeqMemoryMode] & kMemoryModeChain4) {
    // Chain-4: the low two address bits pick the plane.
    const int p = windowOffset & 3;
    offset = windowOffset >> 2;
    if (mask & (1 << p)) planes_[p][offset] = value;
  } else {
    for (int p = 0; p < 4; ++p) {
      if (mask & (1 << p)) planes_[p][offset] = value;
    }
  }
  written_.mark(offset);
  ++version_;
}

inline std::uint8_t Vga::read(std::uint16_t windowOffset) const {
  if (seq_[kSeqMemoryMode] & kMemoryModeChain4) {
    return planes_[windowOffset & 3][windowOffset >> 2];
  }
  return planes_[gc_[kGcReadMapSelect] & 3][windowOffset];
}

}  // namespace mag
