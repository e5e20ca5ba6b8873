/*
 * Builds a complete fixture issue. The colour functions give each picture its own pattern that is
 * never 0, and fixtureGlyph and fixturePointer give images with transparent 0 pixels. The
 * constructor fills every member from these, and write encodes the members as they stand into a
 * TempDir, so a test edits fields between construction and write.
 */
#include "reader_issue.h"

#include "format/issue_files.h"
#include "format/module.h"
#include "module_fixture.h"

namespace mag::testing {

// For example, title (5,2) is 1 + 11 = 12; the article range is 1..97 and the menu range is
// 100..249, so the three pictures differ.
std::uint8_t titleColour(int x, int y) { return static_cast<std::uint8_t>(1 + (x + 3 * y) % 200); }
std::uint8_t articleColour(int x, int y) { return static_cast<std::uint8_t>(1 + (2 * x + y) % 97); }
std::uint8_t menuColour(int x, int y) { return static_cast<std::uint8_t>(100 + (x / 4 + y) % 150); }

Glyph fixtureGlyph(std::uint8_t code) {
  Glyph g{};
  for (int i = 0; i < kGlyphWidth * kGlyphHeight; ++i) {
    // Distinct per code: the code's bits in the first pixels, a varying tail after them.
    const int bit = i < 8 ? (code >> i) & 1 : (i * 5 + code) % 3 != 0;
    // An inked pixel is 1 + (code + i) % 9, so it lies in 1..9 and only a clear bit stays 0.
    g[static_cast<std::size_t>(i)] =
        bit ? static_cast<std::uint8_t>(1 + (code + i) % 9) : std::uint8_t{0};
  }
  return g;
}

PointerImage fixturePointer() {
  PointerImage p{};
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      // An arrow: the left part of each row inked, the rest transparent.
      if (column <= row && column < 8)
        p[static_cast<std::size_t>(row * kPointerWidth + column)] =
            static_cast<std::uint8_t>(column == 0 || column == row ? 250 : 251);
    }
  }
  return p;
}

ReaderIssue::ReaderIssue() {
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const auto c = static_cast<std::uint8_t>(i % 64);
    // For example, i = 70 gives c = 6 and the entry {6, 57, 17}, so the title's palette differs
    // from entry to entry.
    title.palette[i] = {c, static_cast<std::uint8_t>(63 - c), static_cast<std::uint8_t>(i / 4)};
    // The other pictures carry other palettes, which the reader must not apply.
    fontSheet.palette[i] = article.palette[i] = menu.palette[i] = {1, 2, 3};
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      title.set(x, y, titleColour(x, y));
      article.set(x, y, articleColour(x, y));
      menu.set(x, y, menuColour(x, y));
      // The junk colour 77 fills only rows past kSheetLastRow, the rows that a load stopping at
      // that row leaves out.
      if (y > kSheetLastRow) fontSheet.set(x, y, 77);
    }
  }
  for (std::uint8_t code : fontCodes()) font.glyphs[code] = fixtureGlyph(code);
  pointer = fixturePointer();
  // This runs after the fill, so the font and pointer overwrite the sheet's upper rows.
  drawFontSheet(fontSheet.pixels, font, pointer);
  for (int item : kArticleItems) {
    const std::string letter(1, articleLetter(item));
    descriptions.texts[static_cast<std::size_t>(item)] =
        std::vector<std::uint8_t>({'T', 'e', 'x', 't', ' ', static_cast<std::uint8_t>(letter[0])});
    articles[item] = numberedLines(20, "Artikel " + letter);
  }
}

std::vector<ArticleLine> ReaderIssue::numberedLines(int count, const std::string& prefix) {
  std::vector<ArticleLine> lines;
  for (int n = 1; n <= count; ++n) {
    // For example, the prefix "Artikel A" and n = 3 give "Artikel A Zeile 3".
    const std::string text = prefix + " Zeile " + std::to_string(n);
    lines.emplace_back(text.begin(), text.end());
  }
  return lines;
}

void ReaderIssue::write(const TempDir& dir) const {
  dir.write(std::string(kTitlePictureFile), encodePicture(title));
  dir.write(std::string(kFontSheetFile), encodePicture(fontSheet));
  dir.write(std::string(kArticlePictureFile), encodePicture(article));
  dir.write(std::string(kMenuPictureFile), encodePicture(menu));
  dir.write(std::string(kDescriptionFileName), encodeDescriptions(descriptions));
  // One file is written per map entry, so erasing an item before write leaves its article file
  // out.
  for (const auto& [item, lines] : articles) {
    dir.write(articleFileName(articleLetter(item)), encodeArticle(lines));
  }
  dir.writeText(std::string(kOverlayFile), kOverlayPlaceholder);
  dir.write(std::string(kModuleFile), encodeModule(squareModule()));
}

}  // namespace mag::testing
