// The source readers of `magkit build`, each fed what the fuzzer makes: byte 0 chooses the
// reader, the rest is the source. A reader may refuse a source only with SourceError; any other
// exception, a crash or a sanitizer report is a finding.
//
//   0 the manifest (issue.toml, beside the sample issue's sources, so its paths can resolve)
//   1 a PNG picture, mapped onto the shared palette as the build does
//   2 an article text, wrapped into lines
//   3 a description text, laid out in the panel with the sample font
//   4 a glyph file          5 a pointer file          6 a score, written as a module
//   7 a module (refused unless it is one)
//   8 the files an issue holds, read back as `magkit unpack` and `check` read them
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "format/article.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/font_text.h"
#include "format/module.h"
#include "format/picture.h"
#include "format/source_error.h"
#include "manifest.h"
#include "score.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  fs::path sources;
  mag::Font font;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture made;
    made.sources = fs::temp_directory_path() / ("magkitfuzz-" + std::to_string(::getpid()));
    fs::remove_all(made.sources);
    fs::copy(MAG_SAMPLE_SOURCES, made.sources, fs::copy_options::recursive);
    made.font =
        mag::parseGlyphFile(mag::readFileText(made.sources / "font" / "glyphs.txt"), "glyphs.txt");
    std::atexit([] { fs::remove_all(fixture().sources); });
    return made;
  }();
  return f;
}

void readSource(std::uint8_t reader, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (reader % 9) {
    case 0: {
      const Fixture& f = fixture();
      mag::writeFileBytes(f.sources / "issue.toml", bytes);
      magkit::readManifest(f.sources);
      break;
    }
    case 1: {
      mag::SharedPalette palette;
      const mag::RgbImage image = mag::decodePng(bytes, "picture.png");
      palette.mapImage(image, "picture.png");
      break;
    }
    case 2: mag::wrapArticle(mag::readFontText(text, "article.txt"), "article.txt"); break;
    case 3: {
      std::vector<std::uint8_t> codes;
      for (const mag::TextChar& c : mag::readFontText(text, "description.txt"))
        codes.push_back(c.code);
      const auto glyphs = mag::layoutDescription(codes);
      mag::firstGlyphBelowPanel(glyphs, fixture().font);
      break;
    }
    case 4: mag::parseGlyphFile(text, "glyphs.txt"); break;
    case 5: mag::parsePointerFile(text, "pointer.txt"); break;
    case 6: mag::encodeModule(magkit::parseScore(text, "theme.score")); break;
    case 7: mag::decodeModule(bytes, "magissu1.mod"); break;
    default:
      if (bytes.empty()) break;
      switch (bytes[0] % 3) {
        case 0: mag::decodeDescriptions(bytes.subspan(1), "sprkg.pac"); break;
        case 1: mag::decodeArticle(bytes.subspan(1), "sprA.pac"); break;
        default: mag::decodePicture(bytes.subspan(1), "disk.pac"); break;
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  try {
    readSource(data[0], {data + 1, size - 1});
  } catch (const mag::SourceError&) {
    // The refusal every reader promises.
  }
  return 0;
}
