/*
 * Turns an issue directory back into editable sources inside a StagedDir, so nothing reaches OUT
 * until the final commit. It first runs the reader tour, so whatever stops the reader stops the
 * unpack before anything is written. Then each file the reader opens is read through
 * readIssueFile, decoded, and written into the staging folder through SourceWriter. The text byte
 * offset comes from the options, or from guessTextOffset counting byte frequencies over all
 * article files. The same offset shifts both article and description codes and is recorded in
 * issue.toml. Any throw before commit leaves OUT untouched, and the StagedDir destructor then
 * removes the staging folder.
 */
#include "unpack_issue.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli.h"
#include "exact_sources.h"
#include "format/article.h"
#include "format/cp437.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/issue_file.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "format/playable_module.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"
#include "reader_tour.h"
#include "staged_dir.h"

namespace magkit {

namespace {

// The name is the one openIssueFile found, which can differ from the name asked for, so every
// later error names the file as it is on disk.
struct IssueBytes {
  std::string name;  // as on disk
  std::vector<std::uint8_t> bytes;
};

// A file the reader opens, found by its rule; a file larger than the reader reads is an error
// rather than silently cut, since build would then give other bytes.
IssueBytes readIssueFile(const fs::path& dir, std::string_view wanted, std::size_t maxBytes,
                         bool mayBeLonger = false) {
  // opened.name is used for the path even when the fault is NoSuchName, so the message names what
  // was looked for inside dir.
  mag::OpenedIssueFile opened = mag::openIssueFile(dir, wanted);
  const std::string path = (dir / opened.name).string();
  if (opened.fault == mag::IssueFileFault::NoSuchName)
    throw mag::SourceError(path, "no such file in the issue directory");
  if (opened.fault != mag::IssueFileFault::None) {
    throw mag::SourceError(
        path, "cannot be read: " + mag::describeIssueFileFault(opened.fault, opened.error));
  }
  // With mayBeLonger the size check is skipped and readStart keeps only the first maxBytes,
  // dropping bytes the reader never reads.
  if (opened.file.size() > maxBytes && !mayBeLonger) {
    throw mag::SourceError(path, std::to_string(opened.file.size()) + " bytes, more than the " +
                                     std::to_string(maxBytes) + " the reader reads of it");
  }
  return {opened.name, opened.file.readStart(maxBytes, path)};
}

// The reader's reading of one description: index entry, record, characters.
std::vector<std::uint8_t> descriptionOf(const std::vector<std::uint8_t>& file, int item,
                                        const std::string& name) {
  // recordOf goes through the index entry to the record; the fault tells which of the two ran past
  // the end of the file.
  const mag::DescriptionRecord record = mag::recordOf(file, item);
  if (record.fault != mag::RecordFault::None) {
    throw mag::SourceError(
        name, std::string(record.fault == mag::RecordFault::IndexPastEnd ? "the index entry"
                                                                         : "the record") +
                  " of item " + std::to_string(item) + " lies past the end of the file");
  }
  std::vector<std::uint8_t> codes;
  // The codes still carry the text offset here; unpackIssue shifts them with the same difference
  // as the articles.
  for (std::uint8_t b : record.stored) codes.push_back(mag::decodeTextByte(b));
  return codes;
}

std::string percent(double share) {
  char buf[16];
  // One decimal place, e.g. a share of 0.1234 gives "12.3%".
  std::snprintf(buf, sizeof buf, "%.1f%%", 100 * share);
  return buf;
}

class SourceWriter {
 public:
  // Holds only a reference, so the StagedDir must outlive the writer.
  explicit SourceWriter(const StagedDir& staged) : staged_(staged) {}
  void bytes(const std::string& relative, std::span<const std::uint8_t> data) {
    // makeFolder creates the folders between the staging directory and the file first, so callers
    // pass plain relative paths such as "pictures/disk.png".
    mag::writeFileBytes(
        staged_.makeFolder(fs::path(relative).parent_path()) / fs::path(relative).filename(), data);
  }
  void text(const std::string& relative, const std::string& data) {
    bytes(relative, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  }

 private:
  const StagedDir& staged_;
};

// The file paths here must match the ones unpackIssue writes; the offset is the one the articles
// were decoded with.
std::string manifest(const fs::path& issueDir, std::uint8_t offset) {
  std::string toml =
      "# Unpacked by magkit from " + fs::absolute(issueDir).lexically_normal().string() +
      ".\n# magkit build of this directory gives the issue's files again.\n\n"
      "[palette]\n"
      "# Each picture is an indexed PNG: its indices are the reader's palette registers, its\n"
      "# palette is the picture's own (the title's is the one the reader shows).\n"
      "indexed = true\n\n"
      "[pictures]\n"
      "title = \"pictures/disk.png\"\n"
      "article = \"pictures/mag3.png\"\n"
      "menu = \"pictures/mag2.png\"\n\n"
      "[font]\n"
      "glyphs = \"font/glyphs.txt\"\n"
      "pointer = \"font/pointer.txt\"\n"
      "# The font sheet as it was; build draws the glyphs and the pointer over it.\n"
      "sheet = \"pictures/magalpha.png\"\n\n"
      "[music]\n"
      "module = \"music/magissu1.mod\"\n"
      "overlay = \"music/GoldPlay.ovl\"\n\n"
      "[text]\n"
      "# Added to each character's code page 437 code when stored.\n"
      "offset = " +
      std::to_string(offset) +
      "\n\n"
      "[articles]\n"
      "# Pre-wrapped: each line of the text is one line of the article, kept as it stands.\n";
  // One inline table per article item, pointing at the same stem under articles/ and
  // descriptions/.
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    toml += std::string(1, letter) + " = { text = \"articles/" + mag::articleStem(letter) +
            ".txt\", description = \"descriptions/" + mag::articleStem(letter) +
            ".txt\", prewrapped = true }\n";
  }
  return toml;
}

}  // namespace

OffsetGuess guessTextOffset(std::span<const std::vector<std::uint8_t>> articleFiles) {
  std::array<std::uint64_t, 256> counts{};
  std::uint64_t total = 0;
  for (const auto& file : articleFiles) {
    for (std::uint8_t b : file) ++counts[b];
    total += file.size();
  }
  OffsetGuess guess;
  // With no article bytes at all, this falls back to mag::TextByteOffset with low confidence; the
  // shares and lead stay 0.
  if (total == 0) {
    guess.offset = mag::TextByteOffset;
    guess.confidence = "low";
    return guess;
  }
  // max_element returns the first of equal counts, so the lowest byte value wins a tie.
  const auto top =
      static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  // Only the top index is skipped, so a tie for most frequent gives second == counts[top] and a
  // lead of 1.
  std::uint64_t second = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    if (b != top) second = std::max(second, counts[b]);
  }
  // The top byte is taken to be the stored space (32), wrapping mod 256. For example, top 122
  // gives 90 (5Ah), and top 10 wraps to 234.
  guess.offset = static_cast<std::uint8_t>(top - ' ');
  guess.spaceShare = static_cast<double>(counts[top]) / static_cast<double>(total);
  // second is 0 only when a single byte value occurs, and then the lead is that byte's count.
  guess.lead = second == 0 ? static_cast<double>(counts[top])
                           : static_cast<double>(counts[top]) / static_cast<double>(second);
  std::uint64_t inFont = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    // b - offset wraps in uint8_t. With offset 90, byte 122 decodes to 32, the space.
    if (mag::isFontCode(static_cast<std::uint8_t>(b - guess.offset))) inFont += counts[b];
  }
  guess.fontShare = static_cast<double>(inFont) / static_cast<double>(total);
  // For example, a lead of 1.5 with fontShare 0.95 fails "high" but meets "medium".
  guess.confidence = guess.lead >= 2 && guess.fontShare >= 0.99    ? "high"
                     : guess.lead >= 1.3 && guess.fontShare >= 0.9 ? "medium"
                                                                   : "low";
  return guess;
}

