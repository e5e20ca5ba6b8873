// Drawing on the 80x25 text screen before the graphics start: BIOS character writes, the
// cursor, the displayed page, a shaded page, the curtain and double-line boxes. Positions are
// 0-based (column 0..79, row 0..24). The BIOS calls go through State::TextRegs, and each call
// sets every register its function reads, so nothing left there by an earlier call leaks in.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// Attribute of every character the helpers write through the BIOS: bright white on black.
inline constexpr std::uint8_t kTextHelperAttr = 0x0F;

// Box-drawing characters, code page 437.
namespace box_char {
inline constexpr std::uint8_t kShade = 176;        // ░
inline constexpr std::uint8_t kHorizontal = 205;   // ═
inline constexpr std::uint8_t kVertical = 186;     // ║
inline constexpr std::uint8_t kTopLeft = 201;      // ╔
inline constexpr std::uint8_t kTopRight = 187;     // ╗
inline constexpr std::uint8_t kBottomLeft = 200;   // ╚
inline constexpr std::uint8_t kBottomRight = 188;  // ╝
inline constexpr std::uint8_t kBlank = 32;
}  // namespace box_char

// One character at the cursor of page 0; the cursor stays.
void PutTextChar(Pc& pc, State& st, std::uint8_t ch);
// 2000 shade characters from the cursor of page TextPage on.
void ShadeScreen(Pc& pc, State& st);
// Parks the cursor of page 0 on row 25, one below the last text row, where it is not seen.
void HideTextCursor(Pc& pc, State& st);
// The cursor of page 0; the low bytes of column and row go to the BIOS.
void SetTextCursor(Pc& pc, State& st, std::uint16_t column, std::uint16_t row);
// Fills the 25 rows of page TextPage with ch from the top, one row every 20 ms.
void CurtainFill(Pc& pc, State& st, std::uint8_t ch);
// Displays the page given by the low byte; TextPage keeps the whole word.
void SelectTextPage(Pc& pc, State& st, std::uint16_t page);
// A double-line box with a blank interior on page 0, built while the shaded page 1 is
// displayed, so the user sees each box whole. Ends with page 0 displayed.
void DrawFrame(Pc& pc, State& st, std::int16_t x1, std::int16_t y1, std::int16_t x2,
               std::int16_t y2);
// Text through the console at column x, row y of page 0, in the console's attribute; the
// console cursor ends right behind it. Text beyond 255 characters is cut off.
void WriteAt(Pc& pc, State& st, std::uint16_t x, std::uint16_t y, std::string_view text);

}  // namespace mag
