/*
 * Checks picture files: 65000 bytes, with the palette in register order at the start and 320x200
 * pixel registers from byte 1000. Tests cover the byte round trip and the trip through PNG and a
 * SharedPalette. They also cover refusing short files, the 6-bit to 8-bit colour conversion, and
 * how SharedPalette assigns registers across pictures and refuses a 256th colour.
 */
#include "format/picture.h"

#include <gtest/gtest.h>

#include <functional>

#include "format/source_error.h"

namespace mag {
namespace {

// Fills every pixel from the callback and the first `colours` palette entries; later entries keep
// their defaults.
PictureFile makePicture(const std::function<std::uint8_t(int, int)>& pixel, std::size_t colours) {
  PictureFile p;
  // Register 70, for example, gets red 70 % 64 = 6, green 1 * 16 + 70 % 7 = 16, blue 63 - 6 = 57.
  for (std::size_t i = 0; i < colours; ++i) {
    // Distinct 6-bit colours, so that pixels can be told apart after a trip through RGB.
    p.palette[i] = {static_cast<std::uint8_t>(i % 64),
                    static_cast<std::uint8_t>((i / 64) * 16 + i % 7),
                    static_cast<std::uint8_t>(63 - i % 64)};
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) p.set(x, y, pixel(x, y));
  }
  return p;
}

struct PictureCase {
  const char* name;
  std::function<std::uint8_t(int, int)> pixel;
  std::size_t colours;
};

// (x + 320y) mod 255 uses registers 0..254, and the corner case marks only the right column and
// bottom row.
std::vector<PictureCase> pictureCases() {
  return {
      {"one colour", [](int, int) { return std::uint8_t{0}; }, 1},
      {"stripes", [](int x, int) { return static_cast<std::uint8_t>(x % 16); }, 16},
      {"all 255 registers",
       [](int x, int y) { return static_cast<std::uint8_t>((x + 320 * y) % 255); }, 255},
      {"corners differ",
       [](int x, int y) { return static_cast<std::uint8_t>((x == 319) + 2 * (y == 199)); }, 4},
  };
}

TEST(PictureFile, WrittenThenReadBackEqual) {
  for (const auto& c : pictureCases()) {
    SCOPED_TRACE(c.name);
    const PictureFile p = makePicture(c.pixel, c.colours);
    const auto bytes = encodePicture(p);
    ASSERT_EQ(bytes.size(), 65000u);
    // Pixel (x, y) is byte 1000 + 320y + x; the palette is register order, three bytes each.
    EXPECT_EQ(bytes[1000 + 320 * 199 + 319], p.at(319, 199));
    // Byte 3 * 7 + 2 = 23 is register 7's blue.
    EXPECT_EQ(bytes[3 * 7 + 2], p.palette[7].b);
    EXPECT_EQ(decodePicture(bytes, "p.pac"), p);
  }
}

TEST(PictureFile, PixelsAndPaletteSurviveAPng) {
  for (const auto& c : pictureCases()) {
    SCOPED_TRACE(c.name);
    const PictureFile p = makePicture(c.pixel, c.colours);
    // Seeding the shared palette with exactly the picture's colours pins their registers, so the
    // PNG's RGB must map back to the same registers and add none.
    const RgbImage image = decodePng(encodePicturePng(p), "p.png");
    SharedPalette shared(std::span(p.palette).first(c.colours));
    PictureFile back;
    back.pixels = shared.mapImage(image, "p.png");
    back.palette = shared.palette();
    EXPECT_EQ(shared.size(), c.colours);
    EXPECT_EQ(back, p);
  }
}

TEST(PictureFile, ShortFileIsRefusedWithItsName) {
  // One byte short; the error text must include the actual size.
  const std::vector<std::uint8_t> bytes(64999, 0);
  try {
    decodePicture(bytes, "mag3.pac");
    FAIL();
  } catch (const SourceError& e) {
    EXPECT_EQ(e.file(), "mag3.pac");
    EXPECT_NE(std::string(e.what()).find("64999"), std::string::npos);
  }
}

TEST(Dac, SixBitValuesSurviveEightBits) {
  for (int c = 0; c <= 63; ++c)
    EXPECT_EQ(eightBitToDac(dacTo8Bit(static_cast<std::uint8_t>(c))), c);
  EXPECT_EQ(dacTo8Bit(63), 255);
  EXPECT_EQ(dacTo8Bit(0), 0);
}

// A black image, three bytes per pixel.
RgbImage solid(int w, int h) {
  RgbImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 3), 0)};
  return image;
}

TEST(SharedPalette, FixedColoursKeepTheirRegistersAndPicturesShareThePalette) {
  const std::vector<Rgb6> fixed = {{0, 0, 10}, {63, 63, 63}};
  SharedPalette shared(fixed);
  RgbImage a = solid(320, 200);
  a.rgb[0] = 255, a.rgb[1] = 255, a.rgb[2] = 255;  // the fixed white
  a.rgb[3] = 128;                                  // a new red at pixel 1
  RgbImage b = solid(320, 200);
  b.rgb[5] = 128;  // pixel 1 blue
  b.rgb[6] = 128;  // pixel 2 red, the same as a's pixel 1
  const auto pa = shared.mapImage(a, "a.png");
  const auto pb = shared.mapImage(b, "b.png");
  // New colours take registers in order of first appearance after the fixed ones: a's red becomes
  // 2 and black 3. Then b's blue becomes 4, giving size 5, while b's red reuses 2.
  EXPECT_EQ(pa[0], 1);
  EXPECT_EQ(pa[1], 2);  // red is the first colour beyond the fixed ones
  EXPECT_EQ(pa[2], 3);  // then black
  EXPECT_EQ(pb[2], pa[1]);
  EXPECT_EQ(shared.size(), 5u);
  EXPECT_EQ(shared.palette()[0], (Rgb6{0, 0, 10}));
}

TEST(SharedPalette, RefusesTheWrongSizeAndThe256thColourByPlace) {
  SharedPalette shared;
  // Any size but 320x200 is refused.
  EXPECT_THROW(shared.mapImage(solid(320, 199), "small.png"), SourceError);
  RgbImage many = solid(320, 200);
  // 300 distinct colours along the first row; the 256th is at x 255.
  for (int x = 0; x < 300; ++x) {
    // Red x % 64 and green 1 + x / 64 keep every x distinct, and nonzero green keeps them apart
    // from black. Columns count from 1, so x 255 is column 256.
    many.rgb[static_cast<std::size_t>(3 * x)] = dacTo8Bit(static_cast<std::uint8_t>(x % 64));
    many.rgb[static_cast<std::size_t>(3 * x + 1)] =
        dacTo8Bit(static_cast<std::uint8_t>(1 + x / 64));
  }
  try {
    shared.mapImage(many, "many.png");
    FAIL();
  } catch (const SourceError& e) {
    EXPECT_EQ(e.file(), "many.png");
    EXPECT_EQ(e.line(), 1);
    EXPECT_EQ(e.column(), 256);
  }
}

}  // namespace
}  // namespace mag
