/*
 * Maps the font sheet's two glyph rows and pointer rectangle to and from a Font and a
 * PointerImage, and reads and writes the text files authors draw them in. The 103 codes are
 * gathered at compile time from the two slot tables in ascending order, so isFontCode can
 * binary-search them and the writers emit glyphs in code order. drawRow and captureRow share one
 * slot geometry, so a font drawn and captured back keeps every glyph of a sheet code. The glyph
 * and pointer parsers share the Lines splitter, the skippable-line test and parsePixelRow, and the
 * two writers produce text those parsers accept.
 */
#include "format/font_sheet.h"

#include <algorithm>
#include <cstdio>

#include "format/cp437.h"
#include "format/source_error.h"
#include "format/utf8.h"

namespace mag {

namespace {

// Marks each code of both rows, then gathers the marked ones in increasing order, so '>', which
// sits in both rows, appears once. The assert below checks this result: fewer than 103 codes leave
// the last entry 0, and more would write past the array during constant evaluation.
constexpr std::array<std::uint8_t, kFontCodeCount> makeFontCodes() {
  std::array<bool, 256> seen{};
  for (auto c : kSheetRow1Codes) seen[c] = true;
  for (auto c : kSheetRow2Codes) seen[c] = true;
  std::array<std::uint8_t, kFontCodeCount> codes{};
  std::size_t n = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    if (seen[c]) codes[n++] = static_cast<std::uint8_t>(c);
  }
  return codes;
}

constexpr auto kFontCodes = makeFontCodes();
static_assert(kFontCodes[kFontCodeCount - 1] == 0xE1, "the sheet holds exactly 103 distinct codes");

// Pixels are stored row by row, kScreenWidth to a row.
std::size_t pixelIndex(int x, int y) { return static_cast<std::size_t>(y * kScreenWidth + x); }

// Slot s covers x 5s..5s+3 of rows top..top+6, and glyph byte 4r+c is pixel (c, r). '>' is drawn
// twice from the same glyph, once in each row.
void drawRow(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> codes, int top,
             const Font& font) {
  for (std::size_t slot = 0; slot < codes.size(); ++slot) {
    const Glyph& g = font.glyphs[codes[slot]];
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        pixels[pixelIndex(static_cast<int>(slot) * kGlyphAdvance + c, top + r)] =
            g[static_cast<std::size_t>(4 * r + c)];
      }
    }
  }
}

// Mirrors drawRow; for '>' the row-2 pass overwrites what the row-1 pass took.
void captureRow(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> codes, int top,
                Font& font) {
  for (std::size_t slot = 0; slot < codes.size(); ++slot) {
    Glyph& g = font.glyphs[codes[slot]];
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        g[static_cast<std::size_t>(4 * r + c)] =
            pixels[pixelIndex(static_cast<int>(slot) * kGlyphAdvance + c, top + r)];
      }
    }
  }
}

// A register written in brackets: "[12]", 1 to 3 decimal digits, 0..255. `at` is the '['.
// Returns the register and moves `at` past the ']'.
std::uint8_t parseBracketedRegister(std::string_view row, std::size_t& at, int lineNo,
                                    const std::string& fileName) {
  const int column = static_cast<int>(at) + 1;
  // Every error reports the column of the '['. The first ']' after it closes the register, so
  // "[1[2]" is rejected as not a number.
  const std::size_t close = row.find(']', at);
  if (close == std::string_view::npos) {
    throw SourceError(fileName, lineNo, column,
                      "'[' opens a palette register, like [12], but no ']' closes it");
  }
  const std::string_view digits = row.substr(at + 1, close - at - 1);
  // One to three digits keeps the value below 1000 before the range test: "[]" and "[1a]" fail
  // here, while "[300]" passes and fails below.
  const bool decimal = !digits.empty() && digits.size() <= 3 &&
                       digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!decimal) {
    throw SourceError(fileName, lineNo, column,
                      "write a palette register in brackets as a number 0..255, like [12], not '" +
                          std::string(row.substr(at, close - at + 1)) + "'");
  }
  int value = 0;
  for (char d : digits) value = value * 10 + (d - '0');
  if (value > 255) {
    throw SourceError(fileName, lineNo, column,
                      "palette register " + std::to_string(value) + " does not exist (0..255)");
  }
  at = close + 1;
  return static_cast<std::uint8_t>(value);
}

