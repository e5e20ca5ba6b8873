#include "host/sdl/viewport.h"

#include <algorithm>
#include <cstdint>

namespace mag {

namespace {
constexpr int kDriverWidth = 640;
constexpr int kDriverHeight = 200;
}  // namespace

Size shownSize(Size source, const ViewportOptions& options) {
  if (!options.aspect) return source;
  return {source.w, source.w * 3 / 4};
}

namespace {

// How far the ratio of w x h lies from the shape's, as a fraction num/den >= 1 (the larger
// of the two cross products over the smaller), so ratios compare without rounding.
struct Skew {
  std::int64_t num = 1;
  std::int64_t den = 1;
  bool operator<(const Skew& o) const { return num * o.den < o.num * den; }
  bool operator==(const Skew& o) const { return num * o.den == o.num * den; }
};

Skew skew(std::int64_t w, std::int64_t h, Size shape) {
  const std::int64_t a = w * shape.h;
  const std::int64_t b = h * shape.w;
  return a >= b ? Skew{a, b} : Skew{b, a};
}

}  // namespace

std::optional<Factors> integerFactors(Size output, Size source, const ViewportOptions& options) {
  const Size shape = shownSize(source, options);
  if (source.w <= 0 || source.h <= 0 || shape.w <= 0 || shape.h <= 0) return std::nullopt;
  const int maxX = output.w / source.w;
  const int maxY = output.h / source.h;
  if (maxX < 1 || maxY < 1) return std::nullopt;
  // Within a quarter of the wanted ratio: a factor down is given up only for a shape that
  // would look wrong, never for a few pixels.
  const Skew tolerance{5, 4};
  std::optional<Factors> nearest;
  Skew nearestSkew;
  for (int y = maxY; y >= 1; --y) {
    // The factor across that brings the ratio nearest, among those that fit.
    int bestX = 1;
    Skew best = skew(source.w, std::int64_t{source.h} * y, shape);
    for (int x = 2; x <= maxX; ++x) {
      const Skew s = skew(std::int64_t{source.w} * x, std::int64_t{source.h} * y, shape);
      if (s < best) {
        best = s;
        bestX = x;
      }
    }
    if (!(tolerance < best)) return Factors{bestX, y};
    if (!nearest || best < nearestSkew) {
      nearest = Factors{bestX, y};
      nearestSkew = best;
    }
  }
  return nearest;
}

bool nineDotCells(Size output, const ViewportOptions& options) {
  if (!options.integer || integerFactors(output, {720, 400}, options)) return true;
  return !integerFactors(output, {640, 400}, options);
}

int defaultWindowScale(Size usable, bool aspect) {
  const int w = usable.w * 4 / 5;
  const int h = usable.h * 4 / 5;
  return std::max(1, std::min(w / 320, h / (aspect ? 240 : 200)));
}

int fittedWindowScale(Size usable, int wanted, bool aspect) {
  const int fits = std::min(usable.w / 320, usable.h / (aspect ? 240 : 200));
  return std::max(1, std::min(wanted, fits));
}

Rect viewportRect(Size output, Size source, const ViewportOptions& options) {
  const Size shape = shownSize(source, options);
  if (output.w <= 0 || output.h <= 0 || shape.w <= 0 || shape.h <= 0) return {};
  Size size;
  const std::optional<Factors> factors =
      options.integer ? integerFactors(output, source, options) : std::nullopt;
  if (factors) {
    size = {source.w * factors->x, source.h * factors->y};
  } else if (std::int64_t{output.w} * shape.h <= std::int64_t{output.h} * shape.w) {
    // Width-bound: full width, height to the shape, rounded to the nearest pixel.
    size = {output.w,
            static_cast<int>((std::int64_t{output.w} * shape.h * 2 + shape.w) / (2 * shape.w))};
  } else {
    size = {static_cast<int>((std::int64_t{output.h} * shape.w * 2 + shape.h) / (2 * shape.h)),
            output.h};
  }
  size.w = std::clamp(size.w, 1, output.w);
  size.h = std::clamp(size.h, 1, output.h);
  return {(output.w - size.w) / 2, (output.h - size.h) / 2, size.w, size.h};
}

DriverPoint pointerToDriver(Rect viewport, int px, int py) {
  if (viewport.w <= 0 || viewport.h <= 0) return {};
  const auto scale = [](int offset, int extent, int range) {
    const std::int64_t v = std::int64_t{offset} * range / extent;
    return static_cast<int>(std::clamp<std::int64_t>(offset < 0 ? 0 : v, 0, range - 1));
  };
  return {scale(px - viewport.x, viewport.w, kDriverWidth),
          scale(py - viewport.y, viewport.h, kDriverHeight)};
}

bool insideViewport(Rect viewport, int px, int py) {
  return px >= viewport.x && px < viewport.x + viewport.w && py >= viewport.y &&
         py < viewport.y + viewport.h;
}

}  // namespace mag
