// Build-time tool: writes the code page 437 glyph table of the text modes as C++ source, taking
// each character's 8x16 glyph from PSF1 console fonts (gzip-compressed, with a Unicode table):
//   mag_font_gen OUT.cpp FONT.psf.gz [MORE.psf.gz ...]
// A character comes from the first font that maps its Unicode value; the later fonts only fill
// what the first lacks. The build stops when a character is in no font, or when two characters
// would share one bitmap (blanks aside): some console fonts draw the double-line box characters
// with single lines, and a dialog framed in them would lose its look without a word.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "format/cp437_table.h"

namespace {

constexpr int kHeight = 16;
using Bitmap = std::array<std::uint8_t, kHeight>;

struct PsfFont {
  std::string path;
  std::vector<Bitmap> glyphs;
  std::map<char32_t, std::size_t> byCode;  // Unicode value -> glyph
};

// Shapes the VGA's ROM draws for a code that some fonts list under a neighbouring Unicode value
// only (the pointer triangles).
const std::map<char32_t, char32_t> kAliases = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

std::string hexName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

std::optional<std::vector<std::uint8_t>> readGzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  int n = 0;
  while ((n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  const bool failed = n < 0;
  gzclose(f);
  if (failed) return std::nullopt;
  return data;
}

// PSF1: magic 36h 04h, a mode byte (bit 0: 512 glyphs, bits 1 and 2: a Unicode table follows)
// and the glyph height; then the glyphs, one byte per row; then for each glyph its Unicode
// values as little-endian words, FFFEh opening sequences (skipped), FFFFh ending the glyph.
bool parsePsf1(const std::vector<std::uint8_t>& d, PsfFont& font, std::string& why) {
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04) {
    why = "not a PSF1 font";
    return false;
  }
  const std::uint8_t mode = d[2];
  const std::size_t height = d[3];
  if (height != kHeight) {
    why = "glyphs are " + std::to_string(height) + " rows high, not 16";
    return false;
  }
  if ((mode & 0x06) == 0) {
    why = "no Unicode table";
    return false;
  }
  const std::size_t count = (mode & 0x01) ? 512 : 256;
  std::size_t p = 4;
  if (d.size() < p + count * height) {
    why = "file ends inside the glyphs";
    return false;
  }
  font.glyphs.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    for (std::size_t r = 0; r < height; ++r) font.glyphs[g][r] = d[p + g * height + r];
  }
  p += count * height;
  for (std::size_t g = 0; g < count; ++g) {
    bool sequence = false;
    while (true) {
      if (p + 2 > d.size()) {
        why = "file ends inside the Unicode table";
        return false;
      }
      const auto u = static_cast<char32_t>(d[p] | d[p + 1] << 8);
      p += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) {
        sequence = true;
        continue;
      }
      if (!sequence) font.byCode.emplace(u, g);
    }
  }
  return true;
}

bool blank(const Bitmap& b) {
  for (std::uint8_t row : b) {
    if (row != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mag_font_gen OUT.cpp FONT.psf.gz [MORE.psf.gz ...]\n";
    return 2;
  }
  std::vector<PsfFont> fonts;
  for (int i = 2; i < argc; ++i) {
    PsfFont font;
    font.path = argv[i];
    const auto data = readGzip(font.path);
    if (!data) {
      std::cerr << "mag_font_gen: cannot read " << font.path << "\n";
      return 1;
    }
    std::string why;
    if (!parsePsf1(*data, font, why)) {
      std::cerr << "mag_font_gen: " << font.path << ": " << why << "\n";
      return 1;
    }
    fonts.push_back(std::move(font));
  }

  std::array<Bitmap, 256> table{};
  std::array<std::string, 256> source{};
  for (int code = 1; code < 256; ++code) {  // code 00h is a blank cell, not a control picture
    const char32_t c = mag::cp437::kToUnicode[static_cast<std::size_t>(code)];
    std::vector<char32_t> wanted{c};
    if (const auto alias = kAliases.find(c); alias != kAliases.end())
      wanted.push_back(alias->second);
    bool found = false;
    for (char32_t u : wanted) {
      for (const PsfFont& font : fonts) {
        if (const auto it = font.byCode.find(u); it != font.byCode.end()) {
          table[static_cast<std::size_t>(code)] = font.glyphs[it->second];
          source[static_cast<std::size_t>(code)] = font.path;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (!found) {
      std::cerr << "mag_font_gen: no glyph for " << hexName(c) << " (code page 437 code " << code
                << ") in any of the fonts given\n";
      return 1;
    }
  }

  // Every character must look like itself: two codes with one bitmap mean the font drew one
  // of them as a stand-in.
  std::map<Bitmap, int> seen;
  bool shared = false;
  for (int code = 0; code < 256; ++code) {
    const Bitmap& b = table[static_cast<std::size_t>(code)];
    if (blank(b)) continue;
    const auto [it, inserted] = seen.emplace(b, code);
    if (!inserted) {
      std::cerr << "mag_font_gen: code page 437 codes " << it->second << " ("
                << hexName(mag::cp437::kToUnicode[static_cast<std::size_t>(it->second)]) << ") and "
                << code << " (" << hexName(mag::cp437::kToUnicode[static_cast<std::size_t>(code)])
                << ") share one bitmap in " << source[static_cast<std::size_t>(code)] << "\n";
      shared = true;
    }
  }
  if (shared) return 1;

  std::ofstream out(argv[1]);
  out << "// Generated by mag_font_gen from the uni-vga console font; do not edit.\n"
         "#include \"host/sdl/text_font.h\"\n\n"
         "namespace mag::text_font {\n\n"
         "const std::array<std::array<std::uint8_t, kGlyphHeight>, 256> kGlyphs = {{\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {{";
    for (int row = 0; row < kHeight; ++row) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X",
                    table[static_cast<std::size_t>(code)][static_cast<std::size_t>(row)]);
      out << (row ? ", " : "") << byte;
    }
    out << "}},\n";
  }
  out << "}};\n\n}  // namespace mag::text_font\n";
  return out ? 0 : 1;
}