// Shared by glyph and pointer files: one row of pixels, each '.', a digit or a bracketed
// register.
template <std::size_t N>
void parsePixelRow(std::string_view row, int width, int lineNo, const std::string& fileName,
                   std::array<std::uint8_t, N>& out, std::size_t offset, int& highestRegister) {
  // Trailing blanks and a CR are dropped first, so they neither count as pixels nor trip the
  // length check.
  while (!row.empty() && (row.back() == ' ' || row.back() == '\r' || row.back() == '\t'))
    row.remove_suffix(1);
  int pixels = 0;
  for (std::size_t at = 0; at < row.size();) {
    const char ch = row[at];
    const int column = static_cast<int>(at) + 1;
    // The error is raised at the first character beyond the width, before that character is
    // parsed.
    if (pixels == width) {
      throw SourceError(fileName, lineNo, column,
                        "row is longer than " + std::to_string(width) + " pixels");
    }
    std::uint8_t value = 0;
    if (ch == '.') {
      ++at;
    } else if (ch >= '0' && ch <= '9') {
      value = static_cast<std::uint8_t>(ch - '0');
      ++at;
    } else if (ch == '[') {
      value = parseBracketedRegister(row, at, lineNo, fileName);
    } else {
      // Quote the whole character, not just its first byte.
      const auto taken = utf8::decodeAt(row, at).length;
      throw SourceError(fileName, lineNo, column,
                        "pixel must be '.', a palette digit 0..9 or a register in brackets like "
                        "[12], not '" +
                            std::string(row.substr(at, taken)) + "'");
    }
    // Only written registers raise highestRegister: ".1[127]." gives 4 pixels and leaves it at
    // 127.
    if (ch != '.') highestRegister = std::max<int>(highestRegister, value);
    out[offset + static_cast<std::size_t>(pixels++)] = value;
  }
  // The column points just past the last kept character.
  if (pixels < width) {
    throw SourceError(
        fileName, lineNo, static_cast<int>(row.size()) + 1,
        "row has " + std::to_string(pixels) + " pixels, needs " + std::to_string(width));
  }
}

// Splits on LF and drops one trailing CR per line, and number is the 1-based number of the line
// just returned. A last line without LF is still returned, while a trailing LF adds no empty line.
struct Lines {
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;
  bool next(std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++number;
    return true;
  }
};