std::string describeGuess(const OffsetGuess& g) {
  char lead[32];
  std::snprintf(lead, sizeof lead, "%.1f", g.lead);
  return "text byte offset " + std::to_string(g.offset) + " (" + mag::hexByte(g.offset) +
         "): the space would be " + percent(g.spaceShare) + " of the article bytes, " + lead +
         " times the next most frequent byte; " + percent(g.fontShare) +
         " of the characters are in the font; confidence " + g.confidence;
}

void unpackIssue(const fs::path& issueDir, const fs::path& out, const UnpackOptions& options) {
  std::error_code ec;
  // Checked before StagedDir, so a bad issue directory throws before anything is swept or created
  // beside OUT.
  if (!fs::is_directory(issueDir, ec)) throw mag::SourceError(issueDir.string(), "not a directory");
  // mayReplace always refuses and kind is nullptr, so only a missing or empty OUT can be replaced.
  StagedDir staged(
      out, [](const fs::path&) { return false; }, nullptr, options.notes);

  cli::say(options.progress, "reading " + issueDir.string() + " with the reader");
  // Run before any output is read or written, so a reader stop ends the unpack with the reader's
  // own words.
  runReaderTour(issueDir, false);

  SourceWriter write(staged);
  const std::array<std::pair<std::string_view, const char*>, 4> pictures = {
      {{mag::kTitlePictureFile, "disk"},
       {mag::kArticlePictureFile, "mag3"},
       {mag::kMenuPictureFile, "mag2"},
       {mag::kFontSheetFile, "magalpha"}}};
  cli::say(options.progress, "pictures and the font");
  for (const auto& [file, stem] : pictures) {
    // Picture files may be longer than kPictureFileSize; only that many bytes are decoded.
    const IssueBytes bytes = readIssueFile(issueDir, file, mag::kPictureFileSize, true);
    const std::string path = (issueDir / bytes.name).string();
    const mag::PictureFile picture = mag::decodePicture(bytes.bytes, path);
    write.bytes(std::string("pictures/") + stem + ".png", mag::encodePicturePng(picture));
    // The font sheet is written as a picture too, and the glyphs and pointer are also captured
    // from its pixels.
    if (file == mag::kFontSheetFile) {
      const mag::Font font = mag::captureFont(picture.pixels);
      const mag::PointerImage pointer = mag::capturePointer(picture.pixels);
      write.text("font/glyphs.txt", mag::writeGlyphFile(font));
      write.text("font/pointer.txt", mag::writePointerFile(pointer));
    }
  }

  std::vector<IssueBytes> articles;
  std::vector<std::vector<std::uint8_t>> articleBytes;
  for (int item : mag::kArticleItems) {
    articles.push_back(readIssueFile(issueDir, mag::articleFileName(mag::articleLetter(item)),
                                     mag::kArticleReadableBytes));
    // A copy is kept in articleBytes because guessTextOffset takes a span of plain byte vectors.
    articleBytes.push_back(articles.back().bytes);
  }
  std::uint8_t offset = mag::TextByteOffset;
  if (options.offset) {
    offset = *options.offset;
  } else {
    const OffsetGuess guess = guessTextOffset(articleBytes);
    offset = guess.offset;
    cli::say(options.progress, describeGuess(guess));
  }
  const int difference = offsetDifference(offset);

  cli::say(options.progress, "articles and descriptions");
  const IssueBytes descriptions =
      readIssueFile(issueDir, mag::kDescriptionFileName, mag::kDescriptionReadableBytes, true);
  for (std::size_t i = 0; i < mag::kArticleItems.size(); ++i) {
    const int item = mag::kArticleItems[i];
    const char letter = mag::articleLetter(item);
    const std::string path = (issueDir / articles[i].name).string();
    std::vector<std::uint8_t> stored = articles[i].bytes;
    // Both the articles and the descriptions are shifted by -difference, so they decode with the
    // same offset.
    shiftCodes(stored, -difference);
    std::string text;
    int lineNo = 0;
    for (const mag::ArticleLine& line : mag::decodeArticle(stored, path)) {
      ++lineNo;
      for (std::size_t c = 0; c < line.size(); ++c) {
        // A line feed or carriage return inside a decoded line most likely means a wrong offset;
        // the column reported is 1-based.
        if (line[c] == '\n' || line[c] == '\r') {
          throw mag::SourceError(
              path, lineNo, static_cast<int>(c + 1),
              "holds a " + std::string(line[c] == '\n' ? "line feed" : "carriage return") +
                  ", which a text file cannot keep inside a line (is the text offset right?)");
        }
      }
      // Trailing spaces of the padded lines are dropped before conversion to UTF-8.
      std::size_t end = line.size();
      while (end > 0 && line[end - 1] == ' ') --end;
      text += mag::cp437ToUtf8(std::span(line).first(end)) + "\n";
    }
    write.text("articles/" + mag::articleStem(letter) + ".txt", text);

    auto codes = descriptionOf(descriptions.bytes, item, (issueDir / descriptions.name).string());
    shiftCodes(codes, -difference);
    write.text("descriptions/" + mag::articleStem(letter) + ".txt", mag::cp437ToUtf8(codes) + "\n");
  }

  cli::say(options.progress, "music");
  // Unlike the pictures, the module and the overlay throw when longer than their maximum.
  write.bytes("music/magissu1.mod",
              readIssueFile(issueDir, mag::kModuleFile, mag::kModuleMaxBytes).bytes);
  write.bytes("music/GoldPlay.ovl",
              readIssueFile(issueDir, mag::kOverlayFile, mag::kOverlayMaxBytes).bytes);
  // The manifest is written last, then commit swaps the staging folder into OUT; commit throws if
  // OUT appeared or changed meanwhile.
  write.text("issue.toml", manifest(issueDir, offset));
  staged.commit();
}

}  // namespace magkit
