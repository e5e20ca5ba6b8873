#include "host/sdl/sharp_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mag {
namespace {

std::vector<std::uint32_t> pattern(Size size, int seed = 0) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(size.w * size.h));
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x) {
      const auto v = static_cast<std::uint32_t>((x * 37 + y * 91 + seed * 13) & 255);
      px[static_cast<std::size_t>(y * size.w + x)] =
          0xFF000000u | v << 16 | (255 - v) << 8 | ((v * 7) & 255);
    }
  }
  return px;
}

// The definition, computed the slow way: each destination pixel is the average of the source
// over the area it covers, every source pixel weighted by the part of it that lies inside.
std::uint32_t reference(const std::vector<std::uint32_t>& src, Size s, Size d, int x, int y) {
  const double x0 = static_cast<double>(x) * s.w / d.w;
  const double x1 = static_cast<double>(x + 1) * s.w / d.w;
  const double y0 = static_cast<double>(y) * s.h / d.h;
  const double y1 = static_cast<double>(y + 1) * s.h / d.h;
  double sum[4] = {0, 0, 0, 0};
  double area = 0;
  for (int sy = static_cast<int>(y0); sy < s.h && sy < y1; ++sy) {
    const double hy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
    for (int sx = static_cast<int>(x0); sx < s.w && sx < x1; ++sx) {
      const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
      const double w = wx * hy;
      if (w <= 0) continue;
      const std::uint32_t p = src[static_cast<std::size_t>(sy * s.w + sx)];
      for (int c = 0; c < 4; ++c) sum[c] += w * ((p >> (8 * c)) & 255);
      area += w;
    }
  }
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c)
    out |= static_cast<std::uint32_t>(std::lround(sum[c] / area)) << (8 * c);
  return out;
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16, 24}) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) -
                                     static_cast<int>((b >> shift) & 255)));
  }
  return worst;
}

TEST(SharpScaler, WholeMultiplesAreExactNearestNeighbour) {
  for (const auto& [s, d] :
       {std::pair{Size{320, 200}, Size{640, 400}}, std::pair{Size{640, 400}, Size{640, 400}},
        std::pair{Size{320, 200}, Size{960, 600}}}) {
    const auto src = pattern(s);
    SharpScaler scaler;
    scaler.scale(src, s, d);
    const auto& out = scaler.output();
    const int kx = d.w / s.w;
    const int ky = d.h / s.h;
    for (int y = 0; y < d.h; ++y) {
      for (int x = 0; x < d.w; ++x) {
        ASSERT_EQ(out[static_cast<std::size_t>(y * d.w + x)],
                  src[static_cast<std::size_t>((y / ky) * s.w + x / kx)])
            << x << "," << y;
      }
    }
  }
}

TEST(SharpScaler, OtherSizesAverageTheAreaEachPixelCovers) {
  // 4:3 from 320x200 and 720x400, growing and shrinking, odd sizes.
  for (const auto& [s, d] :
       {std::pair{Size{320, 200}, Size{960, 720}}, std::pair{Size{720, 400}, Size{960, 720}},
        std::pair{Size{320, 200}, Size{933, 700}}, std::pair{Size{720, 400}, Size{533, 400}},
        std::pair{Size{320, 200}, Size{267, 200}}}) {
    const auto src = pattern(s);
    SharpScaler scaler;
    scaler.scale(src, s, d);
    const auto& out = scaler.output();
    int worst = 0;
    for (int y = 0; y < d.h; ++y) {
      for (int x = 0; x < d.w; ++x) {
        worst = std::max(worst, channelDistance(out[static_cast<std::size_t>(y * d.w + x)],
                                                reference(src, s, d, x, y)));
      }
    }
    // Weights are kept in 1/256 steps.
    EXPECT_LE(worst, 2) << s.w << "x" << s.h << " -> " << d.w << "x" << d.h;
  }
}

// Even strokes and no bands in a shading: along each axis every source pixel carries the same
// total weight in the picture, the scale times one pixel, whatever the sizes (a filter that
// gives some columns two screen pixels and others one draws uneven strokes and beats a checked
// pattern into stripes).
TEST(SharpScaler, EverySourcePixelCarriesTheSameWeight) {
  for (const auto& [s, d] :
       {std::pair{720, 960}, std::pair{400, 720}, std::pair{720, 1440}, std::pair{400, 1080},
        std::pair{200, 720}, std::pair{320, 1440}, std::pair{720, 533}, std::pair{320, 267}}) {
    const SharpScaler::Axis axis = SharpScaler::axis(s, d);
    std::vector<double> total(static_cast<std::size_t>(s), 0.0);
    ASSERT_EQ(axis.taps.size(), static_cast<std::size_t>(d));
    for (const SharpScaler::Tap& t : axis.taps) {
      std::uint32_t sum = 0;
      for (int i = 0; i < t.count; ++i) {
        const std::uint32_t w = axis.weights[static_cast<std::size_t>(t.offset + i)];
        total[static_cast<std::size_t>(t.first + i)] += w;
        sum += w;
      }
      ASSERT_EQ(sum, 256u) << s << " -> " << d;
    }
    const double expected = 256.0 * d / s;
    for (int j = 0; j < s; ++j) {
      // Each destination pixel rounds its weights once, so a source pixel can gain or lose a
      // step at each of its (at most two) edges.
      EXPECT_NEAR(total[static_cast<std::size_t>(j)], expected, 2.0)
          << s << " -> " << d << " pixel " << j;
    }
  }
}

TEST(SharpScaler, OnlyRowsBehindChangedSourceRowsAreRedone) {
  const Size s{320, 200};
  const Size d{960, 720};
  auto src = pattern(s);
  SharpScaler scaler;
  auto bands = scaler.scale(src, s, d);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], (SharpScaler::Band{0, 720}));

  // Nothing changed: nothing to send.
  EXPECT_TRUE(scaler.scale(src, s, d).empty());

  // Two separate changes, as a pointer leaving one place for another: two bands around them.
  src[10 * 320 + 5] ^= 0x00FFFFFFu;
  src[150 * 320 + 300] ^= 0x00FFFFFFu;
  bands = scaler.scale(src, s, d);
  ASSERT_EQ(bands.size(), 2u);
  for (const auto& [band, row] : {std::pair{bands[0], 10}, std::pair{bands[1], 150}}) {
    // Source row r covers destination rows around r * 3.6.
    EXPECT_LE(band.first, row * 720 / 200);
    EXPECT_GE(band.last, (row + 1) * 720 / 200);
    EXPECT_LE(band.last - band.first, 6);
  }
  // The result equals a scaling from scratch.
  SharpScaler fresh;
  fresh.scale(src, s, d);
  EXPECT_EQ(scaler.output(), fresh.output());

  // A new size, or invalidate(), redoes everything.
  EXPECT_EQ(scaler.scale(src, s, {640, 480}).size(), 1u);
  scaler.invalidate();
  bands = scaler.scale(src, s, {640, 480});
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], (SharpScaler::Band{0, 480}));
}

}  // namespace
}  // namespace mag
