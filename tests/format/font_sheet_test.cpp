#include "format/font_sheet.h"

#include <gtest/gtest.h>

#include <functional>

#include "format/source_error.h"

namespace mag {
namespace {

// A font whose every glyph differs from every other, so a glyph in the wrong slot shows.
Font distinctFont() {
  Font font;
  for (std::uint8_t code : fontCodes()) {
    for (std::size_t i = 0; i < font.glyphs[code].size(); ++i) {
      font.glyphs[code][i] = static_cast<std::uint8_t>(((code >> (i % 8)) & 1) ? 1 + i % 3 : 0);
    }
    font.glyphs[code][27] = static_cast<std::uint8_t>(code % 10);
  }
  return font;
}

PointerImage arrow() {
  PointerImage p{};
  for (int r = 0; r < kPointerHeight; ++r) {
    for (int c = 0; c <= r && c < kPointerWidth; ++c)
      p[static_cast<std::size_t>(r * 10 + c)] = c == 0 || c == r ? 2 : 1;
  }
  return p;
}

TEST(FontSheet, SlotTablesHold103DistinctCodes) {
  EXPECT_EQ(fontCodes().size(), 103u);
  EXPECT_TRUE(isFontCode('\n'));
  EXPECT_TRUE(isFontCode(0xE1));
  EXPECT_FALSE(isFontCode('&'));
  EXPECT_FALSE(isFontCode(0x82));  // é
}

TEST(FontSheet, DrawnSheetIsCapturedBackAsTheSameFontAndPointer) {
  const Font font = distinctFont();
  PictureFile sheet;
  drawFontSheet(sheet.pixels, font, arrow());
  EXPECT_EQ(captureFont(sheet.pixels), font);
  EXPECT_EQ(capturePointer(sheet.pixels), arrow());
  // Slot s of row 2 lies at x 5s: 'c' is slot 2, so its top-left pixel is at (10, 10).
  EXPECT_EQ(sheet.at(10, 10), font.glyphs['c'][0]);
  // The pointer's bottom-right pixel is at (9, 30).
  EXPECT_EQ(sheet.at(9, 30), arrow()[109]);
}

TEST(FontSheet, GreaterThanIsTakenFromRowTwo) {
  const Font font = distinctFont();
  PictureFile sheet;
  drawFontSheet(sheet.pixels, font, arrow());
  for (int r = 0; r < 7; ++r) sheet.set(5 * 61, r, 9);  // spoil row 1, slot 61
  EXPECT_EQ(captureFont(sheet.pixels).glyphs['>'], font.glyphs['>']);
  for (int r = 0; r < 7; ++r) sheet.set(5 * 29, 10 + r, 9);  // row 2, slot 29 does count
  EXPECT_NE(captureFont(sheet.pixels).glyphs['>'], font.glyphs['>']);
}

TEST(GlyphFile, WrittenThenReadBackEqual) {
  const Font font = distinctFont();
  int highest = -1;
  EXPECT_EQ(parseGlyphFile(writeGlyphFile(font), "g.txt", &highest), font);
  EXPECT_EQ(highest, 9);
}

TEST(PointerFile, WrittenThenReadBackEqual) {
  int highest = -1;
  EXPECT_EQ(parsePointerFile(writePointerFile(arrow()), "p.txt", &highest), arrow());
  EXPECT_EQ(highest, 2);
}

// Any register 0..255 can sit in a font sheet: digits for 1..9, brackets above.
struct RegisterCase {
  std::uint8_t reg;
  const char* written;  // how a row of the register and three blanks is written
};

TEST(GlyphFile, EveryRegisterIsWrittenAndReadBack) {
  const std::vector<RegisterCase> cases = {
      {0, "...."}, {9, "9..."}, {10, "[10]..."}, {127, "[127]..."}, {255, "[255]..."}};
  for (const RegisterCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reg));
    Font font = distinctFont();
    font.glyphs['A'] = {};
    font.glyphs['A'][0] = c.reg;
    font.glyphs['A'][27] = c.reg;  // the last pixel too: a bracket can end a row
    PointerImage pointer = arrow();
    pointer[0] = c.reg;
    pointer[109] = c.reg;

    const std::string glyphs = writeGlyphFile(font);
    EXPECT_NE(glyphs.find("\nglyph A\n" + std::string(c.written) + "\n"), std::string::npos);
    int highest = -1;
    EXPECT_EQ(parseGlyphFile(glyphs, "g.txt", &highest), font);
    EXPECT_EQ(highest, std::max(9, int{c.reg}));

