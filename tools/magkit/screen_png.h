// A screen of the tour as PNG: as the reader drew it (320x200, indexed, its palette the DAC's)
// and as a 4:3 monitor showed it (1280x960, sharp scaling, the window's own scaler).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <spng.h>

#include "host/sdl/sharp_scaler.h"
#include "reader_tour.h"

namespace magkit {

inline constexpr int kLargeWidth = 1280;
inline constexpr int kLargeHeight = 960;

// 320x200, one byte per pixel: the palette registers as they were on screen.
std::vector<std::uint8_t> encodeScreenPng(const TourScreen& screen);

// Scales screens one after another; rows that equal the last screen's are not scaled again.
// A scaled screen of at most 256 colours is written indexed, any other in true colour.
class LargeScreenEncoder {
 public:
  std::vector<std::uint8_t> encode(const TourScreen& screen);

 private:
  // Fills indices_ and plte_ from the scaled screen; false when it has more than 256 colours.
  bool indexColours(const std::vector<std::uint32_t>& argb);

  mag::SharpScaler scaler_;
  std::vector<std::uint32_t> argb_;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint8_t> slotIndex_;
  std::vector<std::uint8_t> indices_;
  spng_plte plte_{};
};

}  // namespace magkit
