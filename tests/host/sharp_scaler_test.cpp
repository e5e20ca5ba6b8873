#include "host/sdl/sharp_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mag {
namespace {

std::vector<std::uint32_t> pattern(Size size, int seed = 0) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(size.w * size.h));
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x) {
      const auto v = static_cast<std::uint32_t>((x * 37 + y * 91 + seed * 13) & 255);
      px[static_cast<std::size_t>(y * size.w + x)] = 0xFF000000u | v << 16 | (255 - v) << 8 | ((v * 7) & 255);
    }
  }
  return px;
}

// The definition, computed the slow way: enlarge by nearest neighbour to whole multiples, then
// sample that linearly at each destination pixel's centre, clamping at the edges.
std::uint32_t reference(const std::vector<std::uint32_t>& src, Size s, Size d, int x, int y) {
  const int kx = (d.w + s.w - 1) / s.w;
  const int ky = (d.h + s.h - 1) / s.h;
  const double u = std::clamp((x + 0.5) * s.w * kx / d.w - 0.5, 0.0, s.w * kx - 1.0);
  const double v = std::clamp((y + 0.5) * s.h * ky / d.h - 0.5, 0.0, s.h * ky - 1.0);
  const auto big = [&](int bx, int by) {
    bx = std::min(bx, s.w * kx - 1);
    by = std::min(by, s.h * ky - 1);
    return src[static_cast<std::size_t>((by / ky) * s.w + bx / kx)];
  };
  const int u0 = static_cast<int>(std::floor(u));
  const int v0 = static_cast<int>(std::floor(v));
  const double fu = u - u0;
  const double fv = v - v0;
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16, 24}) {
    const auto ch = [&](std::uint32_t p) { return static_cast<double>((p >> shift) & 255); };
    const double top = ch(big(u0, v0)) * (1 - fu) + ch(big(u0 + 1, v0)) * fu;
    const double bottom = ch(big(u0, v0 + 1)) * (1 - fu) + ch(big(u0 + 1, v0 + 1)) * fu;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return out;
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16, 24}) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  }
  return worst;
}

TEST(SharpScaler, WholeMultiplesAreExactNearestNeighbour) {
  for (const auto& [s, d] : {std::pair{Size{320, 200}, Size{640, 400}}, std::pair{Size{640, 400}, Size{640, 400}},
                             std::pair{Size{320, 200}, Size{960, 600}}}) {
    const auto src = pattern(s);
    SharpScaler scaler;
    scaler.scale(src, s, d);
    const auto& out = scaler.output();
    const int kx = d.w / s.w;
    const int ky = d.h / s.h;
    for (int y = 0; y < d.h; ++y) {
      for (int x = 0; x < d.w; ++x) {
        ASSERT_EQ(out[static_cast<std::size_t>(y * d.w + x)], src[static_cast<std::size_t>((y / ky) * s.w + x / kx)])
            << x << "," << y;
      }
    }
  }
}

TEST(SharpScaler, OtherSizesFollowNearestThenLinear) {
  // 4:3 from 320x200 and 720x400, growing and shrinking, odd sizes.
  for (const auto& [s, d] : {std::pair{Size{320, 200}, Size{960, 720}}, std::pair{Size{720, 400}, Size{960, 720}},
                             std::pair{Size{320, 200}, Size{933, 700}}, std::pair{Size{720, 400}, Size{533, 400}},
                             std::pair{Size{320, 200}, Size{267, 200}}}) {
    const auto src = pattern(s);
    SharpScaler scaler;
    scaler.scale(src, s, d);
    const auto& out = scaler.output();
    int worst = 0;
    for (int y = 0; y < d.h; ++y) {
      for (int x = 0; x < d.w; ++x) {
        worst = std::max(worst, channelDistance(out[static_cast<std::size_t>(y * d.w + x)], reference(src, s, d, x, y)));
      }
    }
    // Weights are kept in 1/256 steps.
    EXPECT_LE(worst, 2) << s.w << "x" << s.h << " -> " << d.w << "x" << d.h;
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
