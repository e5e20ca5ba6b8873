/*
 * Checks the code page 437 conversions used for an author's text. Every byte must map to its own
 * code point and back, and the German letters must land on codes the font draws. Each font
 * character must survive UTF-8, the stored-byte offset and the way back. Strict UTF-8 decoding
 * must report malformed input by line and column. Typed characters must map into code page 437 or
 * be refused, and screen bytes must convert to UTF-8.
 */
#include "format/cp437.h"

#include <gtest/gtest.h>

#include "format/cp437_table.h"
#include "format/font_sheet.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace mag {
namespace {

// A set rejects a repeated code point, so all 256 codes passing proves the table is one-to-one;
// the reverse lookup must then return the loop's own code.
TEST(Cp437, EveryCodeMapsToADistinctCodePointAndBack) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " shares its code point";
    EXPECT_EQ(unicodeToCp437(cp), code) << "code " << code;
  }
}

TEST(Cp437, GermanLettersSitWhereTheFontExpectsThem) {
  const std::vector<std::pair<char32_t, std::uint8_t>> cases = {
      {U'ä', 0x84}, {U'ö', 0x94}, {U'ü', 0x81}, {U'Ä', 0x8E},
      {U'Ö', 0x99}, {U'Ü', 0x9A}, {U'ß', 0xE1}};
  for (const auto& [cp, code] : cases) {
    EXPECT_EQ(unicodeToCp437(cp), code);
    EXPECT_TRUE(isFontCode(code));
  }
  // The euro sign has no code page 437 byte, so the reverse lookup yields an empty result.
  EXPECT_FALSE(unicodeToCp437(U'€'));
}

// Every character the font can draw survives the whole path an author's text takes:
// UTF-8, code page 437, the stored byte with its offset, and back.
TEST(Cp437, FontCharactersRoundTripThroughUtf8AndTheStoredOffset) {
  // The loop walks only what fontCodes lists, so its count is pinned first; otherwise a shorter
  // list would pass silently.
  ASSERT_EQ(fontCodes().size(), kFontCodeCount);
  for (std::uint8_t code : fontCodes()) {
    const std::string utf8 = encodeUtf8(cp437ToUnicode(code));
    // The name "t" only labels errors; one character in must decode to exactly one entry.
    const auto decoded = decodeUtf8(utf8, "t");
    ASSERT_EQ(decoded.size(), 1u);
    const auto back = unicodeToCp437(decoded[0].cp);
    ASSERT_TRUE(back);
    const std::uint8_t stored = encodeTextByte(*back);
    // The stored byte is the code plus 0x5A, wrapped to a byte: code 0xE1 gives 0xE1 + 0x5A =
    // 0x13B, stored as 0x3B.
    EXPECT_EQ(stored, static_cast<std::uint8_t>(code + 0x5A));
    EXPECT_EQ(decodeTextByte(stored), code);
    // Wrapping the byte in a one-element array checks the sequence form of cp437ToUtf8 against the
    // original UTF-8.
    const std::uint8_t one[] = {decodeTextByte(stored)};
    EXPECT_EQ(cp437ToUtf8(one), utf8);
  }
}

TEST(Utf8, DecodesWithLinesAndColumnsInCharacters) {
  const auto chars = decodeUtf8("\xEF\xBB\xBFä\nxß€", "t");
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[0].cp, U'ä');
  EXPECT_EQ(chars[2].cp, U'x');
  EXPECT_EQ(chars[2].line, 2);
  EXPECT_EQ(chars[4].cp, U'€');
  EXPECT_EQ(chars[4].column, 3);
}

TEST(Utf8, MalformedInputIsReportedWhereItIs) {
  struct Case {
    std::string bytes;
    int line, column;
  };
  const std::vector<Case> cases = {
      {"ab\xFF", 1, 3},        // stray byte
      {"a\n\xC3", 2, 1},       // cut off at the end
      {"\xC3(", 1, 1},         // broken continuation
      {"x\xC0\xAF", 1, 2},     // overlong slash
      {"\xED\xA0\x80", 1, 1},  // surrogate
  };
  for (const auto& c : cases) {
    // Reaching ADD_FAILURE means the input was accepted; catching SourceError lets every case run.
    try {
      decodeUtf8(c.bytes, "in.txt");
      ADD_FAILURE() << "accepted " << c.bytes;
    } catch (const SourceError& e) {
      EXPECT_EQ(e.file(), "in.txt");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
    }
  }
}

TEST(Cp437, TypedCharactersBecomeCodePage437) {
  // A code of -1 means typedToCp437 must return no value, including the line feed and DEL. é is
  // accepted at 0x82 though the font has no glyph for it.
  const std::pair<char32_t, int> cases[] = {
      {U'a', 0x61}, {U'A', 0x41}, {U' ', 0x20}, {U'~', 0x7E},  {U'ä', 0x84}, {U'Ä', 0x8E},
      {U'ö', 0x94}, {U'Ö', 0x99}, {U'ü', 0x81}, {U'Ü', 0x9A},  {U'ß', 0xE1}, {U'é', 0x82},
      {U'§', -1},   {U'€', -1},   {U'\n', -1},  {U'\x7F', -1}, {U'☺', -1},
  };
  for (const auto& [c, code] : cases) {
    const auto got = typedToCp437(c);
    if (code < 0) {
      EXPECT_FALSE(got.has_value()) << static_cast<unsigned>(c);
    } else {
      ASSERT_TRUE(got.has_value()) << static_cast<unsigned>(c);
      EXPECT_EQ(*got, code) << static_cast<unsigned>(c);
    }
  }
}

// Only 0x80..0xFF are walked, read straight from cp437::kToUnicode; the lower half need not
// round-trip, since controls such as the line feed are refused.
TEST(Cp437, EveryUpperCodeRoundTrips) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    const auto back = typedToCp437(cp437::kToUnicode[static_cast<std::size_t>(code)]);
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
}

TEST(Cp437, TypedTextIsDecodedLeniently) {
  // Well-formed two- and three-byte sequences decode as the strict decoder would.
  EXPECT_EQ(decodeUtf8Leniently("a\xC3\xA4\xC3\x9F"), U"aäß");
  EXPECT_EQ(decodeUtf8Leniently("\xE2\x94\x80"), U"─");
  // A cut-off sequence and a stray continuation byte are replaced, not read past.
  EXPECT_EQ(decodeUtf8Leniently("x\xC3"), U"x\uFFFD");
  // A leading continuation byte becomes one replacement character, and the y after it is still
  // read.
  EXPECT_EQ(decodeUtf8Leniently("\x80y"), U"\uFFFDy");
}

TEST(Cp437, ScreenTextAsUtf8) {
  EXPECT_EQ(cp437ToUtf8("Module Not Found", Cp437As::Screen), "Module Not Found");
  // Screen mode maps each byte through the table, so 0x84, 0x94, 0x81 and 0xE1 give the same
  // letters the German test expects.
  EXPECT_EQ(cp437ToUtf8("\x84\x94\x81\xE1 \xC9\xCD\xBB", Cp437As::Screen), "äöüß ╔═╗");
  // The explicit length keeps the zero byte inside the view, and Screen mode turns it into a
  // space.
  EXPECT_EQ(cp437ToUtf8(std::string_view("a\0b", 3), Cp437As::Screen), "a b");
}

}  // namespace
}  // namespace mag
