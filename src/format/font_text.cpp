/*
 * Decodes UTF-8 text into font codes, each with its line and column. It either stops at the first
 * character the font cannot draw, or, given a LackingCharacters, records such places across
 * several calls so that throwIfAny can report them together.
 */
#include "format/font_text.h"

#include "format/cp437.h"
#include "format/font_sheet.h"
#include "format/source_error.h"

namespace mag {

std::vector<TextChar> readFontText(std::string_view utf8, const std::string& fileName,
                                   LackingCharacters* lacking) {
  std::vector<TextChar> out;
  for (const SourceChar& c : decodeUtf8(utf8, fileName)) {
    if (c.cp == U'\r') continue;
    const auto code = unicodeToCp437(c.cp);
    if (!code || !isFontCode(*code)) {
      SourceError error(fileName, c.line, c.column,
                        "the font has no character " + describeCodePoint(c.cp));
      if (lacking == nullptr) throw error;
      // total counts every lacking place, but only the first kShown get a full error with
      // position.
      if (lacking->total++ < LackingCharacters::kShown) lacking->shown.push_back(std::move(error));
      if (lacking->characters.size() < LackingCharacters::kShown) lacking->characters.insert(c.cp);
      continue;
    }
    out.push_back({*code, c.line, c.column});
  }
  return out;
}

void LackingCharacters::throwIfAny() const {
  if (total == 0) return;
  std::vector<SourceError> lines = shown;
  // Places past the first kShown go into one summary line with no file position, naming up to
  // kShown distinct characters.
  if (total > shown.size()) {
    std::string which;
    for (char32_t cp : characters) which += (which.empty() ? "" : ", ") + describeCodePoint(cp);
    lines.emplace_back("", std::to_string(total - shown.size()) +
                               " more places with characters the font lacks (" + which + ")");
  }
  throw SourceErrors(std::move(lines));
}

}  // namespace mag
