// The captured font: every code from its slot, the greater-than sign from row 2 only, blank
// cells for codes the sheet does not hold, and both pen rules.
#include "text/glyphs.h"

#include "reader_machine.h"

namespace mag::testing {
namespace {

// Each test starts from a machine whose glyphs are captured from a sheet with columns 305 to 308
// filled with 201 over the glyph height; the capture runs inside prepareScreens, so the sheet is
// painted first.
class GlyphTest : public ::testing::Test {
 protected:
  ReaderMachine m;
  void SetUp() override {
    // Whatever stands in row 1's last slot must not reach the table: '>' comes from row 2.
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 305; x < 309; ++x) m.issue.fontSheet.set(x, y, 201);
    }
    m.prepareScreens();
  }

  // Places the pen for the next DrawGlyph or DrawGlyphOnMenuPages call.
  void penAt(int x, int y) {
    m.st.PenX = static_cast<std::int16_t>(x);
    m.st.PenY = static_cast<std::int16_t>(y);
  }
};

// Captured codes must match the fixture's glyph and every other code an all-zero cell; bytes 28 to
// 30 stay zero in every cell, and the capture leaves the pen at (210, 10).
TEST_F(GlyphTest, EveryCapturedCodeHoldsItsSlotsGlyph) {
  for (int code = 0; code < 256; ++code) {
    const auto& cell = m.st.GlyphTable[static_cast<std::size_t>(code)];
    const Glyph expected = isFontCode(static_cast<std::uint8_t>(code))
                               ? fixtureGlyph(static_cast<std::uint8_t>(code))
                               : Glyph{};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cell.begin())) << "code " << code;
    EXPECT_EQ(cell[28] | cell[29] | cell[30], 0) << "code " << code;
  }
  EXPECT_EQ(fontCodes().size(), kFontCodeCount);
  EXPECT_EQ(m.st.PenX, 210);
  EXPECT_EQ(m.st.PenY, 10);
}

// A starting pen and where each rule moves it.
struct PenCase {
  int x, y;
  Pen draw, capture;
};

// Both rules step x by 5; the draw rule wraps to x 10 and 8 rows lower once x would pass 300 (295
// gives 300, 296 gives 10), the capture rule wraps to x 0 once x would reach 320 (314 gives 319,
// 315 gives 0).
TEST(PenTest, DrawWrapsPast300AndCaptureAt320) {
  const PenCase cases[] = {{10, 42, {15, 42}, {15, 42}},    {294, 50, {299, 50}, {299, 50}},
                           {295, 50, {300, 50}, {300, 50}}, {296, 50, {10, 58}, {301, 50}},
                           {300, 50, {10, 58}, {305, 50}},  {310, 0, {10, 8}, {315, 0}},
                           {314, 0, {10, 8}, {319, 0}},     {315, 0, {10, 8}, {0, 8}}};
  for (const PenCase& c : cases) {
    const Pen pen{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)};
    EXPECT_EQ(advanceDrawPen(pen), c.draw) << "x " << c.x;
    EXPECT_EQ(advanceCapturePen(pen), c.capture) << "x " << c.x;
  }
}

// DrawGlyph from x 295, 296 and 300, each followed by a second glyph: where both land.
struct DrawCase {
  int penX;
  Point second;  // where the next glyph is drawn
};

