// The BIOS and mouse-driver calls the program makes, named once for the emulated PC that
// answers them and the program that asks.
#pragma once

#include <cstdint>

namespace mag::bios {

// Interrupt numbers.
inline constexpr std::uint8_t kVideo = 0x10;
inline constexpr std::uint8_t kKeyboard = 0x16;
inline constexpr std::uint8_t kMouse = 0x33;

// Interrupt 10h, function in AH (AX for the DAC block).
inline constexpr std::uint8_t kSetMode = 0x00;           // AL mode; bit 7 keeps video memory
inline constexpr std::uint8_t kSetCursor = 0x02;         // BH page, DH row, DL column
inline constexpr std::uint8_t kSelectPage = 0x05;        // AL page
inline constexpr std::uint8_t kWriteCharAttr = 0x09;     // AL char, BH page, BL attr, CX count
inline constexpr std::uint8_t kPaletteFunctions = 0x10;  // AL subfunction
inline constexpr std::uint8_t kSetDacBlockSub = 0x12;    // BX first, CX count, ES:DX table
inline constexpr std::uint16_t kSetDacBlock = 0x1012;    // AX for the whole call

// Video modes (AL of kSetMode).
inline constexpr std::uint8_t kModeText80 = 0x02;       // 80x25 text
inline constexpr std::uint8_t kModeText80Color = 0x03;  // 80x25 colour text, DOS's mode
inline constexpr std::uint8_t kMode13h = 0x13;          // 320x200, 256 colours

// Interrupt 16h, function in AH.
inline constexpr std::uint8_t kReadKey = 0x00;    // AL char, AH scan; waits for a key
inline constexpr std::uint8_t kKeyStatus = 0x01;  // zero flag set: no key; else AX as above

// Interrupt 33h, function in AX.
inline constexpr std::uint16_t kMouseState = 0x0003;  // BX buttons, CX x 0..639, DX y 0..199

}  // namespace mag::bios
