// Complete issue directories for the reader's tests, written with the format library: pictures
// with patterns a test can tell apart, a font whose every glyph differs (with transparent
// pixels), a pointer with transparent pixels, descriptions and articles. Each test changes
// what it needs before writing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "format/article.h"
#include "format/description.h"
#include "format/font_sheet.h"
#include "format/picture.h"
#include "temp_dir.h"

namespace mag::testing {

// Colour of pixel (x, y) in each fixture picture; never 0, so a drawn row is told from a blank.
std::uint8_t titleColour(int x, int y);
std::uint8_t articleColour(int x, int y);
std::uint8_t menuColour(int x, int y);

// A glyph pattern per code: a few pixels 0 (transparent on the menu), the others 1..9.
Glyph fixtureGlyph(std::uint8_t code);
PointerImage fixturePointer();

struct ReaderIssue {
  PictureFile title;
  PictureFile fontSheet;  // the font and pointer drawn in rows 0..30; rows past 50 hold junk
  PictureFile article;
  PictureFile menu;
  Font font;
  PointerImage pointer{};
  DescriptionFile descriptions;
  std::map<int, std::vector<ArticleLine>> articles;  // by item

  // Every file a complete issue holds, with lines "Artikel X Zeile n" in the articles.
  ReaderIssue();

  // Lines of an article: "<prefix> line n", padded to 47 characters by the encoder.
  static std::vector<ArticleLine> numberedLines(int count, const std::string& prefix);

  // Writes every file into dir (pictures, font sheet, descriptions, articles, overlay, module).
  void write(const TempDir& dir) const;
};

}  // namespace mag::testing
