/*
 * Reads back the sources that unpack wrote so that build can reproduce the bytes they came from.
 * readIndexedPicture turns an indexed PNG into a PictureFile pixel by pixel, with its palette
 * reduced to DAC values. drawFontOver draws a whole font sheet in scratch and copies only the
 * glyph and pointer cells onto a sheet that already exists. keepArticleLines splits decoded text
 * into article lines without wrapping them. shiftCodes and offsetDifference move text codes
 * between the usual byte offset and an issue's own.
 */
#include "exact_sources.h"

#include <optional>

#include "format/file_io.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace magkit {

namespace {

// An indexed 320x200 PNG is well under this; anything larger is not one of ours.
constexpr std::uint64_t kIndexedPngMaxBytes = std::uint64_t{4} << 20;

// Row-major index: y whole rows plus x. At a width of 320, (3, 2) is 643.
std::size_t at(int x, int y) { return static_cast<std::size_t>(y * mag::kScreenWidth + x); }

}  // namespace

mag::PictureFile readIndexedPicture(const fs::path& png) {
  const std::string name = png.string();
  // The read is given a cap of 4 << 20 = 4194304 bytes.
  const auto bytes = mag::readFileBytes(png, kIndexedPngMaxBytes, "an indexed picture");
  mag::requirePngSize(bytes, name, mag::kScreenWidth, mag::kScreenHeight);
  const std::optional<mag::IndexedImage> image =
      mag::decodeIndexedPng(bytes, name, mag::kScreenWidth, mag::kScreenHeight);
  if (!image) {
    throw mag::SourceError(
        name,
        "must be an indexed PNG: the manifest says [palette] indexed = true, so each "
        "index is the reader's palette register");
  }
  mag::PictureFile picture;
  for (int y = 0; y < mag::kScreenHeight; ++y) {
    for (int x = 0; x < mag::kScreenWidth; ++x) {
      const std::uint8_t index = image->indices[at(x, y)];
      // An index at or past the palette's length has no colour. The error position is 1-based (y +
      // 1, x + 1), while the message keeps 0-based coordinates, so pixel (5, 0) is reported at
      // 1:6.
      if (index >= image->palette.size()) {
        throw mag::SourceError(name, y + 1, x + 1,
                               "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                   ") has index " + std::to_string(index) + ", past the " +
                                   std::to_string(image->palette.size()) +
                                   " colours of the palette");
      }
      picture.set(x, y, index);
    }
  }
  // Copies no more entries than the PNG palette holds. Entries past a short palette keep whatever
  // PictureFile starts with.
  for (std::size_t i = 0; i < mag::kPaletteEntries && i < image->palette.size(); ++i) {
    const auto& [red, green, blue] = image->palette[i];
    picture.palette[i] = {mag::eightBitToDac(red), mag::eightBitToDac(green),
                          mag::eightBitToDac(blue)};
  }
  return picture;
}

void drawFontOver(std::span<std::uint8_t> sheet, const mag::Font& font,
                  const mag::PointerImage& pointer) {
  // The full sheet is drawn into scratch first. Only the cells copied below reach sheet, so every
  // other pixel of sheet stays as it was.
  std::vector<std::uint8_t> drawn(mag::kPixelCount);
  mag::drawFontSheet(drawn, font, pointer);
  const auto copyCell = [&](int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) sheet[at(x, y)] = drawn[at(x, y)];
    }
  };
  // The last slot of row one is the '>' that row two captures again.
  for (std::size_t slot = 0; slot + 1 < mag::kSheetRow1Codes.size(); ++slot) {
    // Cells are kGlyphAdvance apart, but only kGlyphWidth columns are copied, so any gap between
    // glyphs keeps the pixels sheet already had.
    copyCell(static_cast<int>(slot) * mag::kGlyphAdvance, mag::kSheetRow1Y, mag::kGlyphWidth,
             mag::kGlyphHeight);
  }
  for (std::size_t slot = 0; slot < mag::kSheetRow2Codes.size(); ++slot) {
    copyCell(static_cast<int>(slot) * mag::kGlyphAdvance, mag::kSheetRow2Y, mag::kGlyphWidth,
             mag::kGlyphHeight);
  }
  // The pointer cell is copied last, after all glyph cells.
  copyCell(mag::kPointerX, mag::kPointerY, mag::kPointerWidth, mag::kPointerHeight);
}

std::vector<mag::ArticleLine> keepArticleLines(const std::vector<mag::TextChar>& text,
                                               const std::string& fileName) {
  // Starts with one empty line so the first character has a place to go. A '\n' opens a new line
  // only when more text follows, so a final line end closes the last line and adds no empty one.
  std::vector<mag::ArticleLine> lines(1);
  int lineNo = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const mag::TextChar& c = text[i];
    if (c.code == '\n') {
      // Holds the source line after the most recent line end, for the errors raised after the
      // loop, which have no character to point at.
      lineNo = c.line + 1;
      if (i + 1 < text.size()) lines.emplace_back();
      continue;
    }
    // Checked before appending, so a line of exactly kArticleLineLength characters passes, and the
    // character after it is the one reported.
    if (lines.back().size() == mag::kArticleLineLength) {
      throw mag::SourceError(
          fileName, c.line, c.column,
          "a pre-wrapped line must fit in 47 columns; this one runs on from here");
    }
    lines.back().push_back(c.code);
    // Checked at each character. A run of line ends that pushes the count past the limit with no
    // character after it is caught after the loop instead.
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
  // The cast wraps modulo 256: with difference -2, code 1 becomes 255, and shifting by +2 brings
  // it back.
  for (auto& c : codes) c = static_cast<std::uint8_t>(c + difference);
}

// Positive when the issue's offset lies above mag::TextByteOffset. Passing the negation to
// shiftCodes undoes a shift.
int offsetDifference(std::uint8_t offset) { return int{offset} - int{mag::TextByteOffset}; }

}  // namespace magkit
