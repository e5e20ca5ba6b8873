// Small issue sources for the toolkit's tests, written with the format library's own writers,
// and a scratch directory that cleans up after itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "format/font_sheet.h"
#include "format/picture.h"
#include "temp_dir.h"

namespace magkit::test {

namespace fs = std::filesystem;

// A temporary directory that also joins names onto its path.
class ScratchDir : public mag::testing::TempDir {
 public:
  fs::path operator/(const std::string& name) const { return path() / name; }
};

void writeText(const fs::path& path, const std::string& text);
// A sparse file: its size costs no disk and no time, only a reader that trusts it pays.
void writeSparse(const fs::path& path, std::uint64_t size);
// A PNG of any size in 8-bit RGB, for pictures the toolkit must refuse.
void writeRgbPng(const fs::path& path, int width, int height, const std::vector<std::uint8_t>& rgb);
// A PNG chunk: length, type, data and CRC; and a number as the four bytes PNG stores.
std::string pngChunk(const std::string& type, const std::string& data);
std::string pngBigEndian(std::uint32_t v);
// Every file of a directory by name.
std::map<std::string, std::vector<std::uint8_t>> readAll(const fs::path& dir);

// Fixed palette of the fixture: background, ink, pointer outline.
inline const std::vector<mag::Rgb6> kFixedColours = {{0, 0, 10}, {63, 63, 56}, {0, 0, 0}};

struct IssueSource {
  mag::Font font;  // every glyph fully inked in colour 1, but space, LF, CR blank
  mag::PointerImage pointer{};
  std::map<char, std::string> texts;                 // article letter to UTF-8 text
  std::map<char, std::string> descriptions;          // article letter to UTF-8 text
  std::map<std::string, mag::PictureFile> pictures;  // "title", "article", "menu"
  std::string score;
  std::string manifestExtra;  // appended to issue.toml

  IssueSource();
  // Writes issue.toml and every source file into dir.
  void writeTo(const fs::path& dir) const;
};

}  // namespace magkit::test
