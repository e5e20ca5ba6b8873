#include "host/sdl/viewport.h"

#include <gtest/gtest.h>

#include <optional>

namespace mag {
namespace {

struct ViewportCase {
  const char* name;
  Size output;
  Size source;
  bool aspect;
  bool integer;
  Rect expected;
};

class ViewportTable : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(ViewportTable, PictureLandsInTheExpectedRectangle) {
  const ViewportCase& c = GetParam();
  EXPECT_EQ(viewportRect(c.output, c.source, {c.aspect, c.integer}), c.expected) << c.name;
}

const Size kGraphics{320, 200};
const Size kText{720, 400};
const Size kExactText{640, 400};

INSTANTIATE_TEST_SUITE_P(
    Sizes, ViewportTable,
    ::testing::Values(
        // The default window, 3 x 320x240: the 4:3 picture fills it.
        ViewportCase{"default", {960, 720}, kGraphics, true, false, {0, 0, 960, 720}},
        ViewportCase{"text_default", {960, 720}, kText, true, false, {0, 0, 960, 720}},
        // Wider than 4:3: bars left and right.
        ViewportCase{"wide", {1920, 1080}, kGraphics, true, false, {240, 0, 1440, 1080}},
        // Taller than 4:3: bars top and bottom.
        ViewportCase{"tall", {800, 1000}, kGraphics, true, false, {0, 200, 800, 600}},
        // Odd sizes round to the nearest pixel and centre with the spare pixel on the far side.
        ViewportCase{"odd", {1001, 700}, kGraphics, true, false, {34, 0, 933, 700}},
        // Square pixels: 16:10 for graphics, 9:5 for 9-dot text.
        ViewportCase{"no_aspect", {960, 720}, kGraphics, false, false, {0, 60, 960, 600}},
        ViewportCase{"no_aspect_text", {960, 720}, kText, false, false, {0, 93, 960, 533}},
        // Whole factors across and down, the pair nearest 4:3 (see the factor table below).
        ViewportCase{"integer", {1000, 800}, kGraphics, true, true, {20, 0, 960, 800}},
        ViewportCase{"integer_wide", {1920, 1080}, kGraphics, true, true, {320, 40, 1280, 1000}},
        ViewportCase{"integer_text", {1440, 1080}, kText, true, true, {0, 140, 1440, 800}},
        ViewportCase{"integer_no_aspect", {1000, 800}, kGraphics, false, true, {20, 100, 960, 600}},
        // Smaller than one multiple: the largest fit instead of nothing.
        ViewportCase{"integer_too_small", {300, 200}, kGraphics, true, true, {16, 0, 267, 200}},
        // The pixel-exact window: 640x400, no aspect, whole multiples.
        ViewportCase{"exact_graphics", {640, 400}, kGraphics, false, true, {0, 0, 640, 400}},
        ViewportCase{"exact_text", {640, 400}, kExactText, false, true, {0, 0, 640, 400}},
        ViewportCase{"empty_window", {0, 0}, kGraphics, true, false, {0, 0, 0, 0}}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct FactorCase {
  const char* name;
  Size output;
  Size source;
  bool aspect;
  std::optional<Factors> expected;
};

class FactorTable : public ::testing::TestWithParam<FactorCase> {};

TEST_P(FactorTable, IntegerScaleTakesTheLargestWholePairNearTheShape) {
  const FactorCase& c = GetParam();
  EXPECT_EQ(integerFactors(c.output, c.source, {c.aspect, true}), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FactorTable,
    ::testing::Values(
        // 320x200 graphics shown 4:3: the wanted ratio 1.333 (ky/kx near 1.2).
        FactorCase{"g_960x720", {960, 720}, kGraphics, true, Factors{3, 3}},      // 960x600
        FactorCase{"g_1440x1080", {1440, 1080}, kGraphics, true, Factors{4, 5}},  // 1280x1000
        FactorCase{"g_1920x1080", {1920, 1080}, kGraphics, true, Factors{4, 5}},
        FactorCase{"g_1600x1200", {1600, 1200}, kGraphics, true, Factors{5, 6}},  // exactly 4:3
        FactorCase{"g_2560x1440", {2560, 1440}, kGraphics, true, Factors{6, 7}},  // 1920x1400
        FactorCase{"g_640x480", {640, 480}, kGraphics, true, Factors{2, 2}},
        // Tall and narrow: the factor down gives way rather than squeeze the picture.
        FactorCase{"g_narrow", {640, 1080}, kGraphics, true, Factors{2, 3}},
        // 720x400 text (4:3 wants ky/kx 1.35): no pair comes within a quarter, so the nearest.
        FactorCase{"t_960x720", {960, 720}, kText, true, Factors{1, 1}},
        FactorCase{"t_1440x1080", {1440, 1080}, kText, true, Factors{2, 2}},
        FactorCase{"t_exact", {640, 400}, kExactText, false, Factors{1, 1}},
        // Square pixels: the same factor both ways.
        FactorCase{"g_no_aspect", {1000, 800}, kGraphics, false, Factors{3, 3}},
        // Smaller than the picture: no whole factor at all.
        FactorCase{"too_small", {300, 200}, kGraphics, true, std::nullopt}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct WindowScaleCase {
  Size usable;
  bool aspect;
  int expected;
};

TEST(DefaultWindow, LargestMultipleWithinFourFifthsOfTheDesktop) {
  for (const WindowScaleCase& c : {WindowScaleCase{{1920, 1080}, true, 3},   // 1536x864: 960x720
                                   WindowScaleCase{{2560, 1440}, true, 4},   // 2048x1152: 1280x960
                                   WindowScaleCase{{1280, 1024}, true, 3},   // 1024x819: 960x720
                                   WindowScaleCase{{1366, 768}, true, 2},    // 1092x614: 640x480
                                   WindowScaleCase{{3840, 2160}, true, 7},   // 3072x1728: 2240x1680
                                   WindowScaleCase{{1920, 1080}, false, 4},  // 1536x864: 1280x800
                                   WindowScaleCase{{300, 200}, true, 1}}) {
    EXPECT_EQ(defaultWindowScale(c.usable, c.aspect), c.expected)
        << c.usable.w << "x" << c.usable.h;
  }
}

TEST(DefaultWindow, AScaleTooLargeForTheDesktopGivesWayToTheLargestThatFits) {
  struct Case {
    Size usable;
    int wanted;
    bool aspect;
    int expected;
  } cases[] = {
      {{1920, 1080}, 10, true, 4},  // 3200x2400 asked: 1280x960 fits
      {{1920, 1080}, 4, true, 4},   // fits as asked
      {{1920, 1080}, 3, true, 3},
      {{1920, 1080}, 6, false, 5},  // 1920x1200 without aspect: 1600x1000
      {{1024, 768}, 16, true, 3},   // 960x720
      {{300, 200}, 2, true, 1},     // smaller than one: still 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fittedWindowScale(c.usable, c.wanted, c.aspect), c.expected)
        << c.wanted << " on " << c.usable.w << "x" << c.usable.h;
  }
}

// Text cells are 9 dots wide unless integer scaling cannot show 720x400 once and 640x400 fits.
TEST(TextCells, EightDotsOnlyWhereNineCannotBeShownSharp) {
  struct Case {
    Size output;
    bool integer;
    bool nine;
  } cases[] = {
      {{640, 480}, true, false},  // the default window on 1024x768
      {{719, 400}, true, false}, {{720, 400}, true, true},
      {{960, 720}, true, true},  {{640, 480}, false, true},  // blended anyway: the usual cells
      {{600, 380}, true, true},                              // neither fits once: nothing to gain
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nineDotCells(c.output, {true, c.integer}), c.nine)
        << c.output.w << "x" << c.output.h << (c.integer ? " integer" : "");
  }
}

struct PointerCase {
  const char* name;
  Rect viewport;
  int px;
  int py;
  DriverPoint expected;
};

class PointerTable : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerTable, PointerMapsBackToTheDriverRange) {
  const PointerCase& c = GetParam();
  EXPECT_EQ(pointerToDriver(c.viewport, c.px, c.py), c.expected) << c.name;
}

const Rect kExact{0, 0, 640, 400};
const Rect kBarred{240, 0, 1440, 1080};

INSTANTIATE_TEST_SUITE_P(
    Edges, PointerTable,
    ::testing::Values(
        // Pixel-exact: graphics pixel (x, y) covers window pixels 2x..2x+1, 2y..2y+1, and the
        // driver reports x in 0..639 (twice the pixel) and y in 0..199.
        PointerCase{"exact_origin", kExact, 0, 0, {0, 0}},
        PointerCase{"exact_pixel_low", kExact, 2 * 57, 2 * 31, {114, 31}},
        PointerCase{"exact_pixel_high", kExact, 2 * 57 + 1, 2 * 31 + 1, {115, 31}},
        PointerCase{"exact_last", kExact, 639, 399, {639, 199}},
        // Outside the viewport: clamped to its edges.
        PointerCase{"beyond_right_bottom", kExact, 5000, 5000, {639, 199}},
        PointerCase{"left_bar", kBarred, 10, 540, {0, 100}},
        PointerCase{"right_bar", kBarred, 1900, 540, {639, 100}},
        PointerCase{"negative", kBarred, -20, -20, {0, 0}},
        PointerCase{"barred_first", kBarred, 240, 0, {0, 0}},
        PointerCase{"barred_last", kBarred, 240 + 1439, 1079, {639, 199}},
        PointerCase{"barred_middle", kBarred, 240 + 720, 540, {320, 100}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Pointer, InsideViewportExcludesTheBars) {
  EXPECT_TRUE(insideViewport(kBarred, 240, 0));
  EXPECT_TRUE(insideViewport(kBarred, 240 + 1439, 1079));
  EXPECT_FALSE(insideViewport(kBarred, 239, 500));
  EXPECT_FALSE(insideViewport(kBarred, 240 + 1440, 500));
}

}  // namespace
}  // namespace mag
