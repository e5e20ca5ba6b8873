// The software pointer: a 10x11 sprite captured from the font sheet, drawn on the drawing page
// with the pixels under it saved per page, and put back page by page. Each page of a pair
// keeps its own position, saved block and flag, so the pointer is only ever drawn on the page
// that is not displayed.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// The driver's position as the program reads it: x halved and held at 309, y held at 189, so
// the whole sprite stays on the screen (column 319 is never covered).
inline constexpr std::int16_t kMouseMaxX = kScreenWidth - kPointerWidth - 1;
inline constexpr std::int16_t kMouseMaxY = kScreenHeight - kPointerHeight;
std::int16_t mouseXFromDriver(std::uint16_t cx);
std::int16_t mouseYFromDriver(std::uint16_t dx);

// RestoreMode values.
inline constexpr std::uint16_t kRestoreKeep = 0;
inline constexpr std::uint16_t kRestoreForget = 1;

void CapturePointer(Pc& pc, State& st);
void ReadMouse(Pc& pc, State& st);
void DrawPointer(Pc& pc, State& st);
void RestorePointer(Pc& pc, State& st);

}  // namespace mag