// A fresh machine per case keeps earlier glyphs off page 1; both glyphs are drawn opaque, the
// second where the pen rule put it, and page 0 stays untouched because only page 1 is drawn on.
TEST(DrawGlyphTest, OpaqueAndFollowsThePenRule) {
  const DrawCase cases[] = {{295, {300, 60}}, {296, {10, 68}}, {300, {10, 68}}};
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from x " << c.penX);
    ReaderMachine fresh;
    fresh.prepareScreens();
    SetDrawPage(fresh.st, 1);
    fresh.st.PenX = static_cast<std::int16_t>(c.penX);
    fresh.st.PenY = 60;
    DrawGlyph(fresh.pc, fresh.st, 'W');
    DrawGlyph(fresh.pc, fresh.st, 0xE1);
    Page expected = fresh.articlePicture();
    drawGlyphInto(expected, 'W', c.penX, 60, true);
    drawGlyphInto(expected, 0xE1, c.second.x, c.second.y, true);
    EXPECT_TRUE(samePage(fresh.page(1), expected));
    EXPECT_TRUE(samePage(fresh.page(0), fresh.articlePicture()));
    const Pen after = advanceDrawPen(
        {static_cast<std::int16_t>(c.second.x), static_cast<std::int16_t>(c.second.y)});
    EXPECT_EQ(fresh.st.PenX, after.x);
    EXPECT_EQ(fresh.st.PenY, after.y);
  }
}

// Codes outside the font: DrawGlyph still clears their 4 by 7 cell at (100, 100) on the drawing
// page, while DrawGlyphOnMenuPages draws nothing; both advance the pen by 5.
TEST_F(GlyphTest, UncapturedCodesDrawBlankOrNothingAndStillAdvance) {
  for (std::uint8_t code : {std::uint8_t{0x01}, std::uint8_t{0xFF}, std::uint8_t{0xB0}}) {
    SCOPED_TRACE(::testing::Message() << "code " << int(code));
    ASSERT_FALSE(isFontCode(code));
    SetDrawPage(m.st, 0);
    penAt(100, 100);
    DrawGlyph(m.pc, m.st, code);
    EXPECT_EQ(m.st.PenX, 105);
    Page opaque = m.articlePicture();
    clearInto(opaque, 100, 103, 100, 106);
    EXPECT_TRUE(samePage(m.page(0), opaque));

    m.st.CurrentPage = 2;
    SetDrawPage(m.st, 1);
    penAt(100, 100);
    DrawGlyphOnMenuPages(m.pc, m.st, code);
    EXPECT_EQ(m.st.PenX, 105);
    EXPECT_EQ(m.drawPage(), 1) << "nothing drawn, the drawing page stays";
    EXPECT_EQ(m.st.CurrentPage, 2);
    EXPECT_TRUE(samePage(m.page(2), m.menuPicture()));
    EXPECT_TRUE(samePage(m.page(3), m.menuPicture()));
    EXPECT_TRUE(samePage(m.page(1), m.articlePicture()));
  }
}

// From x 296 'g' lands at 296, the carriage return is drawn as a glyph after the wrap at (10, 168)
// and 0x84 at 15, leaving the pen at (20, 168); only set pixels go on, on pages 2 and 3, and
// drawing ends on page 3.
TEST_F(GlyphTest, MenuPagesGetOnlyTheNonZeroPixelsOnBothPages) {
  m.st.CurrentPage = 2;
  SetDrawPage(m.st, 0);
  penAt(296, 160);
  for (std::uint8_t code : {std::uint8_t{'g'}, std::uint8_t{'\r'}, std::uint8_t{0x84}}) {
    DrawGlyphOnMenuPages(m.pc, m.st, code);
  }
  Page expected = m.menuPicture();
  drawGlyphInto(expected, 'g', 296, 160, false);
  drawGlyphInto(expected, '\r', 10, 168, false);
  drawGlyphInto(expected, 0x84, 15, 168, false);
  EXPECT_TRUE(samePage(m.page(2), expected));
  EXPECT_TRUE(samePage(m.page(3), expected));
  EXPECT_TRUE(samePage(m.page(0), m.articlePicture()));
  EXPECT_TRUE(samePage(m.page(1), m.articlePicture()));
  EXPECT_EQ(m.drawPage(), 3);
  EXPECT_EQ(m.st.CurrentPage, 2);
  EXPECT_EQ(m.st.PenX, 20);
  EXPECT_EQ(m.st.PenY, 168);
}

}  // namespace
}  // namespace mag::testing
