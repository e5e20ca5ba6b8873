/*
 * Text goes straight into the cells of text page 0 through the Vga, and the BIOS cursor of page 0
 * moves after each byte. When a line feed or a wrap passes the last row, the window scrolls up one
 * row by copying every cell a row higher. Key reads go through interrupt 16h, and an extended
 * key's scan code is held back for the next read.
 */
#include "platform/console.h"

#include "platform/pc.h"

namespace mag {

namespace {
constexpr int kLastColumn = kTextColumns - 1;
constexpr int kLastRow = kTextRows - 1;
std::uint32_t cellOffset(int column, int row) {
  // Each cell takes two bytes, so column 5 of row 2 sits at (2 * 80 + 5) * 2 = 330.
  return static_cast<std::uint32_t>((row * kTextColumns + column) * 2);
}
}  // namespace

void Console::clearScreen() {
  for (int row = 0; row <= kLastRow; ++row) {
    for (int column = 0; column <= kLastColumn; ++column) {
      pc_.vga().putTextCell(cellOffset(column, row), ' ', attr_);
    }
  }
  pc_.vga().setCursor(0, 0, 0);
}

void Console::gotoXY(int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  // The BIOS cursor counts from 0, so gotoXY(1, 1) puts it at column 0, row 0.
  pc_.vga().setCursor(0, column - 1, row - 1);
}

int Console::whereX() const { return pc_.vga().cursorColumn(0) + 1; }
int Console::whereY() const { return pc_.vga().cursorRow(0) + 1; }

void Console::write(std::string_view text) {
  for (char c : text) put(static_cast<std::uint8_t>(c));
}

void Console::writeLine(std::string_view text) {
  write(text);
  put('\r');
  put('\n');
}

void Console::put(std::uint8_t ch) {
  Vga& vga = pc_.vga();
  int column = vga.cursorColumn(0);
  int row = vga.cursorRow(0);
  // A cursor parked off the screen (row 25) writes on the last row, as the console
  // clips its cursor to the window.
  if (row > kLastRow) row = kLastRow;
  if (column > kLastColumn) column = kLastColumn;
  switch (ch) {
    // CR only returns to column 0 and LF only moves down a row, so a bare LF keeps the column.
    case '\r': column = 0; break;
    case '\n': ++row; break;
    case '\b':
      // Backspace moves back without erasing and stops at column 0.
      if (column > 0) --column;
      break;
    case '\a': break;  // the bell has no sound here
    default:
      vga.putTextCell(cellOffset(column, row), ch, attr_);
      // A character in column 79 wraps the cursor to column 0 of the next row, which scrolls when
      // that row is the last one.
      if (++column > kLastColumn) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row > kLastRow) {
    scrollUp();
    row = kLastRow;
  }
  vga.setCursor(0, column, row);
}

void Console::scrollUp() {
  Vga& vga = pc_.vga();
  // Rows are read back from page 0 and each is written one row higher, top to bottom, so no row is
  // overwritten before it is copied.
  for (int row = 1; row <= kLastRow; ++row) {
    for (int column = 0; column <= kLastColumn; ++column) {
      vga.putTextCell(cellOffset(column, row - 1), vga.textChar(0, column, row),
                      vga.textAttr(0, column, row));
    }
  }
  for (int column = 0; column <= kLastColumn; ++column) {
    // The freed bottom row is blanked in the current attribute, not in the attribute of the old
    // text.
    vga.putTextCell(cellOffset(column, kLastRow), ' ', attr_);
  }
}

std::uint8_t Console::readKey() {
  if (pendingScan_) {
    const std::uint8_t scan = *pendingScan_;
    pendingScan_.reset();
    return scan;
  }
  Registers regs;
  regs.setAh(0x00);
  pc_.intr(0x16, regs);
  // AL 0 marks an extended key: its scan code in AH is kept and returned by the next call without
  // another interrupt.
  if (regs.al() == 0) pendingScan_ = regs.ah();
  return regs.al();
}

bool Console::keyPressed() {
  if (pendingScan_) return true;
  Registers regs;
  regs.setAh(0x01);
  pc_.intr(0x16, regs);
  // The zero flag set means the BIOS buffer is empty.
  return !regs.zeroFlag();
}

}  // namespace mag
