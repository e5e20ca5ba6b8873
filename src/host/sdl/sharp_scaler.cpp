#include "host/sdl/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace mag {

namespace {

// The weighted sum of a run of pixels, weights in 1/256 summing to 256; red and blue are summed
// together, then alpha and green: two multiplies for four channels. Each channel's sum stays
// below 2^16, so the halves never spill into each other.
std::uint32_t mix(const std::uint32_t* const* pixels, const std::uint32_t* weights, int count) {
  if (count == 1) return *pixels[0];
  std::uint32_t rb = 0;
  std::uint32_t ag = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = *pixels[i];
    rb += (p & 0x00FF00FFu) * weights[i];
    ag += ((p >> 8) & 0x00FF00FFu) * weights[i];
  }
  // Rounded: add a half before the shift.
  rb = ((rb + 0x00800080u) >> 8) & 0x00FF00FFu;
  ag = (ag + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

SharpScaler::Axis SharpScaler::axis(int sourceLength, int destLength) {
  // In units of 1/destLength of a source pixel, destination pixel i covers
  // [i * sourceLength, (i + 1) * sourceLength) and source pixel j covers
  // [j * destLength, (j + 1) * destLength). Weights are rounded on the running sum, so each
  // pixel's weights add up to exactly 256.
  Axis a;
  a.taps.resize(static_cast<std::size_t>(destLength));
  const std::int64_t s = sourceLength;
  const std::int64_t d = destLength;
  for (std::int64_t i = 0; i < d; ++i) {
    const std::int64_t start = i * s;
    const std::int64_t end = start + s;
    Tap& t = a.taps[static_cast<std::size_t>(i)];
    t.first = static_cast<int>(start / d);
    t.offset = static_cast<int>(a.weights.size());
    std::int64_t covered = 0;
    std::int64_t given = 0;
    for (std::int64_t j = t.first; j < s && j * d < end; ++j) {
      const std::int64_t overlap = std::min(end, (j + 1) * d) - std::max(start, j * d);
      if (overlap <= 0) continue;
      covered += overlap;
      const std::int64_t upTo = (covered * 256 + s / 2) / s;
      const auto weight = static_cast<std::uint32_t>(upTo - given);
      given = upTo;
      if (weight == 0) {
        // A sliver too thin to count: leave it out, unless it is the first pixel of the run.
        if (t.count == 0) ++t.first;
        continue;
      }
      a.weights.push_back(weight);
      ++t.count;
    }
  }
  return a;
}

void SharpScaler::scaleRow(int sourceRow, std::span<const std::uint32_t> source) {
  const std::uint32_t* in = source.data() + static_cast<std::size_t>(sourceRow) * source_.w;
  std::uint32_t* out = wide_.data() + static_cast<std::size_t>(sourceRow) * dest_.w;
  const std::uint32_t* run[8];
  for (int x = 0; x < dest_.w; ++x) {
    const Tap& t = columns_.taps[static_cast<std::size_t>(x)];
    if (t.count == 1) {
      out[x] = in[t.first];
      continue;
    }
    std::uint32_t sum = 0;
    if (t.count <= 8) {
      for (int i = 0; i < t.count; ++i) run[i] = in + t.first + i;
      sum = mix(run, columns_.weights.data() + t.offset, t.count);
    } else {
      // A window far smaller than the picture: more pixels than the fast path holds.
      std::vector<const std::uint32_t*> many(static_cast<std::size_t>(t.count));
      for (int i = 0; i < t.count; ++i) many[static_cast<std::size_t>(i)] = in + t.first + i;
      sum = mix(many.data(), columns_.weights.data() + t.offset, t.count);
    }
    out[x] = sum;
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
    columns_ = axis(sourceSize.w, destSize.w);
    rows_ = axis(sourceSize.h, destSize.h);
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

  std::vector<const std::uint32_t*> run;
  for (int y = 0; y < dest_.h; ++y) {
    const Tap& t = rows_.taps[static_cast<std::size_t>(y)];
    bool touched = false;
    for (int i = 0; i < t.count && !touched; ++i)
      touched = dirty[static_cast<std::size_t>(t.first + i)] != 0;
    if (!touched) continue;
    std::uint32_t* out = out_.data() + static_cast<std::size_t>(y) * dest_.w;
    const std::uint32_t* first = wide_.data() + static_cast<std::size_t>(t.first) * dest_.w;
    if (t.count == 1) {
      std::memcpy(out, first, static_cast<std::size_t>(dest_.w) * sizeof(std::uint32_t));
    } else {
      run.resize(static_cast<std::size_t>(t.count));
      const std::uint32_t* weights = rows_.weights.data() + t.offset;
      for (int x = 0; x < dest_.w; ++x) {
        for (int i = 0; i < t.count; ++i) {
          run[static_cast<std::size_t>(i)] = first + static_cast<std::size_t>(i) * dest_.w + x;
        }
        out[x] = mix(run.data(), weights, t.count);
      }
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
