/*
 * Converts between Module and the bytes of a 31-sample "M.K." ProTracker file. The file holds a
 * 1084-byte header (title, sample records, song length, order table, tag), then 1024-byte patterns
 * of 64 rows by 4 channels by 4 bytes, then the raw sample data back to back. Header numbers are
 * big-endian 16-bit, and sample lengths and loop values count 2-byte words. encodeModule and
 * decodeModule use the same offsets and cell packing.
 */
#include "format/module.h"

#include <algorithm>
#include <string_view>

#include "format/source_error.h"

namespace mag {

namespace {

// 20 title + 31 × 30 sample records = 950, plus song length and one more byte = 952, plus 128
// order entries = 1080 (the tag), plus 4 = 1084.
constexpr std::size_t kHeaderSize = 1084;
constexpr std::size_t kPatternBytes = kModuleRows * kModuleChannels * 4;

void putText(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void putWord(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::string getText(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::string s;
  for (std::size_t i = 0; i < width && bytes[at + i] != 0; ++i)
    s += static_cast<char>(bytes[at + i]);
  return s;
}

std::uint16_t getWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::vector<std::uint8_t> encodeModule(const Module& module) {
  std::vector<std::uint8_t> out;
  putText(out, module.title, 20);
  for (const auto& s : module.samples) {
    putText(out, s.name, 22);
    // The length is rounded up to words: a 5-byte sample is written as 3 words, and the pad byte
    // added after its data keeps the file consistent with that.
    putWord(out, (s.data.size() + 1) / 2);
    out.push_back(s.finetune & 0x0F);
    out.push_back(s.volume);
    putWord(out, s.loopStart);
    putWord(out, s.loopLength);
  }
  out.push_back(static_cast<std::uint8_t>(module.order.size()));
  out.push_back(127);
  // Players take the pattern count from the highest number anywhere in the order table, so a
  // pattern that the song never plays is kept by naming it just past the song's end.
  std::size_t patternCount = module.patterns.size();
  std::size_t highestOrdered = 0;
  for (auto p : module.order) highestOrdered = std::max<std::size_t>(highestOrdered, p + 1u);
  for (std::size_t i = 0; i < kModuleMaxOrders; ++i) {
    std::size_t entry = i < module.order.size() ? module.order[i] : 0;
    // Example: 5 patterns and order {0,1,2} give highestOrdered 3, so order slot 3 gets 4 and the
    // file implies 5 patterns.
    if (i == module.order.size() && patternCount > highestOrdered) entry = patternCount - 1;
    out.push_back(static_cast<std::uint8_t>(entry));
  }
  // Order entries that name patterns beyond module.patterns raise the count, and those patterns
  // are written as empty cells.
  patternCount = std::max(patternCount, highestOrdered);
  putText(out, "M.K.", 4);
  for (std::size_t p = 0; p < patternCount; ++p) {
    for (std::size_t row = 0; row < kModuleRows; ++row) {
      for (std::size_t ch = 0; ch < kModuleChannels; ++ch) {
        const ModuleCell cell =
            p < module.patterns.size() ? module.patterns[p][row][ch] : ModuleCell{};
        // Example: sample 0x12, period 428 (0x1AC), effect 0xC, param 0x40 pack as 0x11 0xAC 0x2C
        // 0x40.
        out.push_back(
            static_cast<std::uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(cell.period & 0xFF));
        out.push_back(
            static_cast<std::uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
        out.push_back(cell.param);
      }
    }
  }
  for (const auto& s : module.samples) {
    for (auto v : s.data) out.push_back(static_cast<std::uint8_t>(v));
    if (s.data.size() % 2 != 0) out.push_back(0);
  }
  return out;
}

Module decodeModule(std::span<const std::uint8_t> bytes, const std::string& fileName) {
  // The size check comes first, so reading the tag at 1080 stays within the bytes.
  if (bytes.size() < kHeaderSize || getText(bytes, 1080, 4) != "M.K.") {
    throw SourceError(fileName, "not a 4-channel ProTracker module (no \"M.K.\" at byte 1080)");
  }
  Module module;
  module.title = getText(bytes, 0, 20);
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < kModuleSamples; ++i) {
    const std::size_t at = 20 + 30 * i;
    ModuleSample& s = module.samples[i];
    s.name = getText(bytes, at, 22);
    // Stored in words, doubled to bytes, so one sample holds at most 65535 × 2 = 131070 bytes.
    lengths.push_back(std::size_t{getWord(bytes, at + 22)} * 2);
    s.finetune = bytes[at + 24] & 0x0F;
    s.volume = bytes[at + 25];
    s.loopStart = getWord(bytes, at + 26);
    s.loopLength = getWord(bytes, at + 28);
  }
  const std::size_t songLength = bytes[950];
  if (songLength == 0 || songLength > kModuleMaxOrders) {
    throw SourceError(fileName, "song length " + std::to_string(songLength) + " is not 1..128");
  }
  std::size_t patternCount = 0;
  // All 128 order slots count, even past the song length, as encodeModule relies on; a highest
  // entry of 4 means 5 patterns.
  for (std::size_t i = 0; i < kModuleMaxOrders; ++i)
    patternCount = std::max<std::size_t>(patternCount, bytes[952 + i] + 1u);
  module.order.assign(bytes.begin() + 952,
                      bytes.begin() + 952 + static_cast<std::ptrdiff_t>(songLength));
  std::size_t at = kHeaderSize;
  // The whole pattern block is checked up front, so the loop below indexes without further checks.
  if (bytes.size() < at + patternCount * kPatternBytes)
    throw SourceError(fileName, "patterns cut off");
  module.patterns.resize(patternCount);
  for (auto& pattern : module.patterns) {
    for (auto& row : pattern) {
      for (auto& cell : row) {
        cell.sample = static_cast<std::uint8_t>((bytes[at] & 0xF0) | (bytes[at + 2] >> 4));
        cell.period = static_cast<std::uint16_t>((bytes[at] & 0x0F) << 8 | bytes[at + 1]);
        cell.effect = bytes[at + 2] & 0x0F;
        cell.param = bytes[at + 3];
        at += 4;
      }
    }
  }
  // Samples follow one another directly; bytes after the last sample are ignored.
  for (std::size_t i = 0; i < kModuleSamples; ++i) {
    if (bytes.size() < at + lengths[i])
      throw SourceError(fileName, "sample " + std::to_string(i + 1) + " cut off");
    for (std::size_t k = 0; k < lengths[i]; ++k)
      module.samples[i].data.push_back(static_cast<std::int8_t>(bytes[at + k]));
    at += lengths[i];
  }
  return module;
}

}  // namespace mag
