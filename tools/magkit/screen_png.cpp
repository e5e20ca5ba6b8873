#include "screen_png.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "format/picture.h"

namespace magkit {

namespace {

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

void check(int rc) {
  if (rc != 0) throw std::runtime_error(std::string("cannot encode PNG: ") + spng_strerror(rc));
}

// zlib's own default: level 3 saves a fifth of the time and doubles the files; export spends
// most of its time here either way.
constexpr int kCompressionLevel = 6;
// An indexed large screen at level 3 costs half the time of level 6, for files a half larger
// (still about the size the true-colour ones had at level 6).
constexpr int kLargeIndexedLevel = 3;

std::vector<std::uint8_t> encode(int width, int height, std::uint8_t colourType,
                                 const spng_plte* plte, std::span<const std::uint8_t> image,
                                 int filters, int level) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::runtime_error("out of memory encoding PNG");
  check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level));
  check(spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filters));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = colourType;
  check(spng_set_ihdr(ctx.get(), &ihdr));
  if (plte != nullptr) check(spng_set_plte(ctx.get(), const_cast<spng_plte*>(plte)));
  check(
      spng_encode_image(ctx.get(), image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
  if (buffer == nullptr) check(error);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  std::free(buffer);
  return out;
}

std::uint8_t component(const TourScreen& screen, std::size_t reg, int c) {
  return mag::dacTo8Bit(screen.palette[3 * reg + static_cast<std::size_t>(c)]);
}

}  // namespace

std::vector<std::uint8_t> encodeScreenPng(const TourScreen& screen) {
  spng_plte plte{};
  plte.n_entries = 256;
  for (std::size_t i = 0; i < 256; ++i) {
    plte.entries[i] = {component(screen, i, 0), component(screen, i, 1), component(screen, i, 2),
                       0};
  }
  // Palette indices do not predict one another; filtering them only costs time.
  return encode(mag::kScreenWidth, mag::kScreenHeight, SPNG_COLOR_TYPE_INDEXED, &plte,
                screen.pixels, SPNG_DISABLE_FILTERING, kCompressionLevel);
}

std::vector<std::uint8_t> LargeScreenEncoder::encode(const TourScreen& screen) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | std::uint32_t{component(screen, i, 0)} << 16 |
                 std::uint32_t{component(screen, i, 1)} << 8 | component(screen, i, 2);
  }
  argb_.resize(screen.pixels.size());
  for (std::size_t i = 0; i < screen.pixels.size(); ++i) argb_[i] = colours[screen.pixels[i]];
  scaler_.scale(argb_, {mag::kScreenWidth, mag::kScreenHeight}, {kLargeWidth, kLargeHeight});
  const auto& out = scaler_.output();
  // The scaler blends only where one source row meets the next, so a screen of the reader's
  // few colours nearly always stays within 256: indexed, a third of the bytes go to zlib.
  if (indexColours(out)) {
    // Rows repeat the one above, which the Up filter turns into zeros.
    return magkit::encode(kLargeWidth, kLargeHeight, SPNG_COLOR_TYPE_INDEXED, &plte_, indices_,
                          SPNG_FILTER_CHOICE_UP, kLargeIndexedLevel);
  }
  rgb_.resize(out.size() * 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    rgb_[3 * i] = static_cast<std::uint8_t>(out[i] >> 16);
    rgb_[3 * i + 1] = static_cast<std::uint8_t>(out[i] >> 8);
    rgb_[3 * i + 2] = static_cast<std::uint8_t>(out[i]);
  }
  // One filter for every row: letting libspng choose per row took two thirds of the export's
  // time, for larger files.
  return magkit::encode(kLargeWidth, kLargeHeight, SPNG_COLOR_TYPE_TRUECOLOR, nullptr, rgb_,
                        SPNG_FILTER_CHOICE_UP, kCompressionLevel);
}

bool LargeScreenEncoder::indexColours(const std::vector<std::uint32_t>& argb) {
  // Open addressing over four times the entries a palette can have; 0 marks a free slot, as no
  // opaque colour is 0.
  constexpr std::size_t kSlots = 1024;
  slots_.assign(kSlots, 0);
  slotIndex_.resize(kSlots);
  indices_.resize(argb.size());
  plte_ = {};
  const std::size_t width = kLargeWidth;
  for (std::size_t row = 0; row < argb.size() / width; ++row) {
    const std::uint32_t* line = argb.data() + row * width;
    std::uint8_t* target = indices_.data() + row * width;
    // Most rows are the row above again.
    if (row > 0 && std::equal(line, line + width, line - width)) {
      std::copy(target - width, target, target);
      continue;
    }
    std::uint32_t lastColour = 0;
    std::uint8_t lastIndex = 0;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t colour = line[x];
      if (colour != lastColour) {
        std::size_t slot = (colour * 2654435761u) >> 22;
        while (slots_[slot] != 0 && slots_[slot] != colour) slot = (slot + 1) % kSlots;
        if (slots_[slot] == 0) {
          if (plte_.n_entries == 256) return false;
          slots_[slot] = colour;
          slotIndex_[slot] = static_cast<std::uint8_t>(plte_.n_entries);
          plte_.entries[plte_.n_entries++] = {static_cast<std::uint8_t>(colour >> 16),
                                              static_cast<std::uint8_t>(colour >> 8),
                                              static_cast<std::uint8_t>(colour), 0};
        }
        lastColour = colour;
        lastIndex = slotIndex_[slot];
      }
      target[x] = lastIndex;
    }
  }
  return true;
}

}  // namespace magkit
