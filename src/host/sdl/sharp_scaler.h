// Sharp scaling on the CPU by area: each window pixel takes the colours of the picture's
// pixels it covers, weighted by how much of it each covers. That is the same as enlarging by
// nearest neighbour to a whole multiple at or above the window and averaging that down by area,
// so pixels stay crisp, only their edges are blended, and every picture pixel carries the same
// weight however the sizes divide: a one-pixel stroke keeps its weight across the screen and a
// checked shading stays an even grey instead of beating into bands. Whole multiples come out as
// exact nearest neighbour. The result is kept between frames and only the rows whose source
// rows changed are computed again; the caller sends just those bands to the screen.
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

  // For each destination pixel along one axis: the run of source pixels it covers, from first,
  // and their weights in 1/256 (summing to 256) at weights[offset ..].
  struct Tap {
    int first = 0;
    int count = 0;
    int offset = 0;
  };
  struct Axis {
    std::vector<Tap> taps;
    std::vector<std::uint32_t> weights;
  };
  static Axis axis(int sourceLength, int destLength);

  // Scales source (0xAARRGGBB pixels, row by row) to dest. Returns the changed output bands in
  // order; everything when the sizes differ from the previous call or after invalidate().
  std::vector<Band> scale(std::span<const std::uint32_t> source, Size sourceSize, Size destSize);
  void invalidate() { valid_ = false; }

  // The scaled picture, destSize of the last call, row by row.
  const std::vector<std::uint32_t>& output() const { return out_; }

 private:
  void scaleRow(int sourceRow, std::span<const std::uint32_t> source);

  bool valid_ = false;
  Size source_;
  Size dest_;
  Axis columns_;
  Axis rows_;
  std::vector<std::uint32_t> previous_;  // the source of the last call
  std::vector<std::uint32_t> wide_;      // each source row scaled across, dest width
  std::vector<std::uint32_t> out_;
};

}  // namespace mag
