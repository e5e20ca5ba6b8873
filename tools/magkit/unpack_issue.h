// magkit unpack: an issue directory back to sources that build turns into the same files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace magkit {

namespace fs = std::filesystem;

// What the article files say about the text byte offset. Padded 47-column lines make the
// space by far the most frequent character, so the most frequent byte is the space's.
struct OffsetGuess {
  std::uint8_t offset = 0;
  double spaceShare = 0;   // of all article bytes, the share of the most frequent one
  double lead = 0;         // how many times more frequent it is than the next one
  double fontShare = 0;    // of the characters decoded with this offset, the share the font holds
  std::string confidence;  // "high", "medium" or "low"
};
OffsetGuess guessTextOffset(std::span<const std::vector<std::uint8_t>> articleFiles);
// "text byte offset 90 (5Ah): ..." for the report.
std::string describeGuess(const OffsetGuess& guess);

struct UnpackOptions {
  std::optional<std::uint8_t> offset;  // nullopt: found from the articles
  std::ostream* progress = nullptr;
  std::ostream* notes = nullptr;  // leftovers of interrupted runs removed beside OUT
};

// Reads the issue as the reader does (a run of the reader's own program on the headless
// machine first: what it stops on, unpack stops on, with its words, as ReaderStopped), then
// writes OUT: issue.toml, pictures/ (indexed PNG with their palettes, the font sheet too),
// font/glyphs.txt and pointer.txt, articles/ (pre-wrapped UTF-8), descriptions/, music/ (the
// module and the overlay as they are). OUT must not exist or be empty, and changes only when
// all is written. Other faults throw mag::SourceError naming the file.
void unpackIssue(const fs::path& issueDir, const fs::path& out, const UnpackOptions& options);

}  // namespace magkit
