/*
 * Round-trips article files and checks the wrapping and font checks that produce them.
 * encodeArticle stores each line in 47 bytes, each character shifted by TextByteOffset, and
 * decodeArticle turns the bytes back into lines, refusing empty or partial files with SourceError.
 * readFontText turns UTF-8 text into font characters, and wrapArticle lays them out as at most 681
 * lines of 47. Both report the file, line and column of text they reject.
 */
#include "format/article.h"

#include <gtest/gtest.h>

#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace mag {
namespace {

ArticleLine line(std::string_view s) { return ArticleLine(s.begin(), s.end()); }

// Encoding pads every line to kArticleLineLength, so decoding returns full-length lines; expected
// values are padded the same way to compare equal.
ArticleLine padded(std::string_view s) {
  ArticleLine l = line(s);
  l.resize(kArticleLineLength, ' ');
  return l;
}

TEST(ArticleFile, WrittenThenReadBackEqual) {
  const std::vector<std::vector<ArticleLine>> cases = {
      {padded("x")},
      {padded(""),
       padded("Gr\x81\xE1"
              "e"),
       padded(std::string(47, '-'))},
      std::vector<ArticleLine>(681, padded("Zeile")),
  };
  for (const auto& lines : cases) {
    const auto bytes = encodeArticle(lines);
    // For example, 681 lines encode to 681 × 47 = 32007 bytes.
    EXPECT_EQ(bytes.size(), lines.size() * 47);
    EXPECT_EQ(decodeArticle(bytes, "sprA.pac"), lines);
  }
}

TEST(ArticleFile, ShortLinesArePaddedWithStoredSpaces) {
  // The two characters and the padding spaces are all stored shifted by TextByteOffset; byte 46 is
  // the last padding byte.
  const auto bytes = encodeArticle({line("Ab")});
  ASSERT_EQ(bytes.size(), 47u);
  EXPECT_EQ(bytes[0], 'A' + TextByteOffset);
  EXPECT_EQ(bytes[1], 'b' + TextByteOffset);
  EXPECT_EQ(bytes[46], ' ' + TextByteOffset);
}

TEST(ArticleFile, PartialAndEmptyFilesAreRefused) {
  EXPECT_THROW(decodeArticle(std::vector<std::uint8_t>{}, "a"), SourceError);
  // 48 bytes is one whole line plus one byte, and that remainder alone is enough for the file to
  // be refused.
  EXPECT_THROW(decodeArticle(std::vector<std::uint8_t>(48, 0x7A), "a"), SourceError);
}

std::vector<TextChar> chars(std::string_view utf8) { return readFontText(utf8, "a.txt"); }

TEST(WrapArticle, LaysOutParagraphsLikeTheAuthorMeantThem) {
  const std::string word9 = "neunzehn.";  // 9 characters
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // In the wrap case, four 9-character words and three spaces make 39 characters; adding "
  // neunzehn." would make 49, over 47, so the fifth word starts the second line.
  const std::vector<Case> cases = {
      {"joins the lines of a paragraph", "eins\nzwei drei\n", {"eins zwei drei"}},
      {"keeps blank lines, drops trailing ones", "a\n\n\nb\n\n\n", {"a", "", "", "b"}},
      {"wraps on word boundaries at 47",
       word9 + " " + word9 + " " + word9 + " " + word9 + " " + word9 + " x",
       {word9 + " " + word9 + " " + word9 + " " + word9, word9 + " x"}},
      {"a word of exactly 47 fits", std::string(47, 'w') + " y", {std::string(47, 'w'), "y"}},
      {"47 characters with spaces fit on one line",
       std::string(23, 'a') + " " + std::string(23, 'b'),
       {std::string(23, 'a') + " " + std::string(23, 'b')}},
      {"collapses runs of spaces inside a paragraph", "a   b\n", {"a b"}},
      {"keeps a line that starts with a space",
       "Text\n  eingerückt  \nmehr\n",
       {"Text", "  eingerückt", "mehr"}},
      {"DOS line ends", "a\r\nb\r\n\r\nc", {"a b", "", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ArticleLine> expected;
    for (const auto& l : c.lines) {
      ArticleLine codes;
      // The expected lines are built from the codes readFontText gives for each line, so they
      // match the font's own character codes.
      for (const auto& ch : chars(l)) codes.push_back(ch.code);
      expected.push_back(codes);
    }
    EXPECT_EQ(wrapArticle(chars(c.text), "a.txt"), expected);
  }
}

TEST(WrapArticle, TextThatDoesNotFitIsReportedWhereItIs) {
  // Lines that start with a space are kept one for one.
  std::string longArticle;
  // Each " z" line starts with a space, so it is kept as its own line; 682 of them exceed the
  // 681-line limit.
  for (int i = 0; i < 682; ++i) longArticle += " z\n";
  struct Case {
    const char* name;
    std::string text;
    int line, column;
  };
  // Columns point at the offending text: the long word starts at column 5 after "ein ", the kept
  // line first overflows at column 48, and the 682nd line is reported at column 1.
  const std::vector<Case> cases = {
      {"word longer than a line", "kurz\nein " + std::string(48, 'x'), 2, 5},
      {"kept line longer than a line", "\n " + std::string(47, 'x'), 2, 48},
      {"empty article", "\n  \n", 2, 0},
      {"past 681 lines", longArticle, 682, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      wrapArticle(chars(c.text), "a.txt");
      ADD_FAILURE() << "accepted";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
    }
  }
  // Exactly 681 lines still fit.
  EXPECT_EQ(wrapArticle(chars(longArticle.substr(0, 681 * 3) + "\n\n\n"), "a.txt").size(), 681u);
}

TEST(FontText, CharactersTheFontLacksAreReportedWhereTheyAre) {
  // Columns count characters, not bytes: the euro sign is reported at column 9 although it takes
  // three UTF-8 bytes.
  const std::vector<std::tuple<std::string, int, int>> cases = {
      {"Caf\xC3\xA9", 1, 4},           // é
      {"a\nb & c", 2, 3},              // ampersand
      {"\t", 1, 1},                    // tab
      {"Preis: 5\xE2\x82\xAC", 1, 9},  // euro sign
  };
  for (const auto& [text, line, column] : cases) {
    try {
      readFontText(text, "t.txt");
      ADD_FAILURE() << text;
    } catch (const SourceError& e) {
      EXPECT_EQ(e.file(), "t.txt");
      EXPECT_EQ(e.line(), line) << e.what();
      EXPECT_EQ(e.column(), column) << e.what();
    }
  }
}

}  // namespace
}  // namespace mag
