// The issue manifest, issue.toml: where the sources of each part of an issue are.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "format/picture.h"

namespace magkit {

namespace fs = std::filesystem;

struct ArticleSource {
  char letter = 'A';
  fs::path text;
  fs::path description;
};

struct Manifest {
  fs::path file;                          // issue.toml itself, for messages
  std::vector<mag::Rgb6> fixedColours;    // palette registers 0.., in order
  fs::path titlePicture, articlePicture, menuPicture;
  fs::path glyphs, pointer;
  std::optional<fs::path> module, score;  // exactly one of them
  std::vector<ArticleSource> articles;    // all 15, in menu order
};

// Reads SRC/issue.toml; paths in it are taken relative to SRC. Throws mag::SourceError with the
// place of the first thing wrong (syntax, unknown key, missing key, wrong value).
Manifest readManifest(const fs::path& sourceDir);

}  // namespace magkit
