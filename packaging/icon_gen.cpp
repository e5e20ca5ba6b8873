// mag_icon_gen PICTURE X Y SIDE SIZE OUT: cuts the square SIDE x SIDE at (X, Y) out of a
// picture of the sample issue and writes it as a SIZE x SIZE RGBA PNG, for the desktop icon.
// The picture's background runs in rows of one colour, so in each row the colour at the
// square's left edge becomes transparent: what stays is the object the square frames.
// Each output pixel averages the source area it covers, so a whole-number enlargement keeps
// the pixel art sharp and a reduction stays readable.
#include <spng.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/file_io.h"
#include "format/picture.h"

namespace {

int number(std::string_view text, const char* what) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < 0) {
    throw std::runtime_error(std::string(what) + ": not a number: " + std::string(text));
  }
  return value;
}

// Weights of the source cells [0, side) that output cell i of n covers, as (first, weights).
struct Span {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Span> spans(int side, int n) {
  std::vector<Span> result(static_cast<std::size_t>(n));
  const double step = static_cast<double>(side) / n;
  for (int i = 0; i < n; ++i) {
    const double from = i * step;
    const double to = from + step;
    Span& s = result[static_cast<std::size_t>(i)];
    s.first = static_cast<int>(from);
    for (int c = s.first; c < side && c < to; ++c) {
      const double lo = c > from ? c : from;
      const double hi = c + 1 < to ? c + 1 : to;
      s.weights.push_back((hi - lo) / step);
    }
  }
  return result;
}

std::vector<std::uint8_t> encodeRgba(const std::vector<std::uint8_t>& rgba, int size) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(size);
  ihdr.height = static_cast<std::uint32_t>(size);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  int rc =
      spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (rc != 0) throw std::runtime_error(std::string("PNG encoding failed: ") + spng_strerror(rc));
  std::size_t length = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &rc);
  if (buffer == nullptr)
    throw std::runtime_error(std::string("PNG encoding failed: ") + spng_strerror(rc));
  std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  std::free(buffer);
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: mag_icon_gen PICTURE X Y SIDE SIZE OUT\n");
    return 2;
  }
  try {
    const std::string source = argv[1];
    const mag::RgbImage picture = mag::decodePng(mag::readFileBytes(source), source);
    const int x0 = number(argv[2], "X");
    const int y0 = number(argv[3], "Y");
    const int side = number(argv[4], "SIDE");
    const int size = number(argv[5], "SIZE");
    if (side == 0 || size == 0 || x0 + side > picture.width || y0 + side > picture.height) {
      throw std::runtime_error(source + ": the square " + std::to_string(side) + " at " +
                               std::to_string(x0) + "," + std::to_string(y0) +
                               " does not lie inside the " + std::to_string(picture.width) + "x" +
                               std::to_string(picture.height) + " picture");
    }
    const std::vector<Span> cover = spans(side, size);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
    for (int oy = 0; oy < size; ++oy) {
      const Span& sy = cover[static_cast<std::size_t>(oy)];
      for (int ox = 0; ox < size; ++ox) {
        const Span& sx = cover[static_cast<std::size_t>(ox)];
        // Colours weighted by their cover, so transparent pixels lend no colour to the edge.
        double sum[4] = {0, 0, 0, 0};
        for (std::size_t j = 0; j < sy.weights.size(); ++j) {
          const int py = y0 + sy.first + static_cast<int>(j);
          const auto background = static_cast<std::size_t>((py * picture.width + x0) * 3);
          for (std::size_t i = 0; i < sx.weights.size(); ++i) {
            const int px = x0 + sx.first + static_cast<int>(i);
            const auto at = static_cast<std::size_t>((py * picture.width + px) * 3);
            if (std::equal(&picture.rgb[at], &picture.rgb[at] + 3, &picture.rgb[background]))
              continue;
            const double w = sy.weights[j] * sx.weights[i];
            for (std::size_t c = 0; c < 3; ++c) sum[c] += w * picture.rgb[at + c];
            sum[3] += w;
          }
        }
        const auto out = static_cast<std::size_t>((oy * size + ox) * 4);
        if (sum[3] > 0) {
          for (std::size_t c = 0; c < 3; ++c)
            rgba[out + c] = static_cast<std::uint8_t>(sum[c] / sum[3] + 0.5);
        }
        rgba[out + 3] = static_cast<std::uint8_t>(sum[3] * 255 + 0.5);
      }
    }
    mag::writeFileBytes(argv[6], encodeRgba(rgba, size));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mag_icon_gen: %s\n", e.what());
    return 1;
  }
}
