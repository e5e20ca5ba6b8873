/*
 * Turns an issue's source directory into the bytes of every issue file, then writes them into OUT
 * in one swap. makeIssue reads the manifest, parses the glyph and pointer files, and maps the four
 * pictures either each with its own palette or onto one palette shared by all and bounded by the
 * manifest's fixed colours. It then draws the font and pointer onto the font sheet, encodes
 * articles and descriptions shifted by the manifest's text offset, and takes the module as given
 * or builds it from a score. Font characters that are missing are collected over every text and
 * thrown together; any other SourceError is thrown at once. writeIssue writes everything into a
 * StagedDir and commits it only after every file is written.
 */
#include "build_issue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "decoder/worker_process.h"
#include "exact_sources.h"
#include "format/article.h"
#include "format/cp437.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/font_text.h"
#include "format/issue_files.h"
#include "format/module.h"
#include "format/picture.h"
#include "format/playable_module.h"
#include "format/source_error.h"
#include "manifest.h"
#include "score.h"
#include "staged_dir.h"

namespace magkit {

namespace {

// What each source may weigh: far above what a good one needs (the sample's largest picture
// is 30 KB, its longest article 6 KB), far below what would strain the machine, since each is
// read whole.
constexpr std::uint64_t kPictureMaxBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kArticleMaxBytes = 256 * 1024;     // 681 lines of 47 in any spacing
constexpr std::uint64_t kDescriptionMaxBytes = 16 * 1024;  // 254 characters
constexpr std::uint64_t kGlyphFileMaxBytes = 256 * 1024;   // 103 glyphs of 8 lines
constexpr std::uint64_t kPointerFileMaxBytes = 16 * 1024;  // 11 rows
constexpr std::uint64_t kScoreMaxBytes = std::uint64_t{1} << 20;

// A register is usable only when it is below the count of fixed colours: with 16 fixed colours,
// registers 0..15 pass and 16 throws.
void checkRegisters(int highestRegister, std::size_t fixedCount, const fs::path& file,
                    const Manifest& m) {
  if (static_cast<std::size_t>(highestRegister) >= fixedCount) {
    throw mag::SourceError(
        file.string(), "uses palette register " + std::to_string(highestRegister) + ", but " +
                           m.file.string() + " gives only " + std::to_string(fixedCount) +
                           " fixed colours (registers 0.." + std::to_string(fixedCount - 1) + ")");
  }
}

// Reads one PNG, capped in size, and maps it onto the shared palette; the palette itself is copied
// onto the pictures only after the last one is mapped.
mag::PictureFile mapPicture(mag::SharedPalette& palette, const fs::path& png) {
  const std::string name = png.string();
  const auto bytes = mag::readFileBytes(png, kPictureMaxBytes, "a picture");
  // The size from the header first: a small file may declare a huge image.
  mag::requirePngSize(bytes, name, mag::kScreenWidth, mag::kScreenHeight);
  mag::PictureFile picture;
  picture.pixels =
      palette.mapImage(mag::decodePng(bytes, name, mag::kScreenWidth, mag::kScreenHeight), name);
  return picture;
}

// Gives the stored codes of one description, or an empty vector once any character is missing from
// the font. It throws SourceError for text that is too long or that runs below the panel, and adds
// a warning for lines that touch.
std::vector<std::uint8_t> describe(const fs::path& file, const mag::Font& font,
                                   mag::LackingCharacters& lacking,
                                   std::vector<std::string>* warnings) {
  const std::string name = file.string();
  auto text = mag::readFontText(mag::readSourceText(file, kDescriptionMaxBytes, "a description"),
                                name, &lacking);
  // Layout is judged only on texts the font can draw; the missing characters come first.
  if (!lacking.empty()) return {};
  // The last line end closes the file; it is not a line feed for the panel.
  while (!text.empty() && text.back().code == '\n') text.pop_back();
  // The character at index kDescriptionMaxLength is the first one too many: with 260 characters,
  // the error points at the 255th.
  if (text.size() > mag::kDescriptionMaxLength) {
    const auto& past = text[mag::kDescriptionMaxLength];
    throw mag::SourceError(
        name, past.line, past.column,
        "a description has at most 254 characters, this one " + std::to_string(text.size()));
  }
  std::vector<std::uint8_t> codes;
  for (const auto& c : text) codes.push_back(c.code);
  const auto glyphs = mag::layoutDescription(codes);
  // The layout may report the closing space that it adds, whose index equals text.size(); that
  // case points one column past the last character, or at 1:1 for an empty text.
  if (const auto below = mag::firstGlyphBelowPanel(glyphs, font)) {
    // The appended space has no place in the source; point just past the text.
    const mag::TextChar where = below->index < text.size()
                                    ? text[below->index]
                                    : mag::TextChar{' ', text.empty() ? 1 : text.back().line,
                                                    text.empty() ? 1 : text.back().column + 1};
    throw mag::SourceError(
        name, where.line, where.column,
        "the description runs below the panel from here (its glyph would be drawn at y " +
            std::to_string(below->y) + ", the panel ends at y 191)");
  }
  // The advice is kept only when the caller gave a warnings list; the word index locates its line
  // and column in the source.
  if (const auto word = mag::firstEstimateWrap(codes); word && warnings != nullptr) {
    const mag::TextChar& at = text[*word];
    warnings->push_back(name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                        ": " + mag::estimateWrapAdvice(codes, *word));
  }
  return codes;
}

}  // namespace

IssueFiles makeIssue(const fs::path& sourceDir, std::ostream* progress,
                     std::vector<std::string>* warnings) {
  cli::say(progress, "reading " + (sourceDir / "issue.toml").string());
  const Manifest m = readManifest(sourceDir);

  cli::say(progress, "font and pointer");
  // Both parsers write the highest register they use into this variable, so each check directly
  // follows its parse.
  int highest = 0;
  const mag::Font font =
      mag::parseGlyphFile(mag::readSourceText(m.glyphs, kGlyphFileMaxBytes, "a glyph file"),
                          m.glyphs.string(), &highest);
  // With indexed pictures each picture brings its own palette, so the fixed-colour bound does not
  // apply.
  if (!m.indexedPictures) checkRegisters(highest, m.fixedColours.size(), m.glyphs, m);
  const mag::PointerImage pointer =
      mag::parsePointerFile(mag::readSourceText(m.pointer, kPointerFileMaxBytes, "a pointer file"),
                            m.pointer.string(), &highest);
  if (!m.indexedPictures) checkRegisters(highest, m.fixedColours.size(), m.pointer, m);

  mag::PictureFile title, article, menu, sheet;
  if (m.indexedPictures) {
    cli::say(progress, "pictures, each with its own palette");
    title = readIndexedPicture(m.titlePicture);
    article = readIndexedPicture(m.articlePicture);
    menu = readIndexedPicture(m.menuPicture);
    if (m.fontSheet) {
      sheet = readIndexedPicture(*m.fontSheet);
    } else {
      // Without its own sheet picture the sheet borrows the title's palette, and the font and
      // pointer are drawn over its default pixels.
      sheet.palette = title.palette;
    }
    drawFontOver(sheet.pixels, font, pointer);
  } else {
    cli::say(progress, "pictures and their shared palette");
    mag::SharedPalette shared(m.fixedColours);
    title = mapPicture(shared, m.titlePicture);
    article = mapPicture(shared, m.articlePicture);
    menu = mapPicture(shared, m.menuPicture);
    // Without a sheet source the sheet stays default-constructed; the font and pointer are still
    // drawn over it.
    if (m.fontSheet) sheet = mapPicture(shared, *m.fontSheet);
    drawFontOver(sheet.pixels, font, pointer);
    cli::say(progress, std::to_string(shared.size()) + " colours in the palette");
    // Assigned after all mapping, so every picture carries the final palette, including colours
    // that later pictures added.
    for (auto* p : {&title, &article, &menu, &sheet}) p->palette = shared.palette();
  }

  IssueFiles files;
  files[std::string(mag::kTitlePictureFile)] = mag::encodePicture(title);
  files[std::string(mag::kFontSheetFile)] = mag::encodePicture(sheet);
  files[std::string(mag::kArticlePictureFile)] = mag::encodePicture(article);
  files[std::string(mag::kMenuPictureFile)] = mag::encodePicture(menu);

  cli::say(progress, "articles and descriptions");
  // The reader skips an article whose file is not there: its cell does nothing.
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    const bool given = std::any_of(m.articles.begin(), m.articles.end(),
                                   [letter](const ArticleSource& a) { return a.letter == letter; });
    if (!given && warnings != nullptr) {
      warnings->push_back((sourceDir / "issue.toml").string() + ": [articles] has no " +
                          std::string(1, letter) + ": a click on cell " + std::string(1, letter) +
                          " will do nothing, so draw that cell of the menu picture empty");
    }
  }
  mag::DescriptionFile descriptions;
  mag::LackingCharacters lacking;
  for (const ArticleSource& a : m.articles) {
    try {
      const auto text =
          mag::readFontText(mag::readSourceText(a.text, kArticleMaxBytes, "an article text"),
                            a.text.string(), &lacking);
      // lacking accumulates over all articles, so once any character is missing no later article
      // is encoded, but reading goes on to collect further missing characters.
      if (lacking.empty()) {
        auto stored = mag::encodeArticle(a.prewrapped ? keepArticleLines(text, a.text.string())
                                                      : mag::wrapArticle(text, a.text.string()));
        // Encoding and shifting both happen in memory; nothing reaches disk before writeIssue.
        shiftCodes(stored, offsetDifference(m.textOffset));
        files[mag::articleFileName(a.letter)] = std::move(stored);
      }
      // Each letter indexes its own slot: 'C' fills texts[2].
      auto& description = descriptions.texts[static_cast<std::size_t>(a.letter - 'A')];
      description = describe(a.description, font, lacking, warnings);
      // The shift does nothing to the empty vector that describe returns once characters are
      // missing.
      shiftCodes(description, offsetDifference(m.textOffset));
    } catch (const mag::SourceError& e) {
      // Another mistake after missing characters: report those too, then this one.
      if (lacking.empty()) throw;
      lacking.shown.push_back(e);
      ++lacking.total;
      // Otherwise the error joins the missing characters and they are all thrown together, so no
      // later article is read.
      lacking.throwIfAny();
    }
  }
  // Reaching this point with missing characters collected throws them all; descriptions are
  // encoded only for a text without gaps.
  lacking.throwIfAny();
  files[std::string(mag::kDescriptionFileName)] = mag::encodeDescriptions(descriptions);

