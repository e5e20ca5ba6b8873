// The font sheet ("magalpha"): which character sits in which slot of its two glyph rows, the
// 4x7 glyph cells, and the pointer's 10x11 rectangle below them. The reader captures both from
// the sheet's rows 0..50 at start-up, so the sheet is the font. Also the two text files in
// which authors draw their glyphs and pointer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/picture.h"

namespace mag {

inline constexpr int kGlyphWidth = 4;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 5;
inline constexpr int kSheetRow1Y = 0;
inline constexpr int kSheetRow2Y = 10;
inline constexpr int kPointerX = 0;
inline constexpr int kPointerY = 20;
inline constexpr int kPointerWidth = 10;
inline constexpr int kPointerHeight = 11;
// Rows of the sheet the reader draws and captures from.
inline constexpr int kSheetLastRow = 50;

// Slot s of a row lies at x 5*s .. 5*s+3.
inline constexpr std::array<std::uint8_t, 62> kSheetRow1Codes = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S',
    'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', ',',
    '!', '?', '"', '#', '-', '+', '/', '\\', '(', ')', '[', ']', '{', '}', '=', 0x84, 0x94, 0x81,
    0x8E, 0x99, 0x9A, 0xE1, '~',
    // Captured here and again from row 2, where the second capture wins.
    '>'};
inline constexpr std::array<std::uint8_t, 42> kSheetRow2Codes = {
    'a', 'b', 'c', 'd', 'e',  'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',  'n',
    'o', 'p', 'q', 'r', 's',  't', 'u', 'v', 'w', 'x', 'y', 'z', ':',  '`',
    '<', '>', '|', '_', '\'', '@', '$', '%', '*', '^', ';', ' ', '\n', '\r'};

inline constexpr std::size_t kFontCodeCount = 103;

// The 103 distinct codes of the sheet, ascending.
std::span<const std::uint8_t> fontCodes();
bool isFontCode(std::uint8_t code);

// Pixel (column c, row r) of a glyph is byte 4*r + c; colour 0 is background.
using Glyph = std::array<std::uint8_t, kGlyphWidth * kGlyphHeight>;
// Pixel (column c, row r) of the pointer is byte 10*r + c; colour 0 is transparent.
using PointerImage = std::array<std::uint8_t, kPointerWidth * kPointerHeight>;

struct Font {
  std::array<Glyph, 256> glyphs{};
  friend bool operator==(const Font&, const Font&) = default;
};

// Draws every glyph into its slot(s) and the pointer into its rectangle.
void drawFontSheet(std::span<std::uint8_t> pixels, const Font& font, const PointerImage& pointer);
// Takes the glyphs the way the reader does: row 1, then row 2, slot by slot.
Font captureFont(std::span<const std::uint8_t> pixels);
PointerImage capturePointer(std::span<const std::uint8_t> pixels);

bool isBlank(std::span<const std::uint8_t> cells);
// The lowest glyph row holding a non-zero pixel, or nullopt for a blank glyph.
std::optional<int> lowestInkRow(const Glyph& glyph);

// Glyph file: for each of the 103 characters a header line "glyph X" (X one character, or U+XXXX
// for space, line feed, carriage return or any other) and 7 rows of 4 pixels. A pixel is '.'
// (colour 0), a digit (palette register 0..9) or any register 0..255 in brackets ("[12]"), so
// a row may be longer than its 4 characters: ".1[127]." is 4 pixels. Blank lines and lines
// starting with '#' between glyphs are ignored. Throws SourceError with line and column for
// anything else, and for missing glyphs. highestRegister receives the largest register written
// (a '.' counts as none).
Font parseGlyphFile(std::string_view text, const std::string& fileName,
                    int* highestRegister = nullptr);
// Colour 0 is written '.', registers 1..9 as digits and higher ones in brackets: a font of
// registers 0..9 is written as it always was.
std::string writeGlyphFile(const Font& font);

// Pointer file: 11 rows of 10 pixels, same pixel characters and comment rules.
PointerImage parsePointerFile(std::string_view text, const std::string& fileName,
                              int* highestRegister = nullptr);
std::string writePointerFile(const PointerImage& pointer);

}  // namespace mag
