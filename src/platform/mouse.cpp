/*
 * Clamps the pointer into the driver's range and keeps every button that went down since the last
 * poll in pressedSincePoll_. poll reports those presses once and then clears them; peek reports
 * the same state without clearing.
 */
#include "platform/mouse.h"

#include <algorithm>

namespace mag {

void MouseDriver::move(int x, int y) {
  x_ = std::clamp(x, 0, kMaxX);
  y_ = std::clamp(y, 0, kMaxY);
}

void MouseDriver::setButtons(std::uint16_t held) {
  // Only bits that were up and are now down are added: held 0b01 followed by 0b11 adds bit 1.
  pressedSincePoll_ |= static_cast<std::uint16_t>(held & ~held_);
  held_ = held;
}

MouseReport MouseDriver::peek() const {
  return {static_cast<std::uint16_t>(held_ | pressedSincePoll_), static_cast<std::uint16_t>(x_),
          static_cast<std::uint16_t>(y_)};
}

MouseReport MouseDriver::poll() {
  const MouseReport report = peek();
  pressedSincePoll_ = 0;
  return report;
}

}  // namespace mag
