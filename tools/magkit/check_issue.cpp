#include "check_issue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "format/article.h"
#include "format/cp437.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "format/text_byte_offset.h"

namespace magkit {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string hexByte(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", v);
  return buf;
}

std::string describeCode(std::uint8_t code) {
  return hexByte(code) + " " + mag::describeCodePoint(mag::cp437ToUnicode(code));
}

class Checker {
 public:
  explicit Checker(const fs::path& dir) : dir_(dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      names_.emplace(lower(name), name);  // keeps the first of several case variants...
      exact_.push_back(name);
    }
  }

  std::vector<Finding> run() {
    for (auto name : mag::kPictureFiles) checkPicture(std::string(name));
    checkFontSheet();
    for (int item : mag::kArticleItems) checkArticle(mag::articleFileName(mag::articleLetter(item)));
    checkDescriptions();
    open(std::string(mag::kOverlayFile));
    if (auto module = open(std::string(mag::kModuleFile)); module && module->bytes.empty()) {
      add(module->name, "module-empty", "the music module is empty");
    }
    return std::move(findings_);
  }

 private:
  struct Opened {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };

  void add(const std::string& file, const std::string& kind, const std::string& message) {
    findings_.push_back({file, kind, message});
  }

  // ...but an exact match wins, as in the reader's file layer.
  std::optional<std::string> find(const std::string& wanted) const {
    if (std::find(exact_.begin(), exact_.end(), wanted) != exact_.end()) return wanted;
    const auto found = names_.find(lower(wanted));
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }

  std::optional<Opened> open(const std::string& wanted) {
    const auto name = find(wanted);
    if (!name) {
      add(wanted, "missing-file", "the issue has no file " + wanted);
      return std::nullopt;
    }
    try {
      return Opened{*name, mag::readFileBytes(dir_ / *name)};
    } catch (const std::exception& e) {
      add(*name, "unreadable-file", e.what());
      return std::nullopt;
    }
  }

