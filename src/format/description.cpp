/*
 * Builds and reads description files, which hold an index of two-byte big-endian positions, one
 * per item, followed by length-prefixed records. It also replays the reader's word wrap over a
 * description. encodeDescriptions gives all empty texts one shared record. recordOf checks a
 * single index entry and its record, and decodeDescriptions turns any fault it reports into a
 * SourceError. layoutWords drives layoutWrappedText, firstEstimateWrap and layoutDescription, and
 * firstGlyphBelowPanel checks the resulting glyph places for ink below the panel.
 */
#include "format/description.h"

#include <stdexcept>

#include "format/cp437.h"
#include "format/pen.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"

namespace mag {

std::vector<std::uint8_t> encodeDescriptions(const DescriptionFile& file) {
  // The index is zeroed first and the records are appended after it, so each position is a byte
  // offset into the whole file.
  std::vector<std::uint8_t> bytes(kDescriptionIndexBytes, 0);
  std::optional<std::size_t> emptyRecord;
  for (std::size_t item = 0; item < kDescriptionItems; ++item) {
    const auto& text = file.texts[item];
    if (text.size() > kDescriptionMaxLength) {
      throw std::length_error("description of item " + std::to_string(item) + " has " +
                              std::to_string(text.size()) + " characters, at most 254 fit");
    }
    std::size_t position = bytes.size();
    // Only the first empty text gets a record, a single length byte of 0; later empty items point
    // at it. If items 3 and 7 are empty, both index entries hold the same position.
    if (text.empty() && emptyRecord) {
      position = *emptyRecord;
    } else {
      if (text.empty()) emptyRecord = position;
      bytes.push_back(static_cast<std::uint8_t>(text.size()));
      for (auto c : text) bytes.push_back(encodeTextByte(c));
    }
    // Big-endian: a position of 300 is stored as 01h, 2Ch.
    bytes[2 * item] = static_cast<std::uint8_t>(position >> 8);
    bytes[2 * item + 1] = static_cast<std::uint8_t>(position & 0xFF);
  }
  return bytes;
}

DescriptionRecord recordOf(std::span<const std::uint8_t> bytes, int item) {
  DescriptionRecord record;
  const std::size_t at = descriptionIndexAt(item);
  // Both bytes of the index entry must lie inside the file.
  if (at + 1 >= bytes.size()) {
    record.fault = RecordFault::IndexPastEnd;
    return record;
  }
  record.position = std::size_t{bytes[at]} << 8 | bytes[at + 1];
  // position is already filled in, so the error message can show the rejected value.
  if (descriptionPosition(bytes[at], bytes[at + 1]) < 0) {
    record.fault = RecordFault::PositionTooLarge;
    return record;
  }
  if (record.position >= bytes.size()) {
    record.fault = RecordFault::RecordPastEnd;
    return record;
  }
  record.length = bytes[record.position];
  // The record needs its length byte plus length bytes; position 100 with length 5 needs at least
  // 106 bytes.
  if (record.position + 1 + record.length > bytes.size()) {
    record.fault = RecordFault::RunsPastEnd;
    return record;
  }
  record.stored = bytes.subspan(record.position + 1, record.length);
  return record;
}

DescriptionFile decodeDescriptions(std::span<const std::uint8_t> bytes,
                                   const std::string& fileName) {
  if (bytes.size() < kDescriptionIndexBytes) {
    throw SourceError(
        fileName, "description index needs 48 bytes, the file has " + std::to_string(bytes.size()));
  }
  DescriptionFile file;
  for (std::size_t item = 0; item < kDescriptionItems; ++item) {
    const DescriptionRecord record = recordOf(bytes, static_cast<int>(item));
    const std::string which = "description of item " + std::to_string(item);
    if (record.fault == RecordFault::PositionTooLarge) {
      throw SourceError(fileName,
                        which + " starts at " + std::to_string(record.position) + ", beyond 32767");
    }
    // The other faults share a single message.
    if (record.fault != RecordFault::None)
      throw SourceError(fileName, which + " runs past the end of the file");
    for (std::uint8_t b : record.stored) file.texts[item].push_back(decodeTextByte(b));
  }
  return file;
}

namespace {

// The reader's wrap, telling onEstimateWrap the index of every word it moves 6 pixels down.
template <typename OnEstimateWrap>
std::vector<PlacedGlyph> layoutWords(std::span<const std::uint8_t> text, int penX, int penY,
                                     OnEstimateWrap onEstimateWrap) {
  // A word's width is estimated at 4 pixels a byte, its closing space or line feed included. If
  // the estimate passes kDrawWrapX, the pen moves back to the left and down by only the estimate
  // step before the word is drawn. Inside the word, each glyph then advances through
  // advanceDrawPen. For example, "hello " gives an estimate of 24.
  std::vector<PlacedGlyph> placed;
  std::size_t next = 0;
  while (next < text.size()) {
    // A word runs up to and including its closing space or line feed.
    std::size_t end = next;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    if (end < text.size()) ++end;
    const int estimate = 4 * static_cast<int>(end - next);
    if (penX + estimate > kDrawWrapX) {
      penX = kDrawLeftX;
      penY += kEstimateLineStep;
      onEstimateWrap(next);
    }
    for (std::size_t i = next; i < end; ++i) {
      // A line feed moves the pen but places no glyph.
      if (text[i] == '\n') {
        penX = kDrawLeftX;
        penY += kLineStep;
        continue;
      }
      // i is kept so each glyph can be traced back to its byte in text.
      placed.push_back({text[i], penX, penY, i});
      const Pen pen = advanceDrawPen({penX, penY});
      penX = pen.x;
      penY = pen.y;
    }
    next = end;
  }
  return placed;
}

// A stored description as the reader lays it out: with one space appended, when there is room.
std::vector<std::uint8_t> withClosingSpace(std::span<const std::uint8_t> text) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  // A stored description has at most 254 bytes, so it gains the space (254 becomes 255).
  if (out.size() < 255) out.push_back(' ');
  return out;
}

}  // namespace

