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

Rect viewportRect(Size output, Size source, const ViewportOptions& options) {
  const Size shape = shownSize(source, options);
  if (output.w <= 0 || output.h <= 0 || shape.w <= 0 || shape.h <= 0) return {};
  Size size;
  const int multiple = std::min(output.w / shape.w, output.h / shape.h);
  if (options.integer && multiple >= 1) {
    size = {shape.w * multiple, shape.h * multiple};
  } else if (std::int64_t{output.w} * shape.h <= std::int64_t{output.h} * shape.w) {
    // Width-bound: full width, height to the shape, rounded to the nearest pixel.
    size = {output.w, static_cast<int>((std::int64_t{output.w} * shape.h * 2 + shape.w) / (2 * shape.w))};
  } else {
    size = {static_cast<int>((std::int64_t{output.h} * shape.w * 2 + shape.h) / (2 * shape.h)), output.h};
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
