// The sources unpack writes, read back so that build gives the very bytes they came from:
// indexed pictures taken register for register, the font drawn over the sheet it came from,
// article lines kept as they stand, and texts stored with the issue's own byte offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "format/article.h"
#include "format/font_sheet.h"
#include "format/font_text.h"
#include "format/picture.h"

namespace magkit {

namespace fs = std::filesystem;

// A 320x200 indexed PNG as a picture file: its indices are the pixels, its first 255 palette
// entries (reduced to the DAC's 6 bits) the palette. Throws mag::SourceError naming the file
// for anything else: a true-colour PNG, another size, a pixel past the end of its palette.
mag::PictureFile readIndexedPicture(const fs::path& png);

// Draws every glyph and the pointer into their cells of sheet and leaves the rest as it is.
// The first '>' cell is left alone too: the reader captures '>' twice and keeps the second.
void drawFontOver(std::span<std::uint8_t> sheet, const mag::Font& font,
                  const mag::PointerImage& pointer);

// Each source line is one article line, as it stands: nothing is joined or wrapped, blank
// lines at the end stay. A final line end closes the last line. Throws mag::SourceError at a
// line longer than 47 characters, and for an empty article or one of more than 681 lines.
std::vector<mag::ArticleLine> keepArticleLines(const std::vector<mag::TextChar>& text,
                                               const std::string& fileName);

// Code page 437 codes moved so that the writers, which add the usual offset, store them with
// `offset` instead (and back again with the negative difference).
void shiftCodes(std::span<std::uint8_t> codes, int difference);
int offsetDifference(std::uint8_t offset);

}  // namespace magkit
