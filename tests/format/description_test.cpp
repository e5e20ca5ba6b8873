/*
 * Checks the description file. It must round-trip, and its index holds big-endian two-byte record
 * positions followed by records of a length byte and offset-stored characters. Broken files must
 * be refused. The walk from an item to its record must name the fault where it stops, with the
 * position and length read so far. The reader's wrap layout and its check for ink below the panel
 * are traced with exact coordinates.
 */
#include "format/description.h"

#include <gtest/gtest.h>

#include "format/issue_files.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace mag {
namespace {

// Copies the string's bytes unchanged, so escapes such as \x84 stay single code page 437 bytes.
std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Fills each article item with `length` copies of one letter chosen by the item number, so records
// differ and total size grows with length.
DescriptionFile articleDescriptions(std::size_t length) {
  DescriptionFile file;
  for (int item : kArticleItems) {
    file.texts[static_cast<std::size_t>(item)] =
        std::vector<std::uint8_t>(length, static_cast<std::uint8_t>('a' + item % 26));
  }
  return file;
}

TEST(DescriptionFile, WrittenThenReadBackEqual) {
  DescriptionFile mixed;
  mixed.texts[0] = bytesOf("Vorwort \x84\x94\x81\n zweite Zeile");
  mixed.texts[23] = bytesOf("x");
  // The cases are: empty, a mix using item 0 with a line feed and item 23, and all articles at 1
  // and at 254 characters (255 each is refused below).
  const std::vector<DescriptionFile> cases = {DescriptionFile{}, mixed, articleDescriptions(1),
                                              articleDescriptions(254)};
  for (const auto& file : cases) {
    const auto bytes = encodeDescriptions(file);
    EXPECT_EQ(decodeDescriptions(bytes, "sprkg.pac"), file);
  }
}

TEST(DescriptionFile, IndexIsBigEndianAndRecordsAreLengthThenStoredCharacters) {
  DescriptionFile file;
  file.texts[1] = bytesOf("AB");
  const auto bytes = encodeDescriptions(file);
  // Item 1's entry is bytes 2 and 3, high byte first.
  const std::size_t position = std::size_t{bytes[2]} << 8 | bytes[3];
  ASSERT_LT(position + 2, bytes.size());
  // Records follow the index of 24 two-byte entries, 48 bytes; item 23's entry ends at 2 * 23 + 2.
  EXPECT_GE(position, 48u);
  // The length byte comes first, then each character with TextByteOffset added.
  EXPECT_EQ(bytes[position], 2);
  EXPECT_EQ(bytes[position + 1], 'A' + TextByteOffset);
  EXPECT_EQ(bytes[position + 2], 'B' + TextByteOffset);
  // 254 characters for all 15 articles put later records past 255: the high byte is used.
  const auto big = encodeDescriptions(articleDescriptions(254));
  // Byte 2 * 23 = 46 is the high byte of item 23's entry, the last in the index.
  EXPECT_GT(big[2 * 23], 0);
}

TEST(DescriptionFile, BrokenFilesAreRefused) {
  auto bytes = encodeDescriptions(articleDescriptions(3));
  auto pastEnd = bytes;
  // Dropping the last byte cuts the final record short.
  pastEnd.resize(pastEnd.size() - 1);
  auto farAway = bytes;
  // 0x80 as the high byte of item 0's entry makes its position at least 0x8000, which the walk
  // treats as negative.
  farAway[0] = 0x80;
  // 47 zero bytes cannot hold the 48-byte index.
  const std::vector<std::vector<std::uint8_t>> cases = {std::vector<std::uint8_t>(47, 0), pastEnd,
                                                        farAway};
  for (const auto& c : cases) EXPECT_THROW(decodeDescriptions(c, "sprkg.pac"), SourceError);
  EXPECT_THROW(encodeDescriptions(articleDescriptions(255)), std::length_error);
}

// The walk from an item to its record, as the reader and every magkit command take it.
struct RecordCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  int item;
  RecordFault fault;
  std::size_t position, length;  // as the walk reads them
};

