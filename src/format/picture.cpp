/*
 * Converts pictures between three forms. The first is the fixed-size picture file: a palette of
 * 6-bit components at the start and one index per pixel from kPixelOffset. The second is PNG, read
 * and written through libspng. The third is RGB images mapped onto one palette shared by all
 * pictures. Every PNG read goes through pngReader, which checks critical chunk CRCs itself, caps
 * chunk sizes and reads the header before any size check or decode. SharedPalette grows as
 * mapImage meets new colours, so the order in which pictures are mapped decides register numbers,
 * and palette() reflects every image mapped so far.
 */
#include "format/picture.h"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>

#include "format/source_error.h"

namespace mag {

std::vector<std::uint8_t> encodePicture(const PictureFile& picture) {
  // Bytes outside the palette and pixel ranges stay zero.
  std::vector<std::uint8_t> bytes(kPictureFileSize, 0);
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    bytes[3 * i] = picture.palette[i].r;
    bytes[3 * i + 1] = picture.palette[i].g;
    bytes[3 * i + 2] = picture.palette[i].b;
  }
  std::copy(picture.pixels.begin(), picture.pixels.end(), bytes.begin() + kPixelOffset);
  return bytes;
}

PictureFile decodePicture(std::span<const std::uint8_t> bytes, const std::string& fileName) {
  // Longer input is accepted; only the palette and pixel ranges are read.
  if (bytes.size() < kPictureFileSize) {
    throw SourceError(fileName, "picture file of " + std::to_string(bytes.size()) +
                                    " bytes, needs " + std::to_string(kPictureFileSize));
  }
  PictureFile picture;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    picture.palette[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  std::copy(bytes.begin() + kPixelOffset, bytes.begin() + kPixelOffset + kPixelCount,
            picture.pixels.begin());
  return picture;
}

namespace {

struct SpngFree {
  // As the unique_ptr deleter it frees the context on every throw path as well as on return.
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

void checkSpng(int rc, const std::string& fileName, const char* what) {
  if (rc != 0) throw SourceError(fileName, std::string(what) + ": " + spng_strerror(rc));
}

}  // namespace

namespace {

// Ancillary chunks (text, profiles) are kept by libspng until the context goes, and compressed
// ones (iCCP, zTXt, iTXt) are inflated first; these bounds keep a hostile file from making
// either large. Every PNG a source names is read through here.
constexpr std::size_t kPngChunkLimit = std::size_t{4} << 20;

constexpr std::size_t kPngSignatureBytes = 8;

// PNG chunk lengths and CRCs are stored big-endian.
std::uint32_t bigEndian32(std::span<const std::uint8_t> b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// A damaged critical chunk (IHDR, PLTE, IDAT, IEND) is refused by name; libspng alone lets a
// bad CRC in the last IDAT pass once the image data is complete. A damaged ancillary chunk
// only carries metadata and is skipped.
void refuseDamagedCriticalChunk(std::span<const std::uint8_t> png, const std::string& fileName) {
  // The walk starts after the 8-byte signature; each chunk adds 12 bytes (length, type, CRC) to
  // its data.
  std::size_t at = kPngSignatureBytes;
  while (at + 12 <= png.size()) {
    const std::uint64_t length = bigEndian32(png.subspan(at, 4));
    // at + 12 <= size keeps this subtraction from going below zero, and comparing this way keeps a
    // length near 2^32 from wrapping a sum.
    if (length > png.size() - at - 12) return;  // cut off: libspng names that itself
    const auto typeAndData = png.subspan(at + 4, 4 + static_cast<std::size_t>(length));
    const std::uint32_t stored = bigEndian32(png.subspan(at + 8 + length, 4));
    const std::string type(typeAndData.begin(), typeAndData.begin() + 4);
    // Bit 5 of the first type byte is clear for an uppercase letter: 'I' of IDAT is critical, 't'
    // of tEXt is ancillary.
    const bool critical = (typeAndData[0] & 0x20) == 0;
    // The CRC covers type and data but not the length; crc32(0, nullptr, 0) gives zlib's starting
    // value.
    const auto computed = static_cast<std::uint32_t>(
        ::crc32(::crc32(0, nullptr, 0), typeAndData.data(), static_cast<uInt>(typeAndData.size())));
    if (critical && computed != stored) {
      throw SourceError(fileName, "the " + printable(type) + " chunk at byte " +
                                      std::to_string(at) +
                                      " is damaged (its CRC does not match its bytes)");
    }
    // Chunks after IEND are not checked.
    if (type == "IEND") return;
    at += 12 + static_cast<std::size_t>(length);
  }
}

SpngContext pngReader(std::span<const std::uint8_t> png, const std::string& fileName,
                      spng_ihdr& ihdr) {
  refuseDamagedCriticalChunk(png, fileName);
  SpngContext ctx(spng_ctx_new(0));
  if (!ctx) throw SourceError(fileName, "out of memory reading PNG");
  spng_set_chunk_limits(ctx.get(), kPngChunkLimit, kPngChunkLimit);
  // A CRC error in a critical chunk fails the read, while an ancillary chunk with a bad CRC is
  // dropped.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  checkSpng(spng_set_png_buffer(ctx.get(), png.data(), png.size()), fileName, "not a readable PNG");
  // Reading the header here gives callers width, height, depth and colour type before any image
  // data is decoded.
  checkSpng(spng_get_ihdr(ctx.get(), &ihdr), fileName, "not a readable PNG");
  return ctx;
}

void refuseLargerThan(const spng_ihdr& ihdr, int maxWidth, int maxHeight,
                      const std::string& fileName) {
  if (ihdr.width > static_cast<std::uint32_t>(maxWidth) ||
      ihdr.height > static_cast<std::uint32_t>(maxHeight)) {
    throw SourceError(fileName, "picture is " + std::to_string(ihdr.width) + "x" +
                                    std::to_string(ihdr.height) + " pixels, more than the " +
                                    std::to_string(maxWidth) + "x" + std::to_string(maxHeight) +
                                    " read here");
  }
}

}  // namespace

PngSize readPngSize(std::span<const std::uint8_t> png, const std::string& fileName) {
  spng_ihdr ihdr{};
  // Only the header is wanted, so the returned context is freed at once.
  pngReader(png, fileName, ihdr);
  // The PNG format allows sides up to 2^31 - 1.
  return {static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
}

void requirePngSize(std::span<const std::uint8_t> png, const std::string& fileName, int width,
                    int height) {
  const PngSize size = readPngSize(png, fileName);
  if (size.width != width || size.height != height) {
    throw SourceError(fileName, "picture is " + std::to_string(size.width) + "x" +
                                    std::to_string(size.height) + " pixels, must be " +
                                    std::to_string(width) + "x" + std::to_string(height));
  }
}

RgbImage decodePng(std::span<const std::uint8_t> png, const std::string& fileName, int maxWidth,
                   int maxHeight) {
  spng_ihdr ihdr{};
  SpngContext ctx = pngReader(png, fileName, ihdr);
  // The size limit is applied before the decoded size is computed and the buffer allocated, so the
  // allocation is bounded by maxWidth × maxHeight × 3.
  refuseLargerThan(ihdr, maxWidth, maxHeight, fileName);
  std::size_t size = 0;
  checkSpng(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size), fileName,
            "not a readable PNG");
  RgbImage image;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.rgb.resize(size);
  checkSpng(spng_decode_image(ctx.get(), image.rgb.data(), size, SPNG_FMT_RGB8, SPNG_DECODE_TRNS),
            fileName, "broken PNG image data");
  return image;
}

std::optional<IndexedImage> decodeIndexedPng(std::span<const std::uint8_t> png,
                                             const std::string& fileName, int maxWidth,
                                             int maxHeight) {
  spng_ihdr ihdr{};
  SpngContext ctx = pngReader(png, fileName, ihdr);
  // The colour-type test comes before the size limit, so an oversized non-indexed PNG gives
  // nullopt rather than an error.
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) return std::nullopt;
  refuseLargerThan(ihdr, maxWidth, maxHeight, fileName);
  spng_plte plte{};
  checkSpng(spng_get_plte(ctx.get(), &plte), fileName, "not a readable PNG");
  std::size_t size = 0;
  // SPNG_FMT_PNG keeps the file's own pixel layout: indices packed at the file's bit depth, with
  // no filter bytes.
  checkSpng(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size), fileName,
            "not a readable PNG");
  std::vector<std::uint8_t> packed(size);
  checkSpng(spng_decode_image(ctx.get(), packed.data(), size, SPNG_FMT_PNG, 0), fileName,
            "broken PNG image data");

  IndexedImage image;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.indices.resize(static_cast<std::size_t>(image.width) * ihdr.height);
  // Rows of fewer than 8 bits a pixel come packed, the leftmost pixel in the high bits.
  const unsigned depth = ihdr.bit_depth;
  // Example at depth 2, x 5: bit 10 lies in byte 1 of the row, the shift is 8 - 2 - 2 = 4 and the
  // mask 3, so the index is bits 5..4 of that byte.
  const std::size_t rowBytes = size / ihdr.height;
  for (std::size_t y = 0; y < ihdr.height; ++y) {
    for (std::size_t x = 0; x < ihdr.width; ++x) {
      const std::size_t bit = x * depth;
      const std::uint8_t byte = packed[y * rowBytes + bit / 8];
      image.indices[y * ihdr.width + x] =
          static_cast<std::uint8_t>((byte >> (8 - depth - bit % 8)) & ((1u << depth) - 1));
    }
  }
  // The palette holds as many colours as PLTE lists, which need not cover every index used.
  for (std::size_t i = 0; i < plte.n_entries; ++i)
    image.palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
  return image;
}

std::vector<std::uint8_t> encodePicturePng(const PictureFile& picture) {
  SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::runtime_error("out of memory writing PNG");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  // The output is always 320x200 with 8-bit indices, so the pixel bytes are written as stored.
  ihdr.width = kScreenWidth;
  ihdr.height = kScreenHeight;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_set_ihdr(ctx.get(), &ihdr);
  spng_plte plte{};
  // With 256 entries every byte value has a colour; entries not filled from the palette stay black
  // from the zero initialisation.
  plte.n_entries = 256;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    plte.entries[i] = {dacTo8Bit(picture.palette[i].r), dacTo8Bit(picture.palette[i].g),
                       dacTo8Bit(picture.palette[i].b), 0};
  }
  plte.entries[255] = {0, 0, 0, 0};
  spng_set_plte(ctx.get(), &plte);
  // SPNG_ENCODE_FINALIZE ends the stream with IEND, so the buffer is a complete file.
  int rc = spng_encode_image(ctx.get(), picture.pixels.data(), picture.pixels.size(), SPNG_FMT_PNG,
                             SPNG_ENCODE_FINALIZE);
  if (rc != 0) throw std::runtime_error(std::string("cannot encode PNG: ") + spng_strerror(rc));
  std::size_t length = 0;
  int error = 0;
  // The buffer passes to the caller here, which is why it is copied and then released with free.
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
  if (buffer == nullptr)
    throw std::runtime_error(std::string("cannot encode PNG: ") + spng_strerror(error));
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  std::free(buffer);
  return out;
}

