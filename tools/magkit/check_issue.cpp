/*
 * Checks a built issue directory the way the reader will read it, collecting every finding and
 * warning rather than stopping at the first. Checker::run goes through a fixed order: the
 * pictures, the font sheet, the articles, the descriptions, the overlay and the module.
 * checkFontSheet uses the sheet bytes that checkPicture keeps, and checkDescriptions uses the font
 * captured from them, so that order matters. Each file is opened through open, which follows the
 * reader's name rule and reads no more bytes than the reader would. The free functions render
 * findings as text lines or as one JSON object, and isSourceDirectory tells sources from a built
 * issue.
 */
#include "check_issue.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "decoder/worker_process.h"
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
#include "format/utf8.h"

namespace magkit {

namespace fs = std::filesystem;

namespace {

std::string describeCode(std::uint8_t code) {
  // The stored code's hex form, followed by a description of the character that code stands for in
  // CP437.
  return mag::hexByte(code) + " " + mag::describeCodePoint(mag::cp437ToUnicode(code));
}

// One use: a fresh Checker per directory, whose state is filled by the checks in the order run
// calls them.
class Checker {
 public:
  explicit Checker(const fs::path& dir) : dir_(dir) {}

  std::vector<Finding> run(std::vector<Finding>* warnings) {
    for (auto name : mag::kPictureFiles) checkPicture(std::string(name));
    checkFontSheet();
    for (int item : mag::kArticleItems)
      checkArticle(mag::articleFileName(mag::articleLetter(item)));
    checkDescriptions();
    checkOverlay();
    checkModule();
    // Both lists are moved out, so a Checker gives its results only once; warnings are dropped
    // when the caller passes null.
    if (warnings != nullptr) *warnings = std::move(warnings_);
    return std::move(findings_);
  }

 private:
  struct Opened {
    std::string name;                 // as on disk
    std::uint64_t size = 0;           // the whole file's
    std::vector<std::uint8_t> bytes;  // its first bytes, as many as were asked for
  };

  void add(const std::string& file, const std::string& kind, const std::string& message) {
    findings_.push_back({file, kind, message});
  }
  void warn(const std::string& file, const std::string& kind, const std::string& message) {
    warnings_.push_back({file, kind, message});
  }

  // Opens a file as the reader's file layer does (same name rule, same refusals) and reads at
  // most `limit` bytes of it: no more than the reader itself would ever read. A reader that
  // takes the file whole or not at all (the module) reads nothing of a larger one.
  std::optional<Opened> open(const std::string& wanted, std::uint64_t limit,
                             bool wholeOrNothing = false) {
    mag::OpenedIssueFile opened = mag::openIssueFile(dir_, wanted);
    // A missing name is reported under the name that was asked for, since there is no name on
    // disk.
    if (opened.fault == mag::IssueFileFault::NoSuchName) {
      add(wanted, "missing-file", "the issue has no file " + wanted);
      return std::nullopt;
    }
    if (opened.fault != mag::IssueFileFault::None) {
      // Other faults are reported under the name found on disk.
      add(opened.name, "unreadable-file",
          mag::describeIssueFileFault(opened.fault, opened.error) + "; the reader cannot open it");
      return std::nullopt;
    }
    std::uint64_t size = opened.file.size();
    // A module larger than its bound is read not at all, but its size is kept so checkModule can
    // report it as too large.
    if (wholeOrNothing && size > limit) limit = 0;
    // A 70000-byte picture with a limit of 65000 gives 65000 bytes, and a file of 100 bytes gives
    // 100.
    const auto wantedBytes = static_cast<std::size_t>(std::min(size, limit));
    Opened result{opened.name, size, {}};
    try {
      result.bytes = opened.file.read(0, wantedBytes, opened.name);
    } catch (const mag::SourceError& e) {
      // A failed read becomes a finding instead of ending the whole check.
      add(opened.name, "unreadable-file", e.detail());
      return std::nullopt;
    }
    // A file whose size lies (a link into /sys or /proc): what it gave is all there is, and
    // all that is judged.
    if (result.bytes.size() < wantedBytes) {
      add(opened.name, "short-read",
          "reports " + std::to_string(size) + " bytes, gave " +
              std::to_string(result.bytes.size()));
      // The size shrinks to what was read, so later checks judge only those bytes.
      result.size = result.bytes.size();
    }
    return result;
  }

