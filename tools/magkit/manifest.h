// The issue manifest, issue.toml: where the sources of each part of an issue are.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "format/picture.h"
#include "format/text_byte_offset.h"

namespace magkit {

namespace fs = std::filesystem;

struct ArticleSource {
  char letter = 'A';
  fs::path text;
  fs::path description;
  bool prewrapped = false;  // one source line is one article line, as unpack writes them
};

struct Manifest {
  fs::path file;                        // issue.toml itself, for messages
  std::vector<mag::Rgb6> fixedColours;  // palette registers 0.., in order
  // Pictures are indexed PNGs whose indices are the registers and whose palettes are taken as
  // they stand, each picture its own (what unpack writes, so a rebuild gives the same bytes).
  bool indexedPictures = false;
  fs::path titlePicture, articlePicture, menuPicture;
  fs::path glyphs, pointer;
  std::optional<fs::path> fontSheet;              // drawn under the glyphs and pointer when given
  std::optional<fs::path> module, score;          // exactly one of them
  std::optional<fs::path> overlay;                // copied as is instead of the placeholder
  std::uint8_t textOffset = mag::TextByteOffset;  // added to each stored text character
  std::vector<ArticleSource> articles;            // in menu order; the reader skips a missing one
};

// Reads SRC/issue.toml; paths in it are taken relative to SRC. Throws mag::SourceError with the
// place of the first thing wrong (syntax, unknown key, missing key, wrong value).
Manifest readManifest(const fs::path& sourceDir);

}  // namespace magkit
