#include "format/cp437.h"

#include <cstdio>

#include "format/cp437_table.h"
#include "format/source_error.h"
#include "format/utf8.h"

namespace mag {

char32_t cp437ToUnicode(std::uint8_t code, Cp437As as) {
  if (as == Cp437As::Screen) return code == 0 ? U' ' : cp437::kToUnicode[code];
  // Below 80h the codes are ASCII as text: line feed and carriage return stay what they are.
  if (code < 0x80) return code;
  return cp437::kToUnicode[code];
}

namespace {

// cp itself below `pictures` (where code and code point agree), else the code from `pictures`
// up whose picture it is.
std::optional<std::uint8_t> codeOf(char32_t cp, int pictures) {
  if (cp < static_cast<char32_t>(pictures)) return static_cast<std::uint8_t>(cp);
  for (int code = pictures; code <= 0xFF; ++code) {
    if (cp437::kToUnicode[code] == cp) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> unicodeToCp437(char32_t cp) { return codeOf(cp, 0x80); }

std::optional<std::uint8_t> typedToCp437(char32_t cp) {
  if (cp < 0x20) return std::nullopt;
  // 7Fh is a picture on the screen (a house), not the delete character.
  return codeOf(cp, 0x7F);
}

namespace {

// A byte of 80h..FFh that Windows-1252 (and, from A0h, Latin-1) uses for a letter, such as
// C4h, D6h, DCh, E4h, F6h, FCh, DFh for the German umlauts and sharp s.
bool isWindows1252Letter(unsigned char b) {
  return (b >= 0xC0 && b != 0xD7 && b != 0xF7) || b == 0x8A || b == 0x8C || b == 0x8E ||
         b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F;
}

std::string encodingHint(std::string_view bytes, std::size_t at, const std::string& fileName) {
  if (!isWindows1252Letter(static_cast<unsigned char>(bytes[at]))) return "";
  return "; the file looks like Latin-1 or Windows-1252 text, convert it to UTF-8, for example "
         "with: "
         "iconv -f WINDOWS-1252 -t UTF-8 '" +
         fileName + "' > converted.txt";
}

}  // namespace

std::vector<SourceChar> decodeUtf8(std::string_view bytes, const std::string& fileName,
                                   int firstLine, int firstColumn) {
  std::vector<SourceChar> out;
  out.reserve(bytes.size());
  int line = firstLine;
  int column = firstColumn;
  std::size_t i = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < bytes.size()) {
    const utf8::Decoded d = utf8::decodeAt(bytes, i);
    switch (d.fault) {
      case utf8::Fault::None: break;
      case utf8::Fault::StrayByte:
        throw SourceError(fileName, line, column,
                          "not valid UTF-8 (stray byte " +
                              hexByte(static_cast<std::uint8_t>(bytes[i])) + ")" +
                              encodingHint(bytes, i, fileName));
      case utf8::Fault::CutOff:
        throw SourceError(fileName, line, column,
                          "not valid UTF-8 (sequence cut off at the end of the file)" +
                              encodingHint(bytes, i, fileName));
      case utf8::Fault::Broken:
        throw SourceError(fileName, line, column,
                          "not valid UTF-8 (broken sequence)" + encodingHint(bytes, i, fileName));
      case utf8::Fault::OutOfRange:
        throw SourceError(fileName, line, column,
                          "not valid UTF-8 (overlong or out-of-range sequence)");
    }
    const char32_t cp = d.cp;
    out.push_back({cp, line, column});
    if (cp == U'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += d.length;
  }
  return out;
}

std::u32string decodeUtf8Leniently(std::string_view bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const utf8::Decoded d = utf8::decodeAt(bytes, i);
    out.push_back(d.fault == utf8::Fault::None ? d.cp : U'\uFFFD');
    i += d.length;
  }
  return out;
}

std::string encodeUtf8(char32_t cp) {
  std::string s;
  utf8::append(s, cp);
  return s;
}

std::string cp437ToUtf8(std::span<const std::uint8_t> text, Cp437As as) {
  std::string s;
  s.reserve(text.size());
  for (auto c : text) utf8::append(s, cp437ToUnicode(c, as));
  return s;
}

std::string cp437ToUtf8(std::string_view text, Cp437As as) {
  return cp437ToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     as);
}

std::string describeCodePoint(char32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  if (cp < 0x20 || cp == 0x7F) return hex;
  return "'" + encodeUtf8(cp) + "' (" + hex + ")";
}

}  // namespace mag
