#include "build_issue.h"

#include <unistd.h>

#include <algorithm>

#include "format/article.h"
#include "format/cp437.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/font_text.h"
#include "format/issue_files.h"
#include "format/module.h"
#include "format/picture.h"
#include "format/source_error.h"
#include "exact_sources.h"
#include "manifest.h"

namespace magkit {

namespace {

constexpr std::uint64_t kOverlayMaxBytes = 640 * 1024;  // it goes onto the DOS heap whole

void say(std::ostream* progress, const std::string& line) {
  if (progress != nullptr) *progress << "magkit: " << line << std::endl;
}

void checkDigits(int highestDigit, std::size_t fixedCount, const fs::path& file, const Manifest& m) {
  if (static_cast<std::size_t>(highestDigit) >= fixedCount) {
    throw mag::SourceError(file.string(), "uses palette digit " + std::to_string(highestDigit) + ", but " +
                                              m.file.string() + " gives only " + std::to_string(fixedCount) +
                                              " fixed colours (registers 0.." + std::to_string(fixedCount - 1) + ")");
  }
}

mag::PictureFile mapPicture(mag::SharedPalette& palette, const fs::path& png) {
  mag::PictureFile picture;
  picture.pixels = palette.mapImage(mag::decodePng(mag::readFileBytes(png), png.string()), png.string());
  return picture;
}

std::vector<std::uint8_t> describe(const fs::path& file, const mag::Font& font) {
  const std::string name = file.string();
  auto text = mag::readFontText(mag::readFileText(file), name);
  // The last line end closes the file; it is not a line feed for the panel.
  while (!text.empty() && text.back().code == '\n') text.pop_back();
  if (text.size() > mag::kDescriptionMaxLength) {
    const auto& past = text[mag::kDescriptionMaxLength];
    throw mag::SourceError(name, past.line, past.column,
                           "a description has at most 254 characters, this one " + std::to_string(text.size()));
  }
  std::vector<std::uint8_t> codes;
  for (const auto& c : text) codes.push_back(c.code);
  const auto glyphs = mag::layoutDescription(codes);
  if (const auto below = mag::firstGlyphBelowPanel(glyphs, font)) {
    // The appended space has no place in the source; point just past the text.
    const mag::TextChar where =
        below->index < text.size() ? text[below->index]
                                   : mag::TextChar{' ', text.empty() ? 1 : text.back().line,
                                                   text.empty() ? 1 : text.back().column + 1};
    throw mag::SourceError(name, where.line, where.column,
                           "the description runs below the panel from here (its glyph would be drawn at y " +
                               std::to_string(below->y) + ", the panel ends at y 191)");
  }
  return codes;
}

}  // namespace

IssueFiles makeIssue(const fs::path& sourceDir, std::ostream* progress) {
  say(progress, "reading " + (sourceDir / "issue.toml").string());
  const Manifest m = readManifest(sourceDir);

  say(progress, "font and pointer");
  int highest = 0;
  const mag::Font font = mag::parseGlyphFile(mag::readFileText(m.glyphs), m.glyphs.string(), &highest);
  if (!m.indexedPictures) checkDigits(highest, m.fixedColours.size(), m.glyphs, m);
  const mag::PointerImage pointer = mag::parsePointerFile(mag::readFileText(m.pointer), m.pointer.string(), &highest);
  if (!m.indexedPictures) checkDigits(highest, m.fixedColours.size(), m.pointer, m);

  mag::PictureFile title, article, menu, sheet;
  if (m.indexedPictures) {
    say(progress, "pictures, each with its own palette");
    title = readIndexedPicture(m.titlePicture);
    article = readIndexedPicture(m.articlePicture);
    menu = readIndexedPicture(m.menuPicture);
    if (m.fontSheet) {
      sheet = readIndexedPicture(*m.fontSheet);
    } else {
      sheet.palette = title.palette;
    }
    drawFontOver(sheet.pixels, font, pointer);
  } else {
    say(progress, "pictures and their shared palette");
    mag::SharedPalette shared(m.fixedColours);
    title = mapPicture(shared, m.titlePicture);
    article = mapPicture(shared, m.articlePicture);
    menu = mapPicture(shared, m.menuPicture);
    if (m.fontSheet) sheet = mapPicture(shared, *m.fontSheet);
    drawFontOver(sheet.pixels, font, pointer);
    say(progress, std::to_string(shared.size()) + " colours in the palette");
    for (auto* p : {&title, &article, &menu, &sheet}) p->palette = shared.palette();
  }

  IssueFiles files;
  files[std::string(mag::kTitlePictureFile)] = mag::encodePicture(title);
  files[std::string(mag::kFontSheetFile)] = mag::encodePicture(sheet);
  files[std::string(mag::kArticlePictureFile)] = mag::encodePicture(article);
  files[std::string(mag::kMenuPictureFile)] = mag::encodePicture(menu);

  say(progress, "articles and descriptions");
  mag::DescriptionFile descriptions;
  for (const ArticleSource& a : m.articles) {
    const auto text = mag::readFontText(mag::readFileText(a.text), a.text.string());
    auto stored = mag::encodeArticle(a.prewrapped ? keepArticleLines(text, a.text.string())
                                                  : mag::wrapArticle(text, a.text.string()));
    shiftCodes(stored, offsetDifference(m.textOffset));
    files[mag::articleFileName(a.letter)] = std::move(stored);
    auto& description = descriptions.texts[static_cast<std::size_t>(a.letter - 'A')];
    description = describe(a.description, font);
    shiftCodes(description, offsetDifference(m.textOffset));
  }
  files[std::string(mag::kDescriptionFileName)] = mag::encodeDescriptions(descriptions);

  say(progress, "music");
  if (m.module) {
    auto bytes = mag::readFileBytes(*m.module);
    mag::decodeModule(bytes, m.module->string());  // only to refuse what is not a module
    files[std::string(mag::kModuleFile)] = std::move(bytes);
  } else {
    const auto module = mag::parseScore(mag::readFileText(*m.score), m.score->string());
    files[std::string(mag::kModuleFile)] = mag::encodeModule(module);
  }
  files[std::string(mag::kOverlayFile)] =
      m.overlay ? mag::readFileBytes(*m.overlay, kOverlayMaxBytes, "a player overlay")
                : std::vector<std::uint8_t>(mag::kOverlayPlaceholder.begin(), mag::kOverlayPlaceholder.end());
  return files;
}

void writeIssue(const IssueFiles& files, const fs::path& outDir) {
  fs::path out = fs::absolute(outDir).lexically_normal();
  if (out.filename().empty()) out = out.parent_path();
  const std::string outName = out.string();
  std::error_code ec;
  if (fs::exists(out)) {
    if (!fs::is_directory(out)) throw mag::SourceError(outName, "exists and is not a directory; not replacing it");
    const auto known = mag::issueFileNames();
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || std::find(known.begin(), known.end(), name) == known.end()) {
        throw mag::SourceError(outName, "holds \"" + name + "\", which is not an issue file; not replacing it");
      }
    }
  }
  if (!fs::is_directory(out.parent_path())) throw mag::SourceError(outName, "its parent directory does not exist");

  const std::string stem = "." + out.filename().string() + ".magkit-" + std::to_string(::getpid());
  const fs::path temp = out.parent_path() / (stem + ".new");
  const fs::path old = out.parent_path() / (stem + ".old");
  fs::remove_all(temp, ec);
  if (!fs::create_directory(temp, ec) || ec) throw mag::SourceError(temp.string(), "cannot create: " + ec.message());
  try {
    for (const auto& [name, bytes] : files) mag::writeFileBytes(temp / name, bytes);
    if (fs::exists(out)) {
      fs::rename(out, old);
      try {
        fs::rename(temp, out);
      } catch (...) {
        fs::rename(old, out);
        throw;
      }
      fs::remove_all(old, ec);
    } else {
      fs::rename(temp, out);
    }
  } catch (const fs::filesystem_error& e) {
    fs::remove_all(temp, ec);
    throw mag::SourceError(outName, std::string("cannot write the issue: ") + e.code().message());
  } catch (...) {
    fs::remove_all(temp, ec);
    throw;
  }
}

}  // namespace magkit
