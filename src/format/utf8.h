// The UTF-8 coding itself, shared by the strict decoder of authors' sources and the lenient
// one of typed text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mag::utf8 {

inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

enum class Fault { None, StrayByte, CutOff, Broken, OutOfRange };

struct Decoded {
  char32_t cp = 0;
  std::size_t length = 1;  // bytes taken; 1 on a fault, so a lenient reader resynchronises
  Fault fault = Fault::None;
};

// The code point that starts at bytes[i].
inline Decoded decodeAt(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead < 0x80) return {lead, 1, Fault::None};
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07u, minimum = 0x10000;
  } else {
    return {0, 1, Fault::StrayByte};
  }
  if (i + static_cast<std::size_t>(extra) >= bytes.size()) return {0, 1, Fault::CutOff};
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return {0, 1, Fault::Broken};
    cp = (cp << 6) | (next & 0x3Fu);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {0, 1, Fault::OutOfRange};
  }
  return {cp, 1 + static_cast<std::size_t>(extra), Fault::None};
}

// Editors on Windows start UTF-8 files with a byte-order mark; it is no character of the text.
inline std::string_view withoutByteOrderMark(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

}  // namespace mag::utf8
