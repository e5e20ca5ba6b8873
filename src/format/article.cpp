/*
 * Converts between article files and their lines, and wraps author text into those lines.
 * encodeArticle pads each line with spaces to 47 stored bytes and decodeArticle cuts a file back
 * into 47-byte lines. wrapArticle splits the text at line feeds into numbered source lines and
 * treats each one as blank, kept as it stands (it starts with a space) or paragraph text.
 * Paragraph words gather until a blank or kept line, or the end, flushes them into greedily filled
 * lines. ArticleBuilder holds blank lines back until text follows and enforces the 681-line limit.
 */
#include "format/article.h"

#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace mag {

std::vector<std::uint8_t> encodeArticle(const std::vector<ArticleLine>& lines) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(lines.size() * kArticleLineLength);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < kArticleLineLength; ++i) {
      // Characters past the 47th of a line are not stored.
      bytes.push_back(encodeTextByte(i < line.size() ? line[i] : std::uint8_t{' '}));
    }
  }
  return bytes;
}

std::vector<ArticleLine> decodeArticle(std::span<const std::uint8_t> bytes,
                                       const std::string& fileName) {
  if (bytes.empty()) throw SourceError(fileName, "article file is empty");
  // For example, 94 bytes make two lines, while 95 bytes throw.
  if (bytes.size() % kArticleLineLength != 0) {
    throw SourceError(fileName, "article file of " + std::to_string(bytes.size()) +
                                    " bytes is not a whole number of 47-character lines");
  }
  std::vector<ArticleLine> lines;
  for (std::size_t at = 0; at < bytes.size(); at += kArticleLineLength) {
    ArticleLine line;
    for (std::size_t i = 0; i < kArticleLineLength; ++i)
      line.push_back(decodeTextByte(bytes[at + i]));
    lines.push_back(std::move(line));
  }
  return lines;
}

namespace {

struct SourceLine {
  std::vector<TextChar> chars;
  int number = 0;
};

std::vector<SourceLine> splitLines(const std::vector<TextChar>& text) {
  std::vector<SourceLine> lines(1);
  lines.back().number = 1;
  for (const TextChar& c : text) {
    if (c.code == '\n') {
      // The new line is numbered one past the line on which its line feed stands.
      lines.push_back({{}, c.line + 1});
    } else {
      lines.back().chars.push_back(c);
    }
  }
  // A final line end does not open another line.
  if (lines.size() > 1 && lines.back().chars.empty()) lines.pop_back();
  return lines;
}

// A line with no characters counts as blank too.
bool isBlankLine(const SourceLine& line) {
  for (const auto& c : line.chars) {
    if (c.code != ' ') return false;
  }
  return true;
}

// Blank lines wait until text follows them, so trailing ones neither count nor get stored.
class ArticleBuilder {
 public:
  explicit ArticleBuilder(const std::string& fileName) : fileName_(fileName) {}

  void add(ArticleLine line, const TextChar& where) {
    // Each held-back blank line gets its source line number and column 1, so an over-long article
    // is reported at that blank line.
    for (int blank : pendingBlanks_) push({}, TextChar{' ', blank, 1});
    pendingBlanks_.clear();
    push(std::move(line), where);
  }
  void addBlank(int sourceLine) { pendingBlanks_.push_back(sourceLine); }

  std::vector<ArticleLine> finish(int lastLine) {
    // Text made only of blank lines ends here, since its pending blanks were never pushed.
    if (lines_.empty()) throw SourceError(fileName_, lastLine, 0, "the article has no text");
    return std::move(lines_);
  }

 private:
  void push(ArticleLine line, const TextChar& where) {
    if (lines_.size() == kArticleMaxLines) {
      throw SourceError(
          fileName_, where.line, where.column,
          "the article runs past 681 lines (the most the reader can page through) here");
    }
    lines_.push_back(std::move(line));
  }

  // This holds a reference, so the builder must not outlive the fileName it was given.
  const std::string& fileName_;
  std::vector<ArticleLine> lines_;
  std::vector<int> pendingBlanks_;
};

}  // namespace

std::vector<ArticleLine> wrapArticle(const std::vector<TextChar>& text,
                                     const std::string& fileName) {
  ArticleBuilder out(fileName);
  const auto lines = splitLines(text);
  // Words of the paragraph being collected, each with the place of its first character.
  std::vector<std::vector<TextChar>> words;

  // Greedy fill: a line holding 40 characters takes a 6-character word (40 + 1 + 6 = 47), but a
  // 7-character word needs 48, so the line goes out and the word starts a new one. A line is never
  // empty when it overflows, because a word alone needs at most 47, so lineStart is set by then.
  // lineStart points into words, which is cleared only after the last add.
  auto flushParagraph = [&]() {
    ArticleLine line;
    const TextChar* lineStart = nullptr;
    for (const auto& word : words) {
      if (word.size() > kArticleLineLength) {
        throw SourceError(
            fileName, word.front().line, word.front().column,
            "word of " + std::to_string(word.size()) + " characters does not fit in a line of 47");
      }
      const std::size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (needed > kArticleLineLength) {
        out.add(std::move(line), *lineStart);
        line.clear();
      }
      if (line.empty()) {
        lineStart = &word.front();
      } else {
        line.push_back(' ');
      }
      for (const auto& c : word) line.push_back(c.code);
    }
    // A paragraph with no words adds nothing.
    if (lineStart != nullptr) out.add(std::move(line), *lineStart);
    words.clear();
  };

  for (const SourceLine& line : lines) {
    if (isBlankLine(line)) {
      flushParagraph();
      out.addBlank(line.number);
    } else if (line.chars.front().code == ' ') {
      flushParagraph();
      if (line.chars.size() > kArticleLineLength) {
        // This is the 48th character, the first that does not fit.
        const TextChar& past = line.chars[kArticleLineLength];
        throw SourceError(
            fileName, past.line, past.column,
            "a line kept as it stands (it starts with a space) must fit in 47 columns");
      }
      std::size_t end = line.chars.size();
      while (line.chars[end - 1].code == ' ') --end;
      ArticleLine kept;
      for (std::size_t i = 0; i < end; ++i) kept.push_back(line.chars[i].code);
      out.add(std::move(kept), line.chars.front());
    } else {
      std::vector<TextChar> word;
      // A source line end also ends a word, so the lines of a paragraph join with one space.
      for (const TextChar& c : line.chars) {
        if (c.code == ' ') {
          if (!word.empty()) words.push_back(std::move(word));
          word.clear();
        } else {
          word.push_back(c);
        }
      }
      if (!word.empty()) words.push_back(std::move(word));
    }
  }
  flushParagraph();
  // splitLines always yields at least one line, so back() is valid.
  return out.finish(lines.back().number);
}

}  // namespace mag