std::vector<PlacedGlyph> layoutWrappedText(std::span<const std::uint8_t> text, int penX, int penY) {
  return layoutWords(text, penX, penY, [](std::size_t) {});
}

std::optional<std::size_t> firstEstimateWrap(std::span<const std::uint8_t> text) {
  std::optional<std::size_t> first;
  // The appended space draws nothing: moved down alone, it touches no line.
  layoutWords(withClosingSpace(text), kDescriptionPanel.x1, kDescriptionPanel.y1,
              [&first, &text](std::size_t word) {
                // Only the earliest wrap is kept; a word index counts bytes from the start of
                // text.
                if (!first && word < text.size()) first = word;
              });
  return first;
}

std::string estimateWrapAdvice(std::span<const std::uint8_t> text, std::size_t word) {
  // The word is shown without its closing space or line feed.
  std::size_t end = word;
  while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
  return "the word \"" + cp437ToUtf8(text.subspan(word, end - word)) +
         "\" goes to a new line only 6 pixels down, where the lines touch; end the line before "
         "it with a line break";
}

std::vector<PlacedGlyph> layoutDescription(std::span<const std::uint8_t> text) {
  return layoutWrappedText(withClosingSpace(text), kDescriptionPanel.x1, kDescriptionPanel.y1);
}

std::optional<PlacedGlyph> firstGlyphBelowPanel(std::span<const PlacedGlyph> glyphs,
                                                const Font& font) {
  for (const auto& g : glyphs) {
    // A glyph with no ink, such as a space, has no lowest row and is never reported; otherwise g.y
    // plus that row is the screen row of its lowest ink.
    const auto lowest = lowestInkRow(font.glyphs[g.code]);
    if (lowest && g.y + *lowest > kDescriptionPanel.y2) return g;
  }
  return std::nullopt;
}

}  // namespace mag
