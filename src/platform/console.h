// The text console of the run-time library: writes go straight to text page 0 in the current
// attribute, the cursor is the BIOS cursor of page 0, and the key read takes from the BIOS
// keyboard buffer without echo.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mag {

class Pc;

class Console {
 public:
  explicit Console(Pc& pc) : pc_(pc) {}

  // The attribute new text and cleared cells get (07h at start).
  std::uint8_t textAttr() const { return attr_; }
  void setTextAttr(std::uint8_t attr) { attr_ = attr; }

  void clearScreen();
  // 1-based column 1..80 and row 1..25; a position off the screen is ignored.
  void gotoXY(int column, int row);
  int whereX() const;  // 1-based
  int whereY() const;
  // Bytes are code page 437; CR, LF, BS and BEL act as on the console.
  void write(std::string_view text);
  void writeLine(std::string_view text = {});
  // Waits for a key; an extended key gives 0 and then its scan code on the next read.
  std::uint8_t readKey();
  // True when a read would not wait (a key is buffered or a scan code is pending).
  bool keyPressed();

 private:
  void put(std::uint8_t ch);
  void scrollUp();

  Pc& pc_;
  std::uint8_t attr_ = 0x07;
  std::optional<std::uint8_t> pendingScan_;
};

}  // namespace mag