  void checkPicture(const std::string& wanted) {
    auto file = open(wanted);
    if (!file) return;
    if (file->bytes.size() < mag::kPictureFileSize) {
      add(file->name, "picture-too-short",
          "picture file of " + std::to_string(file->bytes.size()) + " bytes; the reader reads 65000 at once");
      return;
    }
    std::size_t bad = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < mag::kPaletteBytes; ++i) {
      if (file->bytes[i] > mag::kMaxDacValue) {
        ++bad;
        if (!first) first = i;
      }
    }
    if (bad > 0) {
      add(file->name, "palette-out-of-range",
          std::to_string(bad) + " palette byte(s) above 63, the first at byte " + std::to_string(*first) + " (" +
              std::to_string(file->bytes[*first]) + ", register " + std::to_string(*first / 3) + ")");
    }
    if (wanted == mag::kFontSheetFile) sheet_ = std::move(file->bytes);
  }

  void checkFontSheet() {
    if (!sheet_) return;
    const auto pixels = std::span(*sheet_).subspan(mag::kPixelOffset, mag::kPixelCount);
    font_ = mag::captureFont(pixels);
    if (mag::isBlank(mag::capturePointer(pixels))) {
      add(*find(std::string(mag::kFontSheetFile)), "empty-pointer",
          "the pointer rectangle (x 0..9, y 20..30) has no visible pixel, so the pointer is invisible");
    }
  }

  // Reports the first character the font does not have and how many there are.
  void checkCharacters(std::span<const std::uint8_t> stored, const std::string& where, std::size_t& count,
                       std::string& first, auto describePlace) {
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const std::uint8_t code = mag::decodeTextByte(stored[i]);
      if (mag::isFontCode(code)) continue;
      if (count++ == 0) first = describeCode(code) + " " + where + describePlace(i);
    }
  }

  void checkArticle(const std::string& wanted) {
    auto file = open(wanted);
    if (!file) return;
    const auto size = file->bytes.size();
    if (size == 0) {
      add(file->name, "article-empty", "the article file is empty; the reader stops reading it");
      return;
    }
    if (size % mag::kArticleLineLength != 0) {
      add(file->name, "article-partial-line",
          std::to_string(size) + " bytes are not whole lines of 47; the reader stops at the partial last line");
    }
    const auto lines = size / mag::kArticleLineLength;
    if (lines > mag::kArticleMaxLines) {
      add(file->name, "article-too-long",
          std::to_string(lines) + " lines; the reader pages through at most 681");
    }
    std::size_t count = 0;
    std::string first;
    checkCharacters(std::span(file->bytes).first(lines * mag::kArticleLineLength), "", count, first,
                    [](std::size_t i) {
                      return "at line " + std::to_string(i / mag::kArticleLineLength + 1) + ", column " +
                             std::to_string(i % mag::kArticleLineLength + 1);
                    });
    if (count > 0) {
      add(file->name, "character-outside-font",
          std::to_string(count) + " character(s) the font does not have, the first " + first);
    }
  }

  void checkDescriptions() {
    auto file = open(std::string(mag::kDescriptionFileName));
    if (!file) return;
    const auto& bytes = file->bytes;
    mag::Font font = font_.value_or(mag::Font{});
    if (!font_) {
      // Without a readable sheet, judge every glyph as if it were inked to the bottom.
      for (auto& g : font.glyphs) g.fill(1);
    }
    std::size_t count = 0;
    std::string first;
    for (int item : mag::kArticleItems) {
      const std::string which =
          "the description of item " + std::to_string(item) + " (" + mag::articleLetter(item) + ")";
      const auto at = static_cast<std::size_t>(2 * item);
      if (at + 1 >= bytes.size()) {
        add(file->name, "index-past-end", "the index entry of " + which + " (bytes " + std::to_string(at) + ".." +
                                              std::to_string(at + 1) + ") lies past the end of the file");
        continue;
      }
      const std::size_t position = std::size_t{bytes[at]} << 8 | bytes[at + 1];
      if (position > mag::kDescriptionMaxPosition) {
        add(file->name, "position-too-large",
            which + " starts at " + std::to_string(position) + "; the reader takes 32768 and more as negative");
        continue;
      }
      if (position >= bytes.size()) {
        add(file->name, "record-past-end", which + " starts at " + std::to_string(position) +
                                               ", past the end of the file (" + std::to_string(bytes.size()) +
                                               " bytes)");
        continue;
      }
      const std::size_t length = bytes[position];
      if (length > mag::kDescriptionMaxLength) {
        add(file->name, "description-too-long",
            which + " has " + std::to_string(length) + " characters; at most 254 leave room for the closing space");
      }
      if (position + 1 + length > bytes.size()) {
        add(file->name, "record-past-end", which + " runs past the end of the file");
        continue;
      }
      const auto stored = std::span(bytes).subspan(position + 1, length);
      checkCharacters(stored, "in " + which, count, first,
                      [](std::size_t i) { return " at character " + std::to_string(i + 1); });
      std::vector<std::uint8_t> text;
      for (auto b : stored) text.push_back(mag::decodeTextByte(b));
      const auto glyphs = mag::layoutDescription(text);
      if (const auto below = mag::firstGlyphBelowPanel(glyphs, font)) {
        add(file->name, "description-below-panel",
            which + " runs below the panel (y 152..191): character " + std::to_string(below->index + 1) +
                " is drawn at y " + std::to_string(below->y));
      }
    }
    if (count > 0) {
      add(file->name, "character-outside-font",
          std::to_string(count) + " character(s) the font does not have, the first " + first);
    }
  }

  fs::path dir_;
  std::map<std::string, std::string> names_;
  std::vector<std::string> exact_;
  std::optional<std::vector<std::uint8_t>> sheet_;
  std::optional<mag::Font> font_;
  std::vector<Finding> findings_;
};

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<Finding> checkIssue(const fs::path& dir) { return Checker(dir).run(); }

std::string findingsText(const std::vector<Finding>& findings) {
  std::string out;
  for (const auto& f : findings) out += f.file + ": " + f.kind + ": " + f.message + "\n";
  return out;
}

std::string findingsJson(const fs::path& dir, const std::vector<Finding>& findings) {
  std::string out = "{\"directory\": " + jsonString(dir.string()) +
                    ", \"clean\": " + (findings.empty() ? "true" : "false") + ", \"problems\": [";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const auto& f = findings[i];
    out += std::string(i == 0 ? "" : ", ") + "{\"file\": " + jsonString(f.file) + ", \"kind\": " + jsonString(f.kind) +
           ", \"message\": " + jsonString(f.message) + "}";
  }
  return out + "]}\n";
}

}  // namespace magkit
