// Picture files: 255 palette entries of 6-bit red, green, blue, then 320x200 palette indices.
// Also the PNG side of pictures, and the shared palette that every picture of an issue must
// use, because the reader sets the palette only once, from the title picture.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/screen.h"

namespace mag {

inline constexpr std::size_t kPictureFileSize = 65000;
inline constexpr std::size_t kPaletteEntries = 255;
inline constexpr std::size_t kPaletteBytes = kPaletteEntries * 3;
inline constexpr std::size_t kPixelOffset = 1000;
inline constexpr std::size_t kPixelCount = std::size_t{kScreenWidth} * kScreenHeight;
// The DAC takes six bits per component.
inline constexpr std::uint8_t kMaxDacValue = 63;

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
  friend auto operator<=>(const Rgb6&, const Rgb6&) = default;
};

using Palette = std::array<Rgb6, kPaletteEntries>;

struct PictureFile {
  Palette palette{};
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixelCount);

  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * kScreenWidth + x)];
  }
  void set(int x, int y, std::uint8_t c) {
    pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = c;
  }
  friend bool operator==(const PictureFile&, const PictureFile&) = default;
};

// Exactly 65000 bytes; the unused bytes between palette and pixels are zero.
std::vector<std::uint8_t> encodePicture(const PictureFile& picture);
// Reads the first 65000 bytes; throws SourceError naming fileName if there are fewer.
PictureFile decodePicture(std::span<const std::uint8_t> bytes, const std::string& fileName);

// Six-bit DAC values and eight-bit PNG values; the two are inverse on every 6-bit value. The
// DAC ignores the two high bits, and so does the conversion: 0 -> 0, 63 -> 255, evenly spread.
constexpr std::uint8_t dacTo8Bit(std::uint8_t c6) {
  return static_cast<std::uint8_t>(((c6 & 63) * 259 + 33) >> 6);
}
constexpr std::uint8_t eightBitToDac(std::uint8_t c8) {
  return static_cast<std::uint8_t>((c8 * 63 + 127) / 255);
}

// An image as 8-bit red, green, blue triples, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// What a PNG's header says, read before anything is decoded.
struct PngSize {
  int width = 0;
  int height = 0;
};
PngSize readPngSize(std::span<const std::uint8_t> png, const std::string& fileName);
// Throws SourceError naming fileName unless the header says exactly width x height.
void requirePngSize(std::span<const std::uint8_t> png, const std::string& fileName, int width,
                    int height);

// The largest side decodePng takes unless told otherwise.
inline constexpr int kPngMaxSide = 4096;

// Any PNG (indexed, grey or true colour, with or without alpha; alpha is ignored).
// Throws SourceError naming fileName when the data is not a readable PNG, or when its header
// declares an image wider or taller than the bounds: that is checked before any pixel memory
// is taken, so a small file claiming a huge image costs nothing.
RgbImage decodePng(std::span<const std::uint8_t> png, const std::string& fileName,
                   int maxWidth = kPngMaxSide, int maxHeight = kPngMaxSide);
// An indexed PNG as it stands: one palette index per pixel (depths below 8 unpacked) and its
// palette in 8-bit colour, as many entries as it has.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::array<std::uint8_t, 3>> palette;
};
// nullopt when the PNG is not indexed; otherwise as decodePng, with the same limits.
std::optional<IndexedImage> decodeIndexedPng(std::span<const std::uint8_t> png,
                                             const std::string& fileName,
                                             int maxWidth = kPngMaxSide,
                                             int maxHeight = kPngMaxSide);

// An indexed PNG of the picture, colour 255 black as on the reader's screen.
std::vector<std::uint8_t> encodePicturePng(const PictureFile& picture);

// Builds the one palette that all pictures of an issue share: fixed entries first (the text
// and pointer colours), then every further colour in the order the pictures bring them.
class SharedPalette {
 public:
  explicit SharedPalette(std::span<const Rgb6> fixed = {});

  // Maps every pixel of a 320x200 image to a palette index, adding colours as needed.
  // Throws SourceError naming fileName: for a wrong size, or at the pixel (reported as line y+1,
  // column x+1) whose colour would be the 256th.
  std::vector<std::uint8_t> mapImage(const RgbImage& image, const std::string& fileName);

  std::size_t size() const { return colours_.size(); }
  Palette palette() const;

 private:
  std::vector<Rgb6> colours_;
  std::map<Rgb6, std::uint8_t> index_;
};

}  // namespace mag