// An index whose entry for `item` is `position`, and `size` bytes in all (at least the entry).
std::vector<std::uint8_t> pointingAt(int item, std::size_t position, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  // Only the entry for `item` is written; every other entry stays zero.
  bytes[descriptionIndexAt(item)] = static_cast<std::uint8_t>(position >> 8);
  bytes[descriptionIndexAt(item) + 1] = static_cast<std::uint8_t>(position & 0xFF);
  return bytes;
}

// Sets a record's length byte; `bytes` must already reach past `at`.
std::vector<std::uint8_t> withRecord(std::vector<std::uint8_t> bytes, std::size_t at,
                                     std::uint8_t length) {
  bytes[at] = length;
  return bytes;
}

TEST(DescriptionRecord, TheWalkNamesWhereItStops) {
  // The last record the reader can reach: at 32767, 255 characters, ending at byte 33022.
  const auto farthest = withRecord(pointingAt(0, 32767, kDescriptionReadableBytes), 32767, 255);
  // Trace for "one character short": the entry points at 50 and the length byte is 3, so the
  // characters need bytes 51..53. A 53-byte file ends at 52, giving RunsPastEnd, while 54 bytes
  // just fit.
  const std::vector<RecordCase> cases = {
      {"empty file", {}, 0, RecordFault::IndexPastEnd, 0, 0},
      {"half an index entry", {0, 0, 0}, 1, RecordFault::IndexPastEnd, 0, 0},
      {"entry of the last item", withRecord(pointingAt(23, 48, 49), 48, 0), 23, RecordFault::None,
       48, 0},
      {"8000h is negative", pointingAt(2, 0x8000, 60), 2, RecordFault::PositionTooLarge, 0x8000, 0},
      {"FFFFh is negative", pointingAt(2, 0xFFFF, 60), 2, RecordFault::PositionTooLarge, 0xFFFF, 0},
      {"record at the end", pointingAt(0, 60, 60), 0, RecordFault::RecordPastEnd, 60, 0},
      {"one character short", withRecord(pointingAt(0, 50, 53), 50, 3), 0, RecordFault::RunsPastEnd,
       50, 3},
      {"just fits", withRecord(pointingAt(0, 50, 54), 50, 3), 0, RecordFault::None, 50, 3},
      {"the farthest record", farthest, 0, RecordFault::None, 32767, 255},
      {"the farthest record cut by one",
       std::vector<std::uint8_t>(farthest.begin(), farthest.end() - 1), 0, RecordFault::RunsPastEnd,
       32767, 255},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DescriptionRecord record = recordOf(c.bytes, c.item);
    EXPECT_EQ(record.fault, c.fault);
    EXPECT_EQ(record.position, c.position);
    EXPECT_EQ(record.length, c.length);
    // Any fault leaves stored empty, even when a length was read.
    EXPECT_EQ(record.stored.size(), c.fault == RecordFault::None ? c.length : 0);
    if (c.fault == RecordFault::None) {
      // stored points into the caller's bytes just past the length byte, so it lives only as long
      // as those bytes.
      EXPECT_EQ(record.stored.data(), &c.bytes[c.position + 1]);
    }
  }
  // The readable limit is exactly the farthest record's end: 32767 + 1 length byte + 255
  // characters = 33023.
  EXPECT_EQ(farthest.size(), 33023u);
}

// Each word is `letters` 'w's and one space, so it takes letters + 1 bytes.
std::vector<std::uint8_t> words(int count, int letters) {
  std::vector<std::uint8_t> text;
  for (int w = 0; w < count; ++w) {
    text.insert(text.end(), static_cast<std::size_t>(letters), 'w');
    text.push_back(' ');
  }
  return text;
}

