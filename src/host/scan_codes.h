// Keyboard scan codes (set 1) as the BIOS reports them in AH: what every host delivers with a
// keystroke and what the program tests for its arrow keys.
#pragma once

#include <cstdint>

namespace mag {

namespace scan {
inline constexpr std::uint8_t kEscape = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kDown = 0x50;
}  // namespace scan

// The scan code a US keyboard sends for a printable ASCII character, Enter, Escape,
// Backspace or Tab; 0 for others.
std::uint8_t scanCodeOf(char c);

}  // namespace mag
