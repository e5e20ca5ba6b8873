// The menu grid: 4 columns of 80 pixels by 6 rows of 21, one item a cell. A right click shows
// an article cell's description, any other click opens its article; the dead block, cell 17
// and the positions below the grid do nothing; cells 21 and 22 end the run in the main loop.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

inline constexpr std::int16_t kCellWidth = 80;
inline constexpr std::int16_t kCellHeight = 21;
inline constexpr std::int16_t kMenuColumns = 4;
inline constexpr std::int16_t kQuitItemA = 21;
inline constexpr std::int16_t kQuitItemB = 22;

enum class MenuAction : std::uint8_t { Nothing, Describe, Open };

struct MenuCell {
  std::int16_t column = 0;
  std::int16_t row = 0;
  std::int16_t item = 0;
};
MenuCell menuCellAt(std::int16_t x, std::int16_t y);
// What a click with these buttons on this cell does here (the quit cells do nothing here).
MenuAction menuActionOf(const MenuCell& cell, std::int16_t buttons);
constexpr bool isQuitItem(std::int16_t item) { return item == kQuitItemA || item == kQuitItemB; }

void HandleMenuClick(Pc& pc, State& st);

}  // namespace mag
