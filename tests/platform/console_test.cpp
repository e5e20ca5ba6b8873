// The text console: clear, cursor, write with wrap and scroll, and the key read.
#include "test_machine.h"

namespace mag::testing {
namespace {

using ConsoleTest = PcTest;

// Reads count characters of the 0-based text row r on page 0, starting at column from; the
// defaults give the whole 80-column row.
std::string row(Pc& pc, int r, int from = 0, int count = 80) {
  std::string s;
  for (int c = from; c < from + count; ++c) s += static_cast<char>(pc.vga().textChar(0, c, r));
  return s;
}

TEST_F(ConsoleTest, ClearScreenUsesTheCurrentAttributeAndHomesTheCursor) {
  pc.console().write("junk");
  pc.console().setTextAttr(0x1E);
  pc.console().clearScreen();
  EXPECT_EQ(pc.vga().textChar(0, 0, 0), ' ');
  EXPECT_EQ(pc.vga().textAttr(0, 79, 24), 0x1E);
  EXPECT_EQ(pc.console().whereX(), 1);
  EXPECT_EQ(pc.console().whereY(), 1);
}

TEST_F(ConsoleTest, WritesAtTheOneBasedCursorAndAdvances) {
  EXPECT_EQ(pc.console().textAttr(), 0x07);
  // gotoXY takes a 1-based column and then a row, so (16, 20) writes at buffer column 15, row 19,
  // and eight characters leave whereX at 24.
  pc.console().gotoXY(16, 20);
  pc.console().write("Auswahl:");
  EXPECT_EQ(row(pc, 19, 15, 8), "Auswahl:");
  EXPECT_EQ(pc.vga().textAttr(0, 15, 19), 0x07);
  EXPECT_EQ(pc.console().whereX(), 24);
  EXPECT_EQ(pc.vga().cursorColumn(0), 23) << "the console cursor is the BIOS cursor of page 0";
  pc.console().gotoXY(81, 1);  // off the screen: ignored
  EXPECT_EQ(pc.console().whereX(), 24);
}

TEST_F(ConsoleTest, WriteLineWrapsAndScrollsAtTheBottom) {
  // The cursor starts on the bottom row, so writeLine scrolls: "first" moves up to 0-based row 23,
  // and "second" is written on row 24.
  pc.console().gotoXY(1, 25);
  pc.console().write("first");
  pc.console().writeLine();
  pc.console().write("second");
  EXPECT_EQ(row(pc, 23, 0, 5), "first");
  EXPECT_EQ(row(pc, 24, 0, 6), "second");
  // At 1-based column 79, "xy" fills columns 78 and 79, and "z" wraps to column 0 of the next row,
  // overwriting the "s" of "second".
  pc.console().gotoXY(79, 24);
  pc.console().write("xyz");
  EXPECT_EQ(row(pc, 23, 78, 2), "xy");
  EXPECT_EQ(row(pc, 24, 0, 1), "z");
}

TEST_F(ConsoleTest, ReadKeyDeliversExtendedKeysAsZeroThenScanCode) {
  // An extended key has character 0. readKey returns 0 first and the scan code on the next call,
  // and keyPressed stays true in between.
  host.key(0, 0x48, 0);
  host.key(0, 0x30, 'b');
  EXPECT_EQ(pc.console().readKey(), 0);
  EXPECT_TRUE(pc.console().keyPressed());
  EXPECT_EQ(pc.console().readKey(), 0x48);
  EXPECT_EQ(pc.console().readKey(), 'b');
  EXPECT_EQ(row(pc, 0, 0, 3), "   ") << "no echo";
}

}  // namespace
}  // namespace mag::testing