    const std::string written = writePointerFile(pointer);
    const auto rows = written.substr(written.find('\n'));  // after the comment line
    EXPECT_EQ(rows.find('[') != std::string::npos, c.reg > 9) << written;
    EXPECT_EQ(parsePointerFile(written, "p.txt", &highest), pointer);
    EXPECT_EQ(highest, std::max(2, int{c.reg}));
  }
}

TEST(GlyphFile, ABracketHoldsAnyRegisterAsOnePixel) {
  std::string pointer = "[0]1[002][255]......\n";
  for (int r = 1; r < 11; ++r) pointer += "..........\n";
  const PointerImage p = parsePointerFile(pointer, "p.txt");
  EXPECT_EQ((std::array{p[0], p[1], p[2], p[3], p[4]}),
            (std::array<std::uint8_t, 5>{0, 1, 2, 255, 0}));
}

struct BadSource {
  const char* name;
  std::string text;
  int line, column;
};

void expectError(const BadSource& c, const std::function<void(const std::string&)>& parse) {
  SCOPED_TRACE(c.name);
  try {
    parse(c.text);
    ADD_FAILURE() << "accepted";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.file(), "in.txt");
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_EQ(e.column(), c.column) << e.what();
  }
}

TEST(GlyphFile, MistakesAreReportedWhereTheyAre) {
  const std::string good = writeGlyphFile(distinctFont());
  // The file starts with a comment, a blank line, then "glyph 0" and its rows from line 4.
  const std::vector<BadSource> cases = {
      {"not a header", "# c\nglph A\n", 2, 1},
      {"unknown character", "\nglyph &\n", 2, 7},
      {"bad pixel", "glyph A\n....\n..x.\n", 3, 3},
      {"register past 255", "glyph A\n....\n.[300]..\n", 3, 2},
      {"unclosed bracket in a glyph", "glyph A\n[1\n", 2, 1},
      {"short row", "glyph A\n...\n", 2, 4},
      {"long row", "glyph A\n.....\n", 2, 5},
      {"cut off", "glyph A\n....\n", 3, 1},
      {"twice", "glyph A\n....\n....\n....\n....\n....\n....\n....\nglyph A\n", 9, 7},
      {"missing glyphs", "glyph A\n....\n....\n....\n....\n....\n....\n....\n", 0, 0},
      {"bad code point", "glyph U+ZZ\n", 1, 9},
      // Code points are read strictly: 4 to 6 hex digits of Unicode's range, nothing else.
      {"code point past Unicode", "glyph U+FFFFFFFF\n", 1, 9},
      {"negative code point", "glyph U+-1\n", 1, 9},
      {"space in a code point", "glyph U+ 41\n", 1, 9},
      {"surrogate", "glyph U+D800\n", 1, 9},
      // A bad byte in a header is reported where it stands in the file.
      {"bad byte in a late header", "# c\n\n\n\nglyph \xFF\n", 5, 7},
  };
  for (const auto& c : cases)
    expectError(c, [](const std::string& t) { parseGlyphFile(t, "in.txt"); });
  EXPECT_NO_THROW(parseGlyphFile(good, "in.txt"));
  EXPECT_NO_THROW(parseGlyphFile("\xEF\xBB\xBF" + good, "in.txt"))
      << "a byte-order mark is no header";
}

TEST(PointerFile, MistakesAreReportedWhereTheyAre) {
  std::string full;
  std::string blank;
  for (int r = 0; r < 11; ++r) {
    full += "1.........\n";
    blank += "..........\n";
  }
  const std::vector<BadSource> cases = {
      {"too few rows", "# p\n1.........\n", 3, 1},
      {"too many rows", full + "..........\n", 12, 1},
      {"bad pixel", "1...+.....\n", 1, 5},
      // Brackets: the place is the '[' of the register at fault.
      {"unclosed bracket", "1...[12...\n", 1, 5},
      {"empty bracket", "1.[].......\n", 1, 3},
      {"letter in a bracket", "1..[1a]......\n", 1, 4},
      {"negative register", "1[-1]........\n", 1, 2},
      {"four digits", "1[0255]........\n", 1, 2},
      {"register past 255", "1........[256]\n", 1, 10},
      {"brackets make the row too long", "[10][10][10][10][10][10][10][10][10][10][10]\n", 1, 41},
      {"brackets leave the row short", "[10][10][10][10][10][10][10][10][10]\n", 1, 37},
      {"bracket on a later row", "1.........\n1.........\n..[x]\n", 3, 3},
      {"blank pointer", blank, 0, 0},
  };
  for (const auto& c : cases)
    expectError(c, [](const std::string& t) { parsePointerFile(t, "in.txt"); });
}

}  // namespace
}  // namespace mag
