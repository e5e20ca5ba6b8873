#include "host/sdl/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace mag {

namespace {

std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  if (w == 0 || a == b) return a;
  const std::uint32_t v = 256 - w;
  // Red and blue together, then alpha and green: two multiplies for four channels.
  const std::uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const std::uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int sourceLength, int destLength) {
  // The enlarged image is sourceLength * k long, k the smallest whole factor that reaches
  // destLength. Destination pixel i samples it linearly at its centre:
  //   u = (i + 1/2) * big / destLength - 1/2,
  // clamped to the edge pixels as texture sampling does.
  const std::int64_t k = std::max<std::int64_t>(1, (destLength + sourceLength - 1) / sourceLength);
  const std::int64_t big = sourceLength * k;
  const std::int64_t denominator = 2 * std::int64_t{destLength};
  std::vector<Tap> out(static_cast<std::size_t>(destLength));
  for (int i = 0; i < destLength; ++i) {
    const std::int64_t numerator = (2 * std::int64_t{i} + 1) * big - destLength;  // u * denominator
    std::int64_t p0 = 0;
    std::int64_t remainder = 0;
    if (numerator > 0) {
      p0 = numerator / denominator;
      remainder = numerator % denominator;
    }
    if (p0 >= big - 1) {
      p0 = big - 1;
      remainder = 0;
    }
    Tap& t = out[static_cast<std::size_t>(i)];
    t.first = static_cast<int>(p0 / k);
    t.second = static_cast<int>((p0 + 1) / k);
    t.weight = static_cast<std::uint32_t>((remainder * 256 + denominator / 2) / denominator);
    if (t.second >= sourceLength) t.second = sourceLength - 1;
    if (t.first == t.second || t.weight == 0) {
      t.second = t.first;
      t.weight = 0;
    }
    if (t.weight >= 256) {
      t.first = t.second;
      t.weight = 0;
    }
  }
  return out;
}

void SharpScaler::scaleRow(int sourceRow, std::span<const std::uint32_t> source) {
  const std::uint32_t* in = source.data() + static_cast<std::size_t>(sourceRow) * source_.w;
  std::uint32_t* out = wide_.data() + static_cast<std::size_t>(sourceRow) * dest_.w;
  for (int x = 0; x < dest_.w; ++x) {
    const Tap& t = columns_[static_cast<std::size_t>(x)];
    out[x] = blend(in[t.first], in[t.second], t.weight);
  }
}

std::vector<SharpScaler::Band> SharpScaler::scale(std::span<const std::uint32_t> source,
                                                  Size sourceSize, Size destSize) {
  std::vector<Band> bands;
  if (sourceSize.w <= 0 || sourceSize.h <= 0 || destSize.w <= 0 || destSize.h <= 0 ||
      source.size() < static_cast<std::size_t>(sourceSize.w) * sourceSize.h) {
    return bands;
  }
  const bool all = !valid_ || !(sourceSize == source_) || !(destSize == dest_);
  if (all) {
    source_ = sourceSize;
    dest_ = destSize;
    columns_ = taps(sourceSize.w, destSize.w);
    rows_ = taps(sourceSize.h, destSize.h);
    previous_.assign(static_cast<std::size_t>(sourceSize.w) * sourceSize.h, 0);
    wide_.assign(static_cast<std::size_t>(destSize.w) * sourceSize.h, 0);
    out_.assign(static_cast<std::size_t>(destSize.w) * destSize.h, 0);
    valid_ = true;
  }

  const auto rowBytes = static_cast<std::size_t>(source_.w) * sizeof(std::uint32_t);
  std::vector<char> dirty(static_cast<std::size_t>(source_.h), all ? 1 : 0);
  bool any = all;
  for (int y = 0; y < source_.h; ++y) {
    const std::uint32_t* now = source.data() + static_cast<std::size_t>(y) * source_.w;
    std::uint32_t* before = previous_.data() + static_cast<std::size_t>(y) * source_.w;
    if (all || std::memcmp(now, before, rowBytes) != 0) {
      std::memcpy(before, now, rowBytes);
      dirty[static_cast<std::size_t>(y)] = 1;
      any = true;
      scaleRow(y, source);
    }
  }
  if (!any) return bands;

  for (int y = 0; y < dest_.h; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    if (!dirty[static_cast<std::size_t>(t.first)] && !dirty[static_cast<std::size_t>(t.second)]) continue;
    const std::uint32_t* a = wide_.data() + static_cast<std::size_t>(t.first) * dest_.w;
    const std::uint32_t* b = wide_.data() + static_cast<std::size_t>(t.second) * dest_.w;
    std::uint32_t* out = out_.data() + static_cast<std::size_t>(y) * dest_.w;
    if (t.weight == 0) {
      std::memcpy(out, a, static_cast<std::size_t>(dest_.w) * sizeof(std::uint32_t));
    } else {
      for (int x = 0; x < dest_.w; ++x) out[x] = blend(a[x], b[x], t.weight);
    }
    if (!bands.empty() && bands.back().last == y) {
      bands.back().last = y + 1;
    } else {
      bands.push_back({y, y + 1});
    }
  }
  return bands;
}

}  // namespace mag
