#include "format/cp437.h"

#include <gtest/gtest.h>

#include "format/font_sheet.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace mag {
namespace {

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
  EXPECT_FALSE(unicodeToCp437(U'€'));
}

// Every character the font can draw survives the whole path an author's text takes:
// UTF-8, code page 437, the stored byte with its offset, and back.
TEST(Cp437, FontCharactersRoundTripThroughUtf8AndTheStoredOffset) {
  ASSERT_EQ(fontCodes().size(), kFontCodeCount);
  for (std::uint8_t code : fontCodes()) {
    const std::string utf8 = encodeUtf8(cp437ToUnicode(code));
    const auto decoded = decodeUtf8(utf8, "t");
    ASSERT_EQ(decoded.size(), 1u);
    const auto back = unicodeToCp437(decoded[0].cp);
    ASSERT_TRUE(back);
    const std::uint8_t stored = encodeTextByte(*back);
    EXPECT_EQ(stored, static_cast<std::uint8_t>(code + 0x5A));
    EXPECT_EQ(decodeTextByte(stored), code);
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

}  // namespace
}  // namespace mag