  void checkPicture(const std::string& wanted) {
    // The reader reads one record of 65000 bytes.
    auto file = open(wanted, mag::kPictureFileSize);
    if (!file) return;
    // A short picture gets no palette check, and a short font sheet is never kept, so the font
    // cannot be captured.
    if (file->bytes.size() < mag::kPictureFileSize) {
      add(file->name, "picture-too-short",
          "picture file of " + std::to_string(file->size) +
              " bytes; the reader reads 65000 at once");
      return;
    }
    std::size_t bad = 0;
    std::optional<std::size_t> first;
    // Each palette byte is checked; every three bytes make one register, so byte 7 belongs to
    // register 2.
    for (std::size_t i = 0; i < mag::kPaletteBytes; ++i) {
      if (file->bytes[i] > mag::kMaxDacValue) {
        ++bad;
        if (!first) first = i;
      }
    }
    if (bad > 0) {
      add(file->name, "palette-out-of-range",
          std::to_string(bad) + " palette byte(s) above 63, the first at byte " +
              std::to_string(*first) + " (" + std::to_string(file->bytes[*first]) + ", register " +
              std::to_string(*first / 3) + ")");
    }
    // The font sheet's bytes are kept even when its palette has errors, since the font and pointer
    // lie in the pixels.
    if (wanted == mag::kFontSheetFile) {
      sheet_ = std::move(file->bytes);
      sheetName_ = file->name;
    }
  }

  void checkFontSheet() {
    // Without a sheet, font_ stays empty and the descriptions are judged with a font inked
    // everywhere.
    if (!sheet_) return;
    const auto pixels = std::span(*sheet_).subspan(mag::kPixelOffset, mag::kPixelCount);
    font_ = mag::captureFont(pixels);
    if (mag::isBlank(mag::capturePointer(pixels))) {
      add(sheetName_, "empty-pointer",
          "the pointer rectangle (x 0..9, y 20..30) has no visible pixel, so the pointer is "
          "invisible");
    }
  }

  // Reports the first character the font does not have and how many there are.
  void checkCharacters(std::span<const std::uint8_t> stored, const std::string& where,
                       std::size_t& count, std::string& first, auto describePlace) {
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const std::uint8_t code = mag::decodeTextByte(stored[i]);
      if (mag::isFontCode(code)) continue;
      if (count++ == 0) first = describeCode(code) + " " + where + describePlace(i);
    }
  }

  void checkArticle(const std::string& wanted) {
    // The reader pages through 681 lines at most; what lies beyond is never read.
    auto file = open(wanted, mag::kArticleReadableBytes);
    if (!file) return;
    const auto size = file->size;
    if (size == 0) {
      add(file->name, "article-empty", "the article file is empty; the reader stops reading it");
      return;
    }
    // 100 bytes, for example, are 2 whole lines of 47 plus 6 bytes.
    if (size % mag::kArticleLineLength != 0) {
      add(file->name, "article-partial-line",
          std::to_string(size) +
              " bytes are not whole lines of 47; the reader stops at the partial last line");
    }
    // Integer division drops the partial line, so it is never checked for characters.
    const auto lines = size / mag::kArticleLineLength;
    if (lines > mag::kArticleMaxLines) {
      add(file->name, "article-too-long",
          std::to_string(lines) + " lines; the reader pages through at most 681");
    }
    std::size_t count = 0;
    std::string first;
    // Only lines the reader would page through are checked: at most 681 whole lines.
    const auto shown =
        std::min<std::uint64_t>(lines, mag::kArticleMaxLines) * mag::kArticleLineLength;
    checkCharacters(std::span(file->bytes).first(static_cast<std::size_t>(shown)), "", count, first,
                    [](std::size_t i) {
                      return "at line " + std::to_string(i / mag::kArticleLineLength + 1) +
                             ", column " + std::to_string(i % mag::kArticleLineLength + 1);
                    });
    if (count > 0) {
      add(file->name, "character-outside-font",
          std::to_string(count) + " character(s) the font does not have, the first " + first);
    }
  }

