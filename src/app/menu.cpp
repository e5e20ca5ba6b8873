/*
 * Turns a mouse position into a menu cell, decides what a click there does and carries it out: a
 * right click describes, any other opens the article. HandleMenuClick stores the cell in State
 * before deciding, so the main loop can still see a quit item.
 */
#include "app/menu.h"

#include "text/article.h"
#include "text/description.h"

namespace mag {

// Integer division picks the cell: (170, 50) gives column 2, row 2, item 2*4+2 = 10.
MenuCell menuCellAt(std::int16_t x, std::int16_t y) {
  MenuCell cell;
  cell.column = static_cast<std::int16_t>(x / kCellWidth);
  cell.row = static_cast<std::int16_t>(y / kCellHeight);
  cell.item = static_cast<std::int16_t>(cell.row * kMenuColumns + cell.column);
  return cell;
}

MenuAction menuActionOf(const MenuCell& cell, std::int16_t buttons) {
  // Items 0..23 fill the 4x6 grid, so anything larger lies below it.
  if (cell.item > 23) return MenuAction::Nothing;  // below the grid
  if (cell.item == 17) return MenuAction::Nothing;
  if (isQuitItem(cell.item)) return MenuAction::Nothing;
  // Rows 1..3 by columns 1..2; item 10 from the example above falls here and does nothing.
  if (cell.row >= 1 && cell.row <= 3 && cell.column >= 1 && cell.column <= 2) {
    return MenuAction::Nothing;  // the dead block
  }
  return buttons == 2 ? MenuAction::Describe : MenuAction::Open;
}

void HandleMenuClick(Pc& pc, State& st) {
  const MenuCell cell = menuCellAt(st.MouseX, st.MouseY);
  st.MenuColumn = cell.column;
  st.MenuRow = cell.row;
  // Stored before any test and for either button: the main loop's quit test reads it.
  st.ItemIndex = cell.item;
  switch (menuActionOf(cell, st.MouseButtons)) {
    case MenuAction::Nothing: return;
    case MenuAction::Describe: ShowItemDescription(pc, st); return;
    case MenuAction::Open:
      OpenArticle(pc, st);
      st.ArticleMissing = 0;
      return;
  }
}

}  // namespace mag
