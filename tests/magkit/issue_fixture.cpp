/*
 * Builds the sources the hostile tests feed to magkit: plain, sparse and RGB PNG files, raw PNG
 * chunks with their CRC, and a read-back of a folder into name-to-bytes pairs. IssueSource's
 * constructor fills a font, pointer, article texts, descriptions, three pictures and a score in
 * memory. writeTo then lays them out under a folder, with an issue.toml naming each file. Members
 * changed between construction and writeTo show up in the written sources, and manifestExtra is
 * appended to the manifest.
 */
#include "issue_fixture.h"

#include <spng.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "format/file_io.h"
#include "format/issue_files.h"

namespace magkit::test {

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One byte is written, then the file is resized to size, so it reports size bytes without their
// being written; a size of 0 cuts that byte away again.
void writeSparse(const fs::path& path, std::uint64_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).put('x');
  fs::resize_file(path, size);
}

void writeRgbPng(const fs::path& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  // rgb holds width*height*3 bytes, row by row (a 2x1 picture takes 6). On failure the context is
  // freed before throwing; on success the returned buffer belongs to the caller and is freed after
  // writing.
  if (spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
    spng_ctx_free(ctx);
    throw std::runtime_error("cannot encode test PNG");
  }
  std::size_t length = 0;
  int error = 0;
  void* png = spng_get_png_buffer(ctx, &length, &error);
  spng_ctx_free(ctx);
  fs::create_directories(path.parent_path());
  mag::writeFileBytes(path, std::span(static_cast<const std::uint8_t*>(png), length));
  std::free(png);
}

// Four bytes, most significant first: 13 gives 00 00 00 0D.
std::string pngBigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length counts the data alone, and the CRC covers type and data but not the length: 13 bytes
// of data make a 25-byte chunk (4 + 4 + 13 + 4).
std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  return pngBigEndian(static_cast<std::uint32_t>(data.size())) + typed + pngBigEndian(crc);
}

// Only the folder's own entries, keyed by file name; subfolders are not descended into.
std::map<std::string, std::vector<std::uint8_t>> readAll(const fs::path& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = mag::readFileBytes(entry.path());
  }
  return files;
}

namespace {

mag::PictureFile picture(std::uint8_t seed) {
  mag::PictureFile p;
  // Colours of their own per picture (plus the shared fixed ones), in bands.
  for (int y = 0; y < mag::kScreenHeight; ++y) {
    for (int x = 0; x < mag::kScreenWidth; ++x)
      p.set(x, y, static_cast<std::uint8_t>((x / 40 + y / 50) % 6));
  }
  p.palette[0] = kFixedColours[0];
  p.palette[1] = kFixedColours[1];
  // Only indexes 2 to 5 depend on seed, so the three pictures differ there while sharing the fixed
  // colours at 0 and 1; title's seed 10 makes index 2 red 12.
  for (std::uint8_t i = 2; i < 6; ++i)
    p.palette[i] = {static_cast<std::uint8_t>(seed + i), static_cast<std::uint8_t>(i * 9), 20};
  return p;
}

}  // namespace

IssueSource::IssueSource() {
  for (std::uint8_t code : mag::fontCodes()) {
    // Space, newline and carriage return keep empty glyphs; every other code is filled solid.
    if (code != ' ' && code != '\n' && code != '\r') font.glyphs[code].fill(1);
  }
  for (int r = 0; r < mag::kPointerHeight; ++r) {
    // A triangle in the lower left, 2 on the diagonal and 1 inside it, stored at r*10+c.
    for (int c = 0; c <= r && c < mag::kPointerWidth; ++c)
      pointer[static_cast<std::size_t>(r * 10 + c)] = c == r ? 2 : 1;
  }
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    texts[letter] = std::string("Artikel ") + letter + "\n\nGrüße aus der Redaktion.\n";
    descriptions[letter] = std::string("Beschreibung ") + letter + ": kurz und bündig.\n";
  }
  pictures["title"] = picture(10);
  pictures["article"] = picture(20);
  pictures["menu"] = picture(30);
  score = "instrument 1 square 40\npattern a\nC-2:1 ... ... ...\n... E-2:1 ... ...\norder a\n";
}

void IssueSource::writeTo(const fs::path& dir) const {
  std::string toml = "[palette]\nfixed = [";
  for (std::size_t i = 0; i < kFixedColours.size(); ++i) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "\"#%02X%02X%02X\"", mag::dacTo8Bit(kFixedColours[i].r),
                  mag::dacTo8Bit(kFixedColours[i].g), mag::dacTo8Bit(kFixedColours[i].b));
    toml += (i == 0 ? "" : ", ") + std::string(hex);
  }
  toml +=
      "]\n\n[pictures]\ntitle = \"pictures/title.png\"\narticle = \"pictures/article.png\"\n"
      "menu = \"pictures/menu.png\"\n\n[font]\nglyphs = \"font/glyphs.txt\"\npointer = "
      "\"font/pointer.txt\"\n\n"
      "[music]\nscore = \"music/tune.score\"\n\n[articles]\n";
  // Each text gets a manifest entry and a file; descriptions are written in their own loop, so a
  // description letter without a text gets a file but no entry.
  for (const auto& [letter, text] : texts) {
    toml += std::string(1, letter) + " = { text = \"articles/" + letter +
            ".txt\", description = \"descriptions/" + letter + ".txt\" }\n";
    writeText(dir / "articles" / (std::string(1, letter) + ".txt"), text);
  }
  for (const auto& [letter, text] : descriptions) {
    writeText(dir / "descriptions" / (std::string(1, letter) + ".txt"), text);
  }
  // The manifest is written after the articles loop has finished its table, with manifestExtra
  // last so it can add sections of its own.
  writeText(dir / "issue.toml", toml + manifestExtra);
  writeText(dir / "font" / "glyphs.txt", mag::writeGlyphFile(font));
  writeText(dir / "font" / "pointer.txt", mag::writePointerFile(pointer));
  writeText(dir / "music" / "tune.score", score);
  for (const auto& [name, p] : pictures) {
    fs::create_directories(dir / "pictures");
    mag::writeFileBytes(dir / "pictures" / (name + ".png"), mag::encodePicturePng(p));
  }
}

}  // namespace magkit::test