// Places of chosen glyphs after the reader's layout, from its own rules.
TEST(DescriptionLayout, FollowsTheReadersWrapRules) {
  struct Expect {
    std::size_t index;
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> text;
    int penX;
    std::vector<Expect> glyphs;
  };
  // 73 letters, one past the 72 the case names, then a space to end the word.
  auto longWord = std::vector<std::uint8_t>(73, 'l');
  longWord.push_back(' ');
  // Trace of the first case: each glyph advances 5, so from pen 10 byte i sits at x 10 + 5i. Index
  // 58 reaches x 300, and the space at 59 wraps to x 10, y 160. The second case: from pen 270 nine
  // letters would pass 300, so the word starts at 152 + 6.
  const std::vector<Case> cases = {
      {"ten words of nine: word 6 runs to x 300, its space wraps 8 lower",
       words(10, 9),
       10,
       {{0, 10, 152},
        {10, 60, 152},
        {40, 210, 152},
        {50, 260, 152},
        {58, 300, 152},
        {59, 10, 160},
        {60, 15, 160}}},
      {"a word whose estimate passes x 300 starts 6 lower", words(1, 9), 270, {{0, 10, 158}}},
      {"a word of more than 72 characters always takes the estimate wrap",
       longWord,
       10,
       {{0, 10, 158}, {58, 300, 158}, {59, 10, 166}}},
      {"a line feed goes 8 lower and is not drawn",
       bytesOf("ab\ncd "),
       10,
       {{1, 15, 152}, {3, 10, 160}}},
      {"carriage return is drawn inside its word",
       bytesOf("a\r\nb "),
       10,
       {{1, 15, 152}, {3, 10, 160}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument is the first line's y; each placed glyph keeps the index of its byte.
    const auto placed = layoutWrappedText(c.text, c.penX, 152);
    for (const auto& e : c.glyphs) {
      const auto found = std::find_if(placed.begin(), placed.end(),
                                      [&](const auto& g) { return g.index == e.index; });
      ASSERT_NE(found, placed.end()) << "glyph " << e.index;
      EXPECT_EQ(found->x, e.x) << "glyph " << e.index;
      EXPECT_EQ(found->y, e.y) << "glyph " << e.index;
    }
  }
}

TEST(DescriptionLayout, AppendsOneSpaceAndStartsAtThePanelsCorner) {
  const auto placed = layoutDescription(bytesOf("ab\n"));
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0], (PlacedGlyph{'a', 10, 152, 0}));
  EXPECT_EQ(placed[2], (PlacedGlyph{' ', 10, 160, 3}));
  EXPECT_EQ(layoutDescription({}).size(), 1u);
}

TEST(DescriptionLayout, InkBelowThePanelIsFoundButBlankGlyphsDoNotCount) {
  Font font;
  font.glyphs['w'].fill(1);     // ink down to row 6
  font.glyphs['d'][4 * 2] = 1;  // ink only down to row 2
  // Line feeds put lines at y 152, 160, ..., 184: five stay inside (184 + 6 = 190).
  const auto five = bytesOf("w\nw\nw\nw\nw");
  EXPECT_FALSE(firstGlyphBelowPanel(layoutDescription(five), font));
  // The sixth line is at y 192, and index 10 is its first w; the first offending glyph is
  // returned, not the one at 11.
  const auto below = firstGlyphBelowPanel(layoutDescription(bytesOf("w\nw\nw\nw\nw\nww")), font);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->y, 192);
  EXPECT_EQ(below->index, 10u);
  // Glyphs without ink on a sixth line cannot leave the panel: the appended space, or spaces.
  EXPECT_FALSE(firstGlyphBelowPanel(layoutDescription(bytesOf("w\nw\nw\nw\nw\n   ")), font));
  // A glyph whose lowest ink is row 2 may start at y 189, not at 190.
  const std::vector<PlacedGlyph> low = {{'d', 10, 189, 0}};
  EXPECT_FALSE(firstGlyphBelowPanel(low, font));
  const std::vector<PlacedGlyph> lower = {{'d', 10, 190, 0}};
  // Only inked rows count: at y 189 the lowest ink is row 191, still inside, while at 190 it
  // reaches 192.
  EXPECT_TRUE(firstGlyphBelowPanel(lower, font));
}

}  // namespace
}  // namespace mag