  cli::say(progress, "music");
  // The module source is taken as it is; otherwise a score is parsed and encoded.
  if (m.module) {
    auto bytes = mag::readFileBytes(*m.module, mag::kModuleMaxBytes, "a module");
    mag::decodeModule(bytes, m.module->string());  // only to refuse what is not a module
    // ...and what the reader's player would refuse.
    if (const mag::ModuleVerdict verdict = mag::decoder::judgeModule(bytes); !verdict.playable) {
      throw mag::SourceError(m.module->string(),
                             "not a module libxmp can play (" + verdict.why + ")");
    }
    files[std::string(mag::kModuleFile)] = std::move(bytes);
  } else {
    const auto module =
        parseScore(mag::readSourceText(*m.score, kScoreMaxBytes, "a score"), m.score->string());
    files[std::string(mag::kModuleFile)] = mag::encodeModule(module);
  }
  // Without an overlay in the manifest, the fixed placeholder bytes are stored under the overlay's
  // name.
  files[std::string(mag::kOverlayFile)] =
      m.overlay ? mag::readFileBytes(*m.overlay, mag::kOverlayMaxBytes, "a player overlay")
                : std::vector<std::uint8_t>(mag::kOverlayPlaceholder.begin(),
                                            mag::kOverlayPlaceholder.end());
  return files;
}

// Builds a predicate for what OUT may already hold and hands it to StagedDir, which owns the
// directory next to OUT and the final swap.
void writeIssue(const IssueFiles& files, const fs::path& outDir, std::ostream* notes) {
  const auto known = mag::issueFileNames();
  // Only what an earlier build wrote may be replaced: issue files, nothing beside them.
  const auto isEarlierBuild = [&](const fs::path& dir) {
    std::error_code ec;
    // An iteration error sets ec and stops the loop, so the lambda then returns false; an empty
    // directory passes.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      // Any subdirectory, link or unknown name means OUT is not an earlier build, and it is left
      // as it is.
      if (!entry.is_regular_file(ec) ||
          std::find(known.begin(), known.end(), entry.path().filename().string()) == known.end())
        return false;
    }
    return !ec;
  };
  StagedDir staged(outDir, isEarlierBuild, "an issue magkit built", notes);
  for (const auto& [name, bytes] : files) mag::writeFileBytes(staged.path() / name, bytes);
  // Until commit, OUT keeps its earlier contents; an exception thrown while writing leaves it
  // unchanged.
  staged.commit();
}

}  // namespace magkit