// A register is the colour's position in fixed; the reverse loop lets earlier duplicates overwrite
// later ones. Example: for {A, B, A}, A maps first to 2 and then to 0.
SharedPalette::SharedPalette(std::span<const Rgb6> fixed) : colours_(fixed.begin(), fixed.end()) {
  // A fixed colour listed twice keeps its first register; pictures map to that one.
  for (std::size_t i = colours_.size(); i-- > 0;)
    index_[colours_[i]] = static_cast<std::uint8_t>(i);
}

std::vector<std::uint8_t> SharedPalette::mapImage(const RgbImage& image,
                                                  const std::string& fileName) {
  if (image.width != kScreenWidth || image.height != kScreenHeight) {
    throw SourceError(fileName, "picture is " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " pixels, must be 320x200");
  }
  std::vector<std::uint8_t> pixels(kPixelCount);
  for (std::size_t i = 0; i < kPixelCount; ++i) {
    // Each 8-bit component is reduced before lookup, so colours that differ only in the dropped
    // low bits share one register.
    const Rgb6 c{eightBitToDac(image.rgb[3 * i]), eightBitToDac(image.rgb[3 * i + 1]),
                 eightBitToDac(image.rgb[3 * i + 2])};
    auto found = index_.find(c);
    if (found == index_.end()) {
      if (colours_.size() == kPaletteEntries) {
        const int x = static_cast<int>(i % kScreenWidth);
        const int y = static_cast<int>(i / kScreenWidth);
        throw SourceError(
            fileName, y + 1, x + 1,
            "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                ") brings a 256th colour; all pictures together may use at most 255 colours "
                "(after reduction to 6 bits per component)");
      }
      // A new colour takes the next free register and stays for later calls, so later pictures
      // reuse it.
      found = index_.emplace(c, static_cast<std::uint8_t>(colours_.size())).first;
      colours_.push_back(c);
    }
    pixels[i] = found->second;
  }
  return pixels;
}

// Registers past colours_.size() stay zero.
Palette SharedPalette::palette() const {
  Palette p{};
  std::copy(colours_.begin(), colours_.end(), p.begin());
  return p;
}

}  // namespace mag
