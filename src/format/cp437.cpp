#include "format/cp437.h"

#include <cstdio>

#include "format/cp437_table.h"
#include "format/source_error.h"
#include "format/utf8.h"

namespace mag {

char32_t cp437ToUnicode(std::uint8_t code) {
  // Below 80h the codes are ASCII as text: line feed and carriage return stay what they are.
  if (code < 0x80) return code;
  return cp437::kToUnicode[code];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);
  for (int code = 0x80; code <= 0xFF; ++code) {
    if (cp437::kToUnicode[code] == cp) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

std::vector<SourceChar> decodeUtf8(std::string_view bytes, const std::string& fileName) {
  std::vector<SourceChar> out;
  out.reserve(bytes.size());
  int line = 1;
  int column = 1;
  std::size_t i = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < bytes.size()) {
    const utf8::Decoded d = utf8::decodeAt(bytes, i);
    switch (d.fault) {
      case utf8::Fault::None: break;
      case utf8::Fault::StrayByte:
        throw SourceError(fileName, line, column,
                          "not valid UTF-8 (stray byte " + std::to_string(static_cast<unsigned char>(bytes[i])) + ")");
      case utf8::Fault::CutOff:
        throw SourceError(fileName, line, column, "not valid UTF-8 (sequence cut off at the end of the file)");
      case utf8::Fault::Broken:
        throw SourceError(fileName, line, column, "not valid UTF-8 (broken sequence)");
      case utf8::Fault::OutOfRange:
        throw SourceError(fileName, line, column, "not valid UTF-8 (overlong or out-of-range sequence)");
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

std::string encodeUtf8(char32_t cp) {
  std::string s;
  utf8::append(s, cp);
  return s;
}

std::string cp437ToUtf8(std::span<const std::uint8_t> text) {
  std::string s;
  s.reserve(text.size());
  for (auto c : text) s += encodeUtf8(cp437ToUnicode(c));
  return s;
}

std::string describeCodePoint(char32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  if (cp < 0x20 || cp == 0x7F) return hex;
  return "'" + encodeUtf8(cp) + "' (" + hex + ")";
}

}  // namespace mag
