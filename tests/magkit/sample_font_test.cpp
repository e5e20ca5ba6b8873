// The sample issue's own font must read at a glance: no two glyphs alike, and the letters a
// 4x7 font tends to blur (W H M, m n w u, 0 O, 1 l I, 5 S, 8 B) far enough apart to tell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/file_io.h"
#include "format/font_sheet.h"

namespace mag {
namespace {

Font sampleFont() {
  const std::string path = std::string(SAMPLE_SOURCE_DIR) + "/font/glyphs.txt";
  return parseGlyphFile(readFileText(path), path);
}

// Pixels that are ink in one glyph and background in the other (colours aside: the sample
// draws with one ink).
int inkDistance(const Glyph& a, const Glyph& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += (a[i] != 0) != (b[i] != 0);
  return n;
}

struct ConfusableGroup {
  const char* name;
  std::vector<std::uint8_t> codes;  // code page 437
  int minimumDistance;
};

class SampleFontGroups : public ::testing::TestWithParam<ConfusableGroup> {};

TEST_P(SampleFontGroups, MembersDifferPairwiseInEnoughPixels) {
  const ConfusableGroup& group = GetParam();
  const Font font = sampleFont();
  for (std::size_t i = 0; i < group.codes.size(); ++i) {
    for (std::size_t j = i + 1; j < group.codes.size(); ++j) {
      const std::uint8_t a = group.codes[i];
      const std::uint8_t b = group.codes[j];
      EXPECT_GE(inkDistance(font.glyphs[a], font.glyphs[b]), group.minimumDistance)
          << "'" << a << "' and '" << b << "' (codes " << int{a} << ", " << int{b} << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Confusables, SampleFontGroups,
    ::testing::Values(ConfusableGroup{"capitals_WHM", {'W', 'H', 'M'}, 3},
                      ConfusableGroup{"small_mnwu", {'m', 'n', 'w', 'u'}, 3},
                      ConfusableGroup{"zero_O", {'0', 'O'}, 2},
                      ConfusableGroup{"one_l_I", {'1', 'l', 'I'}, 2},
                      ConfusableGroup{"five_S", {'5', 'S'}, 2},
                      ConfusableGroup{"eight_B", {'8', 'B'}, 2},
                      // The umlauts against their plain letters and each other, ß against B.
                      ConfusableGroup{"umlauts", {'a', 0x84, 'o', 0x94, 'u', 0x81}, 2},
                      ConfusableGroup{"capital_umlauts", {'A', 0x8E, 'O', 0x99, 'U', 0x9A}, 2},
                      ConfusableGroup{"sharp_s", {0xE1, 'B', '8'}, 2},
                      // Capital and small umlaut alike would make "Übergänge" read "übergänge".
                      ConfusableGroup{"a_umlaut_cases", {0x8E, 0x84}, 3},
                      ConfusableGroup{"o_umlaut_cases", {0x99, 0x94}, 3},
                      ConfusableGroup{"u_umlaut_cases", {0x9A, 0x81}, 3}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(SampleFont, NoTwoGlyphsAreEqualBlanksAside) {
  const Font font = sampleFont();
  const auto codes = fontCodes();
  int blanks = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const Glyph& a = font.glyphs[codes[i]];
    if (isBlank(a)) {
      ++blanks;
      continue;
    }
    for (std::size_t j = i + 1; j < codes.size(); ++j) {
      EXPECT_NE(a, font.glyphs[codes[j]]) << "codes " << int{codes[i]} << " and " << int{codes[j]};
    }
  }
  // Space, line feed and carriage return draw nothing; every other character has ink.
  EXPECT_EQ(blanks, 3);
}

}  // namespace
}  // namespace mag
