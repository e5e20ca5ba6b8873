// Article files: whole lines of 47 stored characters (code page 437 plus TextByteOffset), no
// line ends, at most 681 lines so that every position the reader computes stays in 16 bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/font_text.h"

namespace mag {

inline constexpr std::size_t kArticleLineLength = 47;
inline constexpr std::size_t kArticleMaxLines = 681;
inline constexpr std::size_t kArticleLinesPerScreen = 16;
// The bytes of an article file the reader ever reads: its first 681 lines.
inline constexpr std::size_t kArticleReadableBytes = kArticleLineLength * kArticleMaxLines;

using ArticleLine = std::vector<std::uint8_t>;  // code page 437, at most 47 characters

// Each line padded with spaces to 47 characters, then stored with the offset.
std::vector<std::uint8_t> encodeArticle(const std::vector<ArticleLine>& lines);
// The 47-character lines (trailing spaces kept). Throws SourceError naming fileName when the
// length is zero or not a whole number of lines.
std::vector<ArticleLine> decodeArticle(std::span<const std::uint8_t> bytes,
                                       const std::string& fileName);

// Lays author text out as article lines: the lines of a paragraph are joined and wrapped at 47
// columns on word boundaries; a blank line stays a blank line; a line that starts with a space
// is kept as it stands. Trailing blank lines are dropped. Throws SourceError naming fileName,
// line and column for a word or kept line longer than 47 characters, an empty article, and
// text that needs more than 681 lines.
std::vector<ArticleLine> wrapArticle(const std::vector<TextChar>& text,
                                     const std::string& fileName);

}  // namespace mag
