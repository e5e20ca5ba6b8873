#include "exact_sources.h"

#include <spng.h>

#include <memory>

#include "format/file_io.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace magkit {

namespace {

// An indexed 320x200 PNG is well under this; anything larger is not one of ours.
constexpr std::uint64_t kIndexedPngMaxBytes = std::uint64_t{4} << 20;

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

void check(int rc, const std::string& file, const char* what) {
  if (rc != 0) throw mag::SourceError(file, std::string(what) + ": " + spng_strerror(rc));
}

std::size_t at(int x, int y) { return static_cast<std::size_t>(y * mag::kScreenWidth + x); }

}  // namespace

mag::PictureFile readIndexedPicture(const fs::path& png) {
  const std::string name = png.string();
  const auto bytes = mag::readFileBytes(png, kIndexedPngMaxBytes, "an indexed picture");
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) throw mag::SourceError(name, "out of memory reading PNG");
  check(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()), name, "not a readable PNG");
  spng_ihdr ihdr{};
  check(spng_get_ihdr(ctx.get(), &ihdr), name, "not a readable PNG");
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) {
    throw mag::SourceError(
        name,
        "must be an indexed PNG: the manifest says [palette] indexed = true, so each "
        "index is the reader's palette register");
  }
  if (ihdr.width != mag::kScreenWidth || ihdr.height != mag::kScreenHeight) {
    throw mag::SourceError(name, "picture is " + std::to_string(ihdr.width) + "x" +
                                     std::to_string(ihdr.height) + " pixels, must be 320x200");
  }
  spng_plte plte{};
  check(spng_get_plte(ctx.get(), &plte), name, "no palette");
  std::size_t size = 0;
  check(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size), name, "not a readable PNG");
  std::vector<std::uint8_t> packed(size);
  check(spng_decode_image(ctx.get(), packed.data(), size, SPNG_FMT_PNG, 0), name,
        "broken PNG image data");

  // Rows of fewer than 8 bits a pixel come packed, the leftmost pixel in the high bits.
  const int depth = ihdr.bit_depth;
  const std::size_t rowBytes = size / mag::kScreenHeight;
  mag::PictureFile picture;
  for (int y = 0; y < mag::kScreenHeight; ++y) {
    for (int x = 0; x < mag::kScreenWidth; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(depth);
      const std::uint8_t byte = packed[static_cast<std::size_t>(y) * rowBytes + bit / 8];
      const auto index =
          static_cast<std::uint8_t>((byte >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
      if (index >= plte.n_entries) {
        throw mag::SourceError(name, y + 1, x + 1,
                               "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                   ") has index " + std::to_string(index) + ", past the " +
                                   std::to_string(plte.n_entries) + " colours of the palette");
      }
      picture.set(x, y, index);
    }
  }
  for (std::size_t i = 0; i < mag::kPaletteEntries && i < plte.n_entries; ++i) {
    picture.palette[i] = {mag::eightBitToDac(plte.entries[i].red),
                          mag::eightBitToDac(plte.entries[i].green),
                          mag::eightBitToDac(plte.entries[i].blue)};
  }
  return picture;
}

void drawFontOver(std::span<std::uint8_t> sheet, const mag::Font& font,
                  const mag::PointerImage& pointer) {
  std::vector<std::uint8_t> drawn(mag::kPixelCount);
  mag::drawFontSheet(drawn, font, pointer);
  const auto copyCell = [&](int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) sheet[at(x, y)] = drawn[at(x, y)];
    }
  };
  // The last slot of row one is the '>' that row two captures again.
  for (std::size_t slot = 0; slot + 1 < mag::kSheetRow1Codes.size(); ++slot) {
    copyCell(static_cast<int>(slot) * mag::kGlyphAdvance, mag::kSheetRow1Y, mag::kGlyphWidth,
             mag::kGlyphHeight);
  }
  for (std::size_t slot = 0; slot < mag::kSheetRow2Codes.size(); ++slot) {
    copyCell(static_cast<int>(slot) * mag::kGlyphAdvance, mag::kSheetRow2Y, mag::kGlyphWidth,
             mag::kGlyphHeight);
  }
  copyCell(mag::kPointerX, mag::kPointerY, mag::kPointerWidth, mag::kPointerHeight);
}

std::vector<mag::ArticleLine> keepArticleLines(const std::vector<mag::TextChar>& text,
                                               const std::string& fileName) {
  std::vector<mag::ArticleLine> lines(1);
  int lineNo = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const mag::TextChar& c = text[i];
    if (c.code == '\n') {
      lineNo = c.line + 1;
      if (i + 1 < text.size()) lines.emplace_back();
      continue;
    }
    if (lines.back().size() == mag::kArticleLineLength) {
      throw mag::SourceError(
          fileName, c.line, c.column,
          "a pre-wrapped line must fit in 47 columns; this one runs on from here");
    }
    lines.back().push_back(c.code);
    if (lines.size() > mag::kArticleMaxLines) {
      throw mag::SourceError(
          fileName, c.line, c.column,
          "the article runs past 681 lines (the most the reader can page through) here");
    }
  }
  if (text.empty()) throw mag::SourceError(fileName, lineNo, 0, "the article has no text");
  if (lines.size() > mag::kArticleMaxLines) {
    throw mag::SourceError(
        fileName, lineNo, 0,
        "the article runs past 681 lines (the most the reader can page through)");
  }
  // Padding is spaces again when stored; the source need not carry it.
  for (auto& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

void shiftCodes(std::span<std::uint8_t> codes, int difference) {
  for (auto& c : codes) c = static_cast<std::uint8_t>(c + difference);
}

int offsetDifference(std::uint8_t offset) { return int{offset} - int{mag::TextByteOffset}; }

}  // namespace magkit
