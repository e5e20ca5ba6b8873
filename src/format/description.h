// The description file ("sprkg.pac"): an index of 24 big-endian 16-bit record positions, one per
// menu item, then records of a length byte and that many stored characters. Also the reader's
// layout of a description in the menu's panel, as a pure function, so the toolkit can prove
// before the reader ever runs that a description stays inside the panel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/font_sheet.h"

namespace mag {

inline constexpr std::size_t kDescriptionItems = 24;
inline constexpr std::size_t kDescriptionIndexBytes = 2 * kDescriptionItems;
inline constexpr std::size_t kDescriptionMaxLength = 254;
// Positions are read as signed 16-bit values.
inline constexpr std::size_t kDescriptionMaxPosition = 32767;
// The bytes of the file the reader can ever reach: a record starts at 32767 at the latest, and
// its length byte there is followed by at most 255 characters, the last at 33022.
inline constexpr std::size_t kDescriptionReadableBytes = kDescriptionMaxPosition + 1 + 255;

// Where the index entry of a menu item lies: two bytes, high byte first.
constexpr std::size_t descriptionIndexAt(int item) { return 2 * static_cast<std::size_t>(item); }
// The entry's record position as the reader takes it, a signed 16-bit word: 8000h and above
// are negative, far past the end of any file.
constexpr std::int16_t descriptionPosition(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::int16_t>(high << 8 | low);
}

// What keeps the reader from one item's characters.
enum class RecordFault : std::uint8_t {
  None,
  IndexPastEnd,      // the item's index entry is not all in the file
  PositionTooLarge,  // the entry points at 32768 or beyond: negative to the reader
  RecordPastEnd,     // the record's length byte lies past the end
  RunsPastEnd,       // the characters run past the end
};

struct DescriptionRecord {
  RecordFault fault = RecordFault::None;
  std::size_t position = 0;              // as the index entry reads unsigned, once it is there
  std::size_t length = 0;                // the length byte, once it is there
  std::span<const std::uint8_t> stored;  // the characters as stored, when there is no fault
};

// The reader's walk from a menu item to its record: the index entry, the record it points at,
// the length byte and the characters. `bytes` need hold no more than kDescriptionReadableBytes
// of the file: nothing beyond them changes the answer.
DescriptionRecord recordOf(std::span<const std::uint8_t> bytes, int item);

struct PanelRect {
  int x1, x2, y1, y2;
};
inline constexpr PanelRect kDescriptionPanel{10, 310, 152, 191};

// Code page 437 texts, one per menu item; an item without a description has an empty one.
struct DescriptionFile {
  std::array<std::vector<std::uint8_t>, kDescriptionItems> texts{};
  friend bool operator==(const DescriptionFile&, const DescriptionFile&) = default;
};

// Empty texts share one empty record. Throws std::length_error for a text over 254 characters.
std::vector<std::uint8_t> encodeDescriptions(const DescriptionFile& file);
// Throws SourceError naming fileName for an index entry or record past the end of the data,
// or a position beyond 32767.
DescriptionFile decodeDescriptions(std::span<const std::uint8_t> bytes,
                                   const std::string& fileName);

// Where one glyph of a laid-out text is drawn; index is its place in the text.
struct PlacedGlyph {
  std::uint8_t code = 0;
  int x = 0;
  int y = 0;
  std::size_t index = 0;
  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

// The reader's word wrap: words end with their space or line feed; a word whose estimate of 4
// pixels per character would pass x 300 starts a line 6 pixels lower at x 10; a line feed goes
// 8 pixels lower; each glyph advances 5 and wraps past x 300 to x 10, 8 pixels lower. Line
// feeds are not drawn and have no entry.
std::vector<PlacedGlyph> layoutWrappedText(std::span<const std::uint8_t> text, int penX, int penY);

// A stored description as the reader lays it out: one space appended (when there is room) and
// the pen starting at the top left of the panel.
std::vector<PlacedGlyph> layoutDescription(std::span<const std::uint8_t> text);

// Where the reader's estimate first moves a word of a stored description to a new line 6
// pixels down, so close under the last that the lines touch: the index of the word's first
// character. Nothing when every line ends by a line feed or by the 8-pixel wrap.
std::optional<std::size_t> firstEstimateWrap(std::span<const std::uint8_t> text);
// What an author reads about such a word (UTF-8): which word, and what to do about it.
std::string estimateWrapAdvice(std::span<const std::uint8_t> text, std::size_t word);

// The first glyph with ink below the panel, judged by the font's own pixels (a glyph with no
// ink, such as a blank space, cannot leave the panel), or nullopt when all stays inside.
std::optional<PlacedGlyph> firstGlyphBelowPanel(std::span<const PlacedGlyph> glyphs,
                                                const Font& font);

}  // namespace mag
