// The mouse driver's state as function 0003h reports it: position in 0..639 x 0..199 for
// the 320-pixel screen, and the buttons. A press that came and went between two polls is
// still reported once, so a quick tap is never lost.
#pragma once

#include <cstdint>

namespace mag {

struct MouseReport {
  std::uint16_t buttons = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

class MouseDriver {
 public:
  static constexpr int kMaxX = 639;
  static constexpr int kMaxY = 199;

  void move(int x, int y);
  void setButtons(std::uint16_t held);
  // Function 0003h: the state now, with buttons pressed since the last poll added once.
  MouseReport poll();
  // The state a poll would report, without consuming anything.
  MouseReport peek() const;

 private:
  std::uint16_t held_ = 0;
  std::uint16_t pressedSincePoll_ = 0;
  int x_ = 320;  // a freshly loaded driver centres the pointer
  int y_ = 100;
};

}  // namespace mag
