/*
 * Converts typed UTF-8 into code points that fromUnicode maps one by one to code page 437 bytes,
 * and turns screen bytes back into UTF-8 through the kToUnicode table.
 */
#include "host/sdl/text_codec.h"

#include "format/cp437_table.h"
#include "format/utf8.h"

namespace mag::cp437 {

std::optional<std::uint8_t> fromUnicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  // Outside printable ASCII, a linear search of 7Fh..FFh; the lowest matching byte wins.
  for (int code = 0x7F; code <= 0xFF; ++code) {
    if (kToUnicode[code] == c) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decodeAt(text, i);
    out.push_back(d.fault == utf8::Fault::None ? d.cp : U'\uFFFD');
    i += d.length;
  }
  return out;
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  for (char b : bytes) {
    const char32_t c = kToUnicode[static_cast<unsigned char>(b)];
    // A byte whose table entry is 0 comes out as a space.
    utf8::append(out, c == 0 ? U' ' : c);
  }
  return out;
}

}  // namespace mag::cp437
