// The register record handed to software interrupts, as a real-mode program keeps it.
#pragma once

#include <cstdint>

namespace mag {

inline constexpr std::uint16_t kZeroFlag = 0x0040;  // bit 6 of the flags word

// Holds only AX, BX, CX, DX, ES and the flags. The byte accessors split a word, so AX 0x1234 gives
// AH 0x12 and AL 0x34.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t es = 0;
  std::uint16_t flags = 0;

  std::uint8_t al() const { return lo(ax); }
  std::uint8_t ah() const { return hi(ax); }
  std::uint8_t bl() const { return lo(bx); }
  std::uint8_t bh() const { return hi(bx); }
  std::uint8_t dl() const { return lo(dx); }
  std::uint8_t dh() const { return hi(dx); }

  // Each setter replaces one byte and keeps the other: setAh(0x0E) on AX 0x1234 gives 0x0E34.
  void setAl(std::uint8_t v) { setLo(ax, v); }
  void setAh(std::uint8_t v) { setHi(ax, v); }
  void setBl(std::uint8_t v) { setLo(bx, v); }
  void setBh(std::uint8_t v) { setHi(bx, v); }
  void setDl(std::uint8_t v) { setLo(dx, v); }
  void setDh(std::uint8_t v) { setHi(dx, v); }

  // The keyboard status call sets this flag when no key waits and clears it when one does.
  bool zeroFlag() const { return (flags & kZeroFlag) != 0; }

  friend bool operator==(const Registers&, const Registers&) = default;

 private:
  static std::uint8_t lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
  static std::uint8_t hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
  static void setLo(std::uint16_t& w, std::uint8_t v) {
    w = static_cast<std::uint16_t>((w & 0xFF00) | v);
  }
  static void setHi(std::uint16_t& w, std::uint8_t v) {
    // The shift happens in int and the result is cast back, so no bits are lost before the mask
    // combines the bytes.
    w = static_cast<std::uint16_t>((w & 0x00FF) | (v << 8));
  }
};

}  // namespace mag