// True for a line that is empty or holds only spaces and tabs, or whose first non-blank character
// is '#'.
bool isSkippable(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

// "0041", "1F600": 4 to 6 hex digits and nothing else, a code point of Unicode's range that
// is no surrogate.
std::optional<char32_t> parseCodePoint(std::string_view digits) {
  // Six hex digits at most, FFFFFF, cannot overflow char32_t, so the range check after the loop
  // sees the true value: "1F600" passes, while "D800" and "110000" fail.
  if (digits.size() < 4 || digits.size() > 6) return std::nullopt;
  char32_t value = 0;
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

// Inverse of parsePixelRow's pixel characters; value 0 is always written '.', so a pixel drawn as
// '0' comes back as '.'.
std::string pixelRow(std::span<const std::uint8_t> cells) {
  std::string s;
  for (auto v : cells) {
    if (v == 0) {
      s += '.';
    } else if (v <= 9) {
      s += static_cast<char>('0' + v);
    } else {
      s += "[" + std::to_string(v) + "]";
    }
  }
  return s;
}

}  // namespace

std::span<const std::uint8_t> fontCodes() { return kFontCodes; }

// The binary search relies on kFontCodes being ascending, which makeFontCodes ensures.
bool isFontCode(std::uint8_t code) {
  return std::binary_search(kFontCodes.begin(), kFontCodes.end(), code);
}

void drawFontSheet(std::span<std::uint8_t> pixels, const Font& font, const PointerImage& pointer) {
  drawRow(pixels, kSheetRow1Codes, kSheetRow1Y, font);
  drawRow(pixels, kSheetRow2Codes, kSheetRow2Y, font);
  for (int r = 0; r < kPointerHeight; ++r) {
    for (int c = 0; c < kPointerWidth; ++c) {
      pixels[pixelIndex(kPointerX + c, kPointerY + r)] =
          pointer[static_cast<std::size_t>(r * kPointerWidth + c)];
    }
  }
}

Font captureFont(std::span<const std::uint8_t> pixels) {
  Font font;
  captureRow(pixels, kSheetRow1Codes, kSheetRow1Y, font);
  captureRow(pixels, kSheetRow2Codes, kSheetRow2Y, font);
  return font;
}

PointerImage capturePointer(std::span<const std::uint8_t> pixels) {
  PointerImage pointer{};
  for (int r = 0; r < kPointerHeight; ++r) {
    for (int c = 0; c < kPointerWidth; ++c) {
      pointer[static_cast<std::size_t>(r * kPointerWidth + c)] =
          pixels[pixelIndex(kPointerX + c, kPointerY + r)];
    }
  }
  return pointer;
}

bool isBlank(std::span<const std::uint8_t> cells) {
  return std::all_of(cells.begin(), cells.end(), [](std::uint8_t v) { return v == 0; });
}

// Scans from the bottom row up and returns the first row with ink, so a glyph inked only in rows 1
// and 4 gives 4.
std::optional<int> lowestInkRow(const Glyph& glyph) {
  for (int r = kGlyphHeight - 1; r >= 0; --r) {
    for (int c = 0; c < kGlyphWidth; ++c) {
      if (glyph[static_cast<std::size_t>(4 * r + c)] != 0) return r;
    }
  }
  return std::nullopt;
}

Font parseGlyphFile(std::string_view text, const std::string& fileName, int* highestRegister) {
  Font font;
  // Holds the header line of each glyph drawn; lines count from 1, so 0 means not yet drawn.
  std::array<int, 256> definedAt{};
  int highest = 0;
  Lines lines{utf8::withoutByteOrderMark(text)};
  std::string_view line;
  while (lines.next(line)) {
    if (isSkippable(line)) continue;
    const int headerLine = lines.number;
    // The header must start at column 1 with exactly "glyph ", so leading blanks are rejected.
    if (line.substr(0, 6) != "glyph ") {
      throw SourceError(fileName, headerLine, 1, "expected a header line \"glyph X\"");
    }
    std::string_view name = line.substr(6);
    while (name.size() > 1 && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    char32_t cp = 0;
    // Column 9 is where the hex digits start, after "glyph U+".
    if (name.size() > 2 && name.substr(0, 2) == "U+") {
      const auto value = parseCodePoint(name.substr(2));
      if (!value) {
        throw SourceError(
            fileName, headerLine, 9,
            "bad code point \"" + std::string(name) +
                "\": write U+ and 4 to 6 hex digits of a Unicode code point, like U+0020");
      }
      cp = *value;
    } else {
      // Places in the header count from its name, column 7 of the header line.
      const auto chars = decodeUtf8(name, fileName, headerLine, 7);
      if (chars.size() != 1) {
        throw SourceError(fileName, headerLine, 7,
                          "name one character, or U+XXXX for space and control characters");
      }
      cp = chars[0].cp;
    }
    // The character must map to a code page 437 code, and that code must be one of the sheet's.
    const auto code = unicodeToCp437(cp);
    if (!code || !isFontCode(*code)) {
      throw SourceError(fileName, headerLine, 7,
                        describeCodePoint(cp) + " is not one of the font's 103 characters");
    }
    if (definedAt[*code] != 0) {
      throw SourceError(
          fileName, headerLine, 7,
          describeCodePoint(cp) + " is already drawn at line " + std::to_string(definedAt[*code]));
    }
    definedAt[*code] = headerLine;
    // The 7 rows are read with no skipping, so a blank or '#' line inside a glyph is parsed as a
    // pixel row and rejected.
    for (int r = 0; r < kGlyphHeight; ++r) {
      if (!lines.next(line)) {
        throw SourceError(
            fileName, lines.number + 1, 1,
            "glyph " + describeCodePoint(cp) + " ends after " + std::to_string(r) + " of 7 rows");
      }
      parsePixelRow(line, kGlyphWidth, lines.number, fileName, font.glyphs[*code],
                    static_cast<std::size_t>(r * kGlyphWidth), highest);
    }
  }
  std::string missing;
  int missingCount = 0;
  // Missing characters are listed in ascending code order, the first 8 by name and ", ..." for the
  // rest; with 10 missing, the message names 8 of them.
  for (auto code : fontCodes()) {
    if (definedAt[code] == 0) {
      ++missingCount;
      if (missingCount <= 8)
        missing += (missing.empty() ? "" : ", ") + describeCodePoint(cp437ToUnicode(code));
    }
  }
  if (missingCount > 0) {
    throw SourceError(fileName, std::to_string(missingCount) +
                                    " of the 103 characters have no glyph: " + missing +
                                    (missingCount > 8 ? ", ..." : ""));
  }
  // The out-parameter is written only when parsing succeeds.
  if (highestRegister != nullptr) *highestRegister = highest;
  return font;
}

std::string writeGlyphFile(const Font& font) {
  std::string out =
      "# 103 glyphs of 4x7 pixels: '.' is colour 0, a digit or [N] a palette register\n";
  for (auto code : fontCodes()) {
    const char32_t cp = cp437ToUnicode(code);
    char header[32];
    // Space, line feed, carriage return and any code mapping at or below U+0020 get the four-digit
    // U+ form, which parseGlyphFile reads back; header is filled only in that case.
    if (cp <= 0x20) {
      std::snprintf(header, sizeof header, "U+%04X", static_cast<unsigned>(cp));
    }
    // Each glyph follows a blank line, which the parser skips between glyphs.
    out += "\nglyph " + (cp <= 0x20 ? std::string(header) : encodeUtf8(cp)) + "\n";
    for (int r = 0; r < kGlyphHeight; ++r) {
      out += pixelRow(std::span(font.glyphs[code])
                          .subspan(static_cast<std::size_t>(r * kGlyphWidth), kGlyphWidth)) +
             "\n";
    }
  }
  return out;
}

PointerImage parsePointerFile(std::string_view text, const std::string& fileName,
                              int* highestRegister) {
  PointerImage pointer{};
  int highest = 0;
  int rows = 0;
  Lines lines{utf8::withoutByteOrderMark(text)};
  std::string_view line;
  while (lines.next(line)) {
    // Unlike glyph rows, pointer rows may be separated by blank or '#' lines, since every line
    // passes the skip test.
    if (isSkippable(line)) continue;
    // A twelfth row is rejected at its own line.
    if (rows == kPointerHeight) {
      throw SourceError(fileName, lines.number, 1, "the pointer has only 11 rows");
    }
    parsePixelRow(line, kPointerWidth, lines.number, fileName, pointer,
                  static_cast<std::size_t>(rows * kPointerWidth), highest);
    ++rows;
  }
  if (rows < kPointerHeight) {
    throw SourceError(fileName, lines.number + 1, 1,
                      "the pointer needs 11 rows of 10 pixels, found " + std::to_string(rows));
  }
  // A pointer of only colour 0 would be fully transparent, so it is refused.
  if (isBlank(pointer)) throw SourceError(fileName, "the pointer has no visible pixel");
  if (highestRegister != nullptr) *highestRegister = highest;
  return pointer;
}

std::string writePointerFile(const PointerImage& pointer) {
  std::string out =
      "# pointer, 10x11 pixels: '.' is transparent, a digit or [N] a palette register\n";
  for (int r = 0; r < kPointerHeight; ++r) {
    out += pixelRow(std::span(pointer).subspan(static_cast<std::size_t>(r * kPointerWidth),
                                               kPointerWidth)) +
           "\n";
  }
  return out;
}

}  // namespace mag
