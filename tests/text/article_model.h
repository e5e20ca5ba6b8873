// Article files for the reader's tests and the article pages they must give: the article
// picture with its text area cleared and sixteen lines at most drawn opaque from the top line.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "format/article.h"
#include "reader_machine.h"

namespace mag::testing {

// Every line different: "Text Zeile n", padded to 47 by the encoder.
inline std::vector<ArticleLine> articleLines(int count) {
  return ReaderIssue::numberedLines(count, "Text");
}

inline Page articleModel(const Page& picture, const std::vector<ArticleLine>& lines,
                         std::size_t topLine) {
  Page page = picture;
  clearInto(page, 1, 319, 42, 170);
  // A longer file reads as its first 681 lines.
  const std::size_t readable = std::min(lines.size(), kArticleMaxLines);
  for (std::size_t k = 0; k < 16 && topLine + k < readable; ++k) {
    const ArticleLine& line = lines[topLine + k];
    for (std::size_t c = 0; c < kArticleLineLength; ++c) {
      const std::uint8_t code = c < line.size() ? line[c] : std::uint8_t{' '};
      drawGlyphInto(page, code, 10 + 5 * static_cast<int>(c), 42 + 8 * static_cast<int>(k), true);
    }
  }
  return page;
}

// The reader open on "sprA.pac" with these lines, as OpenArticle opens it.
inline void openArticle(ReaderMachine& m, const std::vector<ArticleLine>& lines) {
  m.dir.write("sprA.pac", encodeArticle(lines));
  m.st.ItemIndex = 0;
  m.pc.open(m.st.ArticleFile, "sprA.pac", 1);
}

}  // namespace mag::testing
