// Article and description files store each character as its code page 437 code plus this
// offset, modulo 256. The reader subtracts it; magkit adds it.
#pragma once

#include <cstdint>

namespace mag {

inline constexpr std::uint8_t TextByteOffset = 0x5A;

inline constexpr std::uint8_t encodeTextByte(std::uint8_t cp437) {
  return static_cast<std::uint8_t>(cp437 + TextByteOffset);
}
inline constexpr std::uint8_t decodeTextByte(std::uint8_t stored) {
  return static_cast<std::uint8_t>(stored - TextByteOffset);
}

}  // namespace mag
