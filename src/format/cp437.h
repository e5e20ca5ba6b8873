// Code page 437, the character set of every text the reader draws, and the UTF-8 that
// authors write in and the desktop types and shows. A code is read one of two ways: as text,
// where 00h..7Fh map to the same Unicode code points (line feed and carriage return must stay
// what they are) and 80h..FFh follow the IBM PC character set; or as the text screen shows it,
// where every code is the picture the VGA's character ROM draws for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mag {

enum class Cp437As : std::uint8_t { Text, Screen };

// As the screen shows it, 00h is a blank: a space.
char32_t cp437ToUnicode(std::uint8_t code, Cp437As as = Cp437As::Text);
std::optional<std::uint8_t> unicodeToCp437(char32_t cp);
// The code a typed character gives the program: the one of 20h..FFh the screen shows as it.
// Control characters and the pictures of control codes are typed by no key.
std::optional<std::uint8_t> typedToCp437(char32_t cp);

// One decoded character with its 1-based place in the source file (column counted in
// characters, not bytes), so errors can point at it.
struct SourceChar {
  char32_t cp = 0;
  int line = 1;
  int column = 1;
};

// Decodes UTF-8; a leading byte-order mark is skipped. Throws SourceError naming fileName and
// the place of the first malformed sequence. Places count from firstLine and firstColumn, so a
// piece cut from a file (a glyph file's header) is reported where it stands in the file. A
// malformed sequence in text that looks like Latin-1 or Windows-1252 brings a hint how to
// convert the file.
std::vector<SourceChar> decodeUtf8(std::string_view bytes, const std::string& fileName,
                                   int firstLine = 1, int firstColumn = 1);

// Decodes leniently, as typed text must be: a malformed byte becomes U+FFFD and the next byte
// is read afresh.
std::u32string decodeUtf8Leniently(std::string_view bytes);

std::string encodeUtf8(char32_t cp);
std::string cp437ToUtf8(std::span<const std::uint8_t> text, Cp437As as = Cp437As::Text);
std::string cp437ToUtf8(std::string_view text, Cp437As as = Cp437As::Text);

// "'x' (U+0078)" for messages; control characters are shown by code point only.
std::string describeCodePoint(char32_t cp);

}  // namespace mag
