// Sharp scaling on the CPU: the picture is enlarged by nearest neighbour to the smallest whole
// multiple that covers the destination, then scaled linearly down to it, so pixels stay crisp
// at any size and only their edges are blended. The result is kept between frames and only
// the rows whose source rows changed are computed again; the caller sends just those bands to
// the screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdl/viewport.h"

namespace mag {

class SharpScaler {
 public:
  // Output rows [first, last) that changed.
  struct Band {
    int first = 0;
    int last = 0;
    friend bool operator==(const Band&, const Band&) = default;
  };

  // Scales source (0xAARRGGBB pixels, row by row) to dest. Returns the changed output bands in
  // order; everything when the sizes differ from the previous call or after invalidate().
  std::vector<Band> scale(std::span<const std::uint32_t> source, Size sourceSize, Size destSize);
  void invalidate() { valid_ = false; }

  // The scaled picture, destSize of the last call, row by row.
  const std::vector<std::uint32_t>& output() const { return out_; }

 private:
  // For each destination pixel along one axis: the two source pixels it blends and the weight
  // of the second, in 1/256.
  struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> taps(int sourceLength, int destLength);
  void scaleRow(int sourceRow, std::span<const std::uint32_t> source);

  bool valid_ = false;
  Size source_;
  Size dest_;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  std::vector<std::uint32_t> previous_;  // the source of the last call
  std::vector<std::uint32_t> wide_;      // each source row scaled across, dest width
  std::vector<std::uint32_t> out_;
};

}  // namespace mag
