// Author text (UTF-8) turned into the code page 437 characters the font can draw, each with
// its place in the source so layout errors can point at it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "format/source_error.h"

namespace mag {

struct TextChar {
  std::uint8_t code = 0;
  int line = 1;
  int column = 1;
};

// Characters the font lacks, gathered over all the texts of an issue so an author sees every
// place at once: the first kShown places in full, the rest counted (and the first kShown
// distinct characters named).
struct LackingCharacters {
  static constexpr std::size_t kShown = 100;
  std::vector<SourceError> shown;
  std::size_t total = 0;
  std::set<char32_t> characters;
  bool empty() const { return total == 0; }
  // Throws SourceErrors with every place shown and a last line for the rest, if any.
  void throwIfAny() const;
};

// Carriage returns are dropped (files may have DOS line ends); every other character must be
// one of the font's 103. Throws SourceError at the first one that is not, or, with `lacking`,
// notes it there, leaves it out and goes on. Malformed UTF-8 always throws.
std::vector<TextChar> readFontText(std::string_view utf8, const std::string& fileName,
                                   LackingCharacters* lacking = nullptr);

}  // namespace mag