  void checkDescriptions() {
    auto file = open(std::string(mag::kDescriptionFileName), mag::kDescriptionReadableBytes);
    if (!file) return;
    const auto fileSize = file->size;
    mag::Font font = font_.value_or(mag::Font{});
    if (!font_) {
      // Without a readable sheet, judge every glyph as if it were inked to the bottom.
      for (auto& g : font.glyphs) g.fill(1);
    }
    std::size_t count = 0;
    std::string first;
    // Each description is judged independently; every fault except excess length skips the rest of
    // that record's checks.
    for (int item : mag::kArticleItems) {
      const std::string which =
          "the description of item " + std::to_string(item) + " (" + mag::articleLetter(item) + ")";
      // What lies past the readable bytes cannot change the walk, so the file's own size
      // only names the end in messages.
      const mag::DescriptionRecord record = mag::recordOf(file->bytes, item);
      const std::size_t position = record.position;
      if (record.fault == mag::RecordFault::IndexPastEnd) {
        const std::size_t at = mag::descriptionIndexAt(item);
        add(file->name, "index-past-end",
            "the index entry of " + which + " (bytes " + std::to_string(at) + ".." +
                std::to_string(at + 1) + ") lies past the end of the file");
        continue;
      }
      if (record.fault == mag::RecordFault::PositionTooLarge) {
        add(file->name, "position-too-large",
            which + " starts at " + std::to_string(position) +
                "; the reader takes 32768 and more as negative");
        continue;
      }
      if (record.fault == mag::RecordFault::RecordPastEnd) {
        add(file->name, "record-past-end",
            which + " starts at " + std::to_string(position) + ", past the end of the file (" +
                std::to_string(fileSize) + " bytes)");
        continue;
      }
      // An overlong record is still checked for characters and layout unless it also runs past the
      // end.
      if (record.length > mag::kDescriptionMaxLength) {
        add(file->name, "description-too-long",
            which + " has " + std::to_string(record.length) +
                " characters; at most 254 leave room for the closing space");
      }
      if (record.fault == mag::RecordFault::RunsPastEnd) {
        add(file->name, "record-past-end", which + " runs past the end of the file");
        continue;
      }
      const auto stored = record.stored;
      checkCharacters(stored, "in " + which, count, first,
                      [](std::size_t i) { return " at character " + std::to_string(i + 1); });
      std::vector<std::uint8_t> text;
      // Layout works on decoded codes, as the reader draws them, not on the stored bytes.
      for (auto b : stored) text.push_back(mag::decodeTextByte(b));
      const auto glyphs = mag::layoutDescription(text);
      if (const auto below = mag::firstGlyphBelowPanel(glyphs, font)) {
        add(file->name, "description-below-panel",
            which + " runs below the panel (y 152..191): character " +
                std::to_string(below->index + 1) + " is drawn at y " + std::to_string(below->y));
      }
      if (const auto word = mag::firstEstimateWrap(text)) {
        warn(file->name, "description-lines-touch",
             which + ", character " + std::to_string(*word + 1) + ": " +
                 mag::estimateWrapAdvice(text, *word));
      }
    }
    if (count > 0) {
      add(file->name, "character-outside-font",
          std::to_string(count) + " character(s) the font does not have, the first " + first);
    }
  }

  // The overlay goes onto the reader's heap whole, and the picture buffer after it.
  void checkOverlay() {
    // A limit of 0 reads no bytes; only the file's size matters here.
    auto file = open(std::string(mag::kOverlayFile), 0);
    if (!file) return;
    const std::uint64_t needed = mag::heapNeededWithOverlay(file->size);
    if (needed <= mag::kReaderHeapBytes) return;
    // The message chooses between the two stops: the overlay's own block already exceeds the heap,
    // or only the picture buffer after it does.
    add(file->name, "overlay-too-large",
        std::to_string(file->size) + " bytes; with the " + std::to_string(mag::kPictureFileSize) +
            "-byte picture buffer the reader needs " + std::to_string(needed) +
            " bytes of its heap, which holds " + std::to_string(mag::kReaderHeapBytes) +
            (mag::heapBlockBytes(file->size) > mag::kReaderHeapBytes
                 ? "; it stops loading the overlay"
                 : "; it stops when it takes the picture buffer") +
            " (Runtime error 203)");
  }

