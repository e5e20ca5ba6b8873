// Item descriptions as the reader shows them: one table of records, each read from a file whose
// records lie after a gap and in the reverse order of the items, laid out with the one word
// wrap the toolkit also checks, and drawn on both menu pages over a cleared panel.
#include "text/description.h"

#include <algorithm>
#include <string>

#include "format/text_byte_offset.h"
#include "reader_machine.h"

namespace mag::testing {
namespace {

// Glyphs first .. first + count - 1 of the laid-out text, side by side from (x, y).
struct GlyphRun {
  std::size_t first, count;
  int x, y;
};

struct LayoutCase {
  const char* name;
  int item;
  std::string record;  // code page 437, as stored before the offset
  std::vector<GlyphRun> runs;
  bool overlaps = false;  // lines 6 pixels apart share a row where both have ink
};

// sprkg.pac: the index, 300 bytes of junk, then the records of items 23 down to 0, three junk
// bytes before each: the case's record for its item, "x" for the others.
std::vector<std::uint8_t> descriptionFile(int item, const std::string& record) {
  std::vector<std::uint8_t> bytes(48, 0);
  bytes.insert(bytes.end(), 300, 0xEE);
  for (int i = 23; i >= 0; --i) {
    bytes.insert(bytes.end(), 3, 0xEE);
    const std::string text = i == item ? record : "x";
    const std::size_t position = bytes.size();
    bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(position >> 8);
    bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(position & 0xFF);
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    for (char c : text) bytes.push_back(encodeTextByte(static_cast<std::uint8_t>(c)));
  }
  return bytes;
}

std::string letters(std::size_t n, char from = 'a') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(from + static_cast<char>(i % 26));
  return s;
}

std::string tenWordsOfNine() {
  std::string s;
  for (int w = 0; w < 10; ++w) s += letters(9, static_cast<char>('a' + w)) + ' ';
  return s;
}

std::string record255() {
  std::string s;
  for (int w = 0; w < 50; ++w) s += "abcd ";
  return s + "efghi";
}

// The menu picture with the panel cleared and the runs' glyphs drawn in the given order.
Page panelModel(const Page& menu, const std::string& text, const std::vector<GlyphRun>& runs,
                bool reversed) {
  Page page = menu;
  clearInto(page, 10, 310, 152, 191);
  std::vector<GlyphRun> order = runs;
  if (reversed) std::reverse(order.begin(), order.end());
  for (const GlyphRun& run : order) {
    for (std::size_t i = 0; i < run.count; ++i) {
      drawGlyphInto(page, static_cast<std::uint8_t>(text[run.first + i]),
                    run.x + 5 * static_cast<int>(i), run.y, false);
    }
  }
  return page;
}

class DescriptionLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DescriptionLayoutTest, DrawnOnBothMenuPages) {
  const LayoutCase& c = GetParam();
  ReaderMachine m;
  m.prepareScreens();
  m.dir.write("sprkg.pac", descriptionFile(c.item, c.record));
  // Old pixels in and around the panel of page 3 only: the panel is cleared on each page.
  SetDrawPage(m.st, 3);
  const Point inside[] = {{10, 152}, {310, 191}, {150, 170}};
  const Point outside[] = {{9, 152}, {311, 191}, {10, 151}, {10, 192}};
  for (Point p : inside)
    PutPixel(m.pc, m.st, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 250);
  for (Point p : outside)
    PutPixel(m.pc, m.st, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 250);
  m.st.ItemIndex = static_cast<std::int16_t>(c.item);
  SetDrawPage(m.st, 0);

  ShowItemDescription(m.pc, m.st);

  const std::string text = c.record.size() < 255 ? c.record + ' ' : c.record;
  std::size_t drawn = 0;
  for (const GlyphRun& run : c.runs) drawn += run.count;
  ASSERT_EQ(drawn,
            text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
      << "the runs name every glyph drawn";
  const Page expected = panelModel(m.menuPicture(), text, c.runs, false);
  EXPECT_TRUE(samePage(m.page(2), expected));
  Page expected3 = expected;
  for (Point p : outside) setPixel(expected3, p.x, p.y, 250);
  EXPECT_TRUE(samePage(m.page(3), expected3));
  if (c.overlaps) {
    // Drawn upper line last, the shared row would look otherwise: the lower line's ink wins.
    EXPECT_FALSE(samePage(m.page(2), panelModel(m.menuPicture(), text, c.runs, true)));
  }
  EXPECT_TRUE(samePage(m.page(0), m.articlePicture()));
  EXPECT_TRUE(samePage(m.page(1), m.articlePicture()));
  EXPECT_EQ(m.st.CurrentPage, 2);
  EXPECT_EQ(m.drawPage(), 3);
  EXPECT_EQ(m.st.LineText, text);
  EXPECT_FALSE(m.st.DescriptionFile.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Records, DescriptionLayoutTest,
    ::testing::Values(
        LayoutCase{"EmptyRecordDrawsTheAppendedSpace", 0, "", {{0, 1, 10, 152}}},
        LayoutCase{"TrailingSpaceMakesASpaceWord", 4, "ab ", {{0, 4, 10, 152}}},
        LayoutCase{"TwoSpaces", 23, "a  b", {{0, 5, 10, 152}}},
        LayoutCase{"LineFeedLast", 0, "ab\n", {{0, 2, 10, 152}, {3, 1, 10, 160}}},
        LayoutCase{"LineFeedFirst", 0, "\nab", {{1, 3, 10, 160}}},
        LayoutCase{"CarriageReturnLineFeed", 19, "ab\r\ncd", {{0, 3, 10, 152}, {4, 3, 10, 160}}},
        // Words start at x 10, 60, 110, 160, 210 and 260; the sixth word's ninth glyph lands
        // at 300, its space wraps to x 10 eight pixels lower, and the seventh word starts at 15.
        LayoutCase{"TenWordsOfNine", 0, tenWordsOfNine(), {{0, 59, 10, 152}, {59, 42, 10, 160}}},
        LayoutCase{"TenCharacterWordFrom270",
                   0,
                   letters(51) + ' ' + letters(9, 'A'),
                   {{0, 52, 10, 152}, {52, 10, 10, 158}},
                   true},
        LayoutCase{"WordOf72FitsThenWrapsAfter59Glyphs",
                   0,
                   letters(71),
                   {{0, 59, 10, 152}, {59, 13, 10, 160}}},
        LayoutCase{
            "WordOver72FirstStartsAt158", 0, letters(72), {{0, 59, 10, 158}, {59, 14, 10, 166}}},
        // 255 characters leave no room for the space: the last word ends with the text.
        LayoutCase{"Record255EndsAtItsLastCharacter",
                   0,
                   record255(),
                   {{0, 55, 10, 152},
                    {55, 55, 10, 158},
                    {110, 55, 10, 164},
                    {165, 55, 10, 170},
                    {220, 35, 10, 176}},
                   true}),
    CaseName());

}  // namespace
}  // namespace mag::testing
