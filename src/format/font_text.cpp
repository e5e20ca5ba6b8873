#include "format/font_text.h"

#include "format/cp437.h"
#include "format/font_sheet.h"
#include "format/source_error.h"

namespace mag {

std::vector<TextChar> readFontText(std::string_view utf8, const std::string& fileName) {
  std::vector<TextChar> out;
  for (const SourceChar& c : decodeUtf8(utf8, fileName)) {
    if (c.cp == U'\r') continue;
    const auto code = unicodeToCp437(c.cp);
    if (!code || !isFontCode(*code)) {
      throw SourceError(fileName, c.line, c.column, "the font has no character " + describeCodePoint(c.cp));
    }
    out.push_back({*code, c.line, c.column});
  }
  return out;
}

}  // namespace mag