  // The reader's player reads the module whole, up to its bound, and hands it to the music
  // worker; check has the same worker load it and play it once through, so the two agree.
  void checkModule() {
    // Whole or nothing: a module above the bound comes back with no bytes, and is reported on its
    // size alone.
    auto file = open(std::string(mag::kModuleFile), mag::kModuleMaxBytes, true);
    if (!file) return;
    // Only a module that is neither empty nor too large is handed to the worker to judge.
    if (file->size == 0) {
      add(file->name, "module-empty", "the music module is empty");
    } else if (file->size > mag::kModuleMaxBytes) {
      add(file->name, "module-too-large",
          std::to_string(file->size) + " bytes, more than the " +
              std::to_string(mag::kModuleMaxBytes) +
              " a module may have; the reader does not load it");
    } else if (const mag::ModuleVerdict verdict = mag::decoder::judgeModule(file->bytes);
               !verdict.playable) {
      add(file->name, "module-unplayable", "not a module libxmp can play (" + verdict.why + ")");
    }
  }

  fs::path dir_;
  // Set only when the font sheet opened and was long enough; checkFontSheet reads it.
  std::optional<std::vector<std::uint8_t>> sheet_;
  std::string sheetName_;
  // Set by checkFontSheet when a sheet was kept; empty otherwise.
  std::optional<mag::Font> font_;
  std::vector<Finding> findings_;
  std::vector<Finding> warnings_;
};

// Every string valid UTF-8, as JSON wants: bytes that are not (a directory name in another
// encoding) are written as the text \\xNN, as on the terminal.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const mag::utf8::Decoded d = mag::utf8::decodeAt(s, i);
    if (d.fault != mag::utf8::Fault::None) {
      // A byte that does not decode is written as a backslash followed by printable's rendering of
      // that byte.
      out += "\\" + mag::printable(s.substr(i, 1));
    } else if (d.cp == '"') {
      out += "\\\"";
    } else if (d.cp == '\\') {
      out += "\\\\";
    } else if (d.cp == '\n') {
      out += "\\n";
    } else if (d.cp == '\t') {
      out += "\\t";
    } else if (d.cp < 0x20 || d.cp == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(d.cp));
      out += buf;
    } else {
      out.append(s, i, d.length);
    }
    i += d.length;
  }
  return out + "\"";
}

}  // namespace

std::vector<Finding> checkIssue(const fs::path& dir, std::vector<Finding>* warnings) {
  // A temporary Checker is used once and its results are returned.
  return Checker(dir).run(warnings);
}

bool isSourceDirectory(const fs::path& dir) {
  std::error_code ec;
  // Errors from exists count as no issue.toml; a directory holding both issue.toml and a title
  // picture is treated as an issue.
  return fs::exists(dir / "issue.toml", ec) &&
         mag::openIssueFile(dir, mag::kTitlePictureFile).fault == mag::IssueFileFault::NoSuchName;
}

namespace {
std::string listText(const std::vector<Finding>& findings, const std::string& label) {
  std::string out;
  for (const auto& f : findings)
    out += mag::printable(f.file + ": " + label + f.kind + ": " + f.message) + "\n";
  return out;
}
}  // namespace

std::string findingsText(const std::vector<Finding>& findings) { return listText(findings, ""); }

std::string warningsText(const std::vector<Finding>& warnings) {
  return listText(warnings, "warning: ");
}

std::string findingsJson(const fs::path& dir, const std::vector<Finding>& findings,
                         const std::vector<Finding>& warnings) {
  const auto list = [](const std::vector<Finding>& which) {
    std::string out;
    for (const auto& f : which) {
      // Entries are separated by commas; the first gets none because out is still empty.
      out += std::string(out.empty() ? "" : ", ") + "{\"file\": " + jsonString(f.file) +
             ", \"kind\": " + jsonString(f.kind) + ", \"message\": " + jsonString(f.message) + "}";
    }
    return out;
  };
  // clean depends only on the findings; the warnings key appears only when there are warnings.
  return "{\"directory\": " + jsonString(dir.string()) +
         ", \"clean\": " + (findings.empty() ? "true" : "false") + ", \"problems\": [" +
         list(findings) + "]" +
         (warnings.empty() ? "" : ", \"warnings\": [" + list(warnings) + "]") + "}\n";
}

}  // namespace magkit
