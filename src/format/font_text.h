// Author text (UTF-8) turned into the code page 437 characters the font can draw, each with
// its place in the source so layout errors can point at it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mag {

struct TextChar {
  std::uint8_t code = 0;
  int line = 1;
  int column = 1;
};

// Carriage returns are dropped (files may have DOS line ends); every other character must be
// one of the font's 103. Throws SourceError at the first one that is not.
std::vector<TextChar> readFontText(std::string_view utf8, const std::string& fileName);

}  // namespace mag
