/*
 * Shows an item's description on the menu pages. It reads the item's two-byte index entry (high
 * byte first) from the description file, seeks to the record the entry points at, reads a length
 * byte, then decodes that many text bytes into LineText. It then clears the panel on both menu
 * pages and draws the text word-wrapped through LayoutWrappedText. The file is opened and closed
 * within the call, and any read past the end stops the run with the label passed to that read.
 */
#include "text/description.h"

#include <span>

#include "display/planar.h"
#include "format/description.h"
#include "format/issue_files.h"
#include "format/text_byte_offset.h"
#include "text/glyphs.h"

namespace mag {

void ShowItemDescription(Pc& pc, State& st) {
  DosFile& file = st.DescriptionFile;
  const std::string item = "item " + std::to_string(st.ItemIndex);
  pc.open(file, kDescriptionFileName, 1);
  pc.seek(file, static_cast<std::int32_t>(descriptionIndexAt(st.ItemIndex)),
          "index entry of " + item);
  const std::uint8_t high = pc.readByte(file, "index entry of " + item);
  const std::uint8_t low = pc.readByte(file, "index entry of " + item);
  // A negative position seeks far past the end, as DOS does, and the next read stops the run.
  const std::int16_t position = descriptionPosition(high, low);
  // The message shows the entry unsigned, so 0xFFFF reads as 65535, while the seek below takes the
  // signed position.
  const std::string record = "record of " + item + " at " + std::to_string(high << 8 | low);
  pc.seek(file, position, record);
  const std::uint8_t length = pc.readByte(file, record);

  st.ClearRect = kDescriptionPanelRect;
  ClearRectangle(pc, st, kMenuPage);
  ClearRectangle(pc, st, kMenuTwinPage);
  st.PenX = static_cast<std::int16_t>(kDescriptionPanel.x1);
  st.PenY = static_cast<std::int16_t>(kDescriptionPanel.y1);
  st.LineText.clear();
  // length is unsigned, so a record takes 0 to 255 bytes; with 0 the panel is only cleared.
  for (int i = 0; i < length; ++i) {
    st.LineText.push_back(static_cast<char>(decodeTextByte(pc.readByte(file, record))));
  }
  pc.close(file);
  // The trailing space is added only while the text is shorter than kShortStringMax, so a record
  // of full length gets none.
  if (st.LineText.size() < kShortStringMax) st.LineText.push_back(' ');
  LayoutWrappedText(pc, st, st.LineText);
}

void LayoutWrappedText(Pc& pc, State& st, const std::string& text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // Glyphs come in drawing order, so where lines overlap the later glyphs win, as on screen.
  for (const PlacedGlyph& glyph : layoutWrappedText(bytes, st.PenX, st.PenY)) {
    st.PenX = static_cast<std::int16_t>(glyph.x);
    st.PenY = static_cast<std::int16_t>(glyph.y);
    // Set for every glyph because DrawGlyphOnMenuPages draws on CurrentPage and its twin, so the
    // pair stays the menu pages.
    st.CurrentPage = kMenuPage;
    DrawGlyphOnMenuPages(pc, st, glyph.code);
  }
}

}  // namespace mag
