#include "setup/text_screen.h"

#include "platform/bios.h"

namespace mag {

namespace {

constexpr std::uint16_t kScreenCells = 80 * 25;
constexpr std::uint16_t kRowCells = 80;
constexpr int kLastRow = 24;
constexpr std::uint16_t kCurtainPauseMs = 20;
// Row 25 lies just below the screen: a cursor there is not seen.
constexpr std::uint8_t kHiddenCursorRow = 25;

std::uint8_t lowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// BIOS write character and attribute: AL, BH, BL and CX are all read, so all are set.
void writeCharAttr(Pc& pc, State& st, std::uint8_t ch, std::uint8_t page, std::uint16_t count) {
  Registers& r = st.TextRegs;
  r.setAh(bios::kWriteCharAttr);
  r.setAl(ch);
  r.setBh(page);
  r.setBl(kTextHelperAttr);
  r.cx = count;
  pc.intr(bios::kVideo, r);
}

// BIOS set cursor position, always on page 0.
void setCursor(Pc& pc, State& st, std::uint8_t column, std::uint8_t row) {
  Registers& r = st.TextRegs;
  r.setAh(bios::kSetCursor);
  r.setBh(0);
  r.setDh(row);
  r.setDl(column);
  pc.intr(bios::kVideo, r);
}

}  // namespace

void PutTextChar(Pc& pc, State& st, std::uint8_t ch) { writeCharAttr(pc, st, ch, 0, 1); }

void ShadeScreen(Pc& pc, State& st) {
  writeCharAttr(pc, st, box_char::kShade, lowByte(st.TextPage), kScreenCells);
}

void HideTextCursor(Pc& pc, State& st) { setCursor(pc, st, 0, kHiddenCursorRow); }

void SetTextCursor(Pc& pc, State& st, std::uint16_t column, std::uint16_t row) {
  setCursor(pc, st, lowByte(column), lowByte(row));
}

void CurtainFill(Pc& pc, State& st, std::uint8_t ch) {
  for (int row = 0; row <= kLastRow; ++row) {
    // The pause comes first: the first row shows only after it.
    pc.delay(kCurtainPauseMs);
    SetTextCursor(pc, st, 0, static_cast<std::uint16_t>(row));
    // The cursor was placed on page 0; the row goes to page TextPage, which is 0 whenever
    // the dialog calls this.
    writeCharAttr(pc, st, ch, lowByte(st.TextPage), kRowCells);
  }
}

void SelectTextPage(Pc& pc, State& st, std::uint16_t page) {
  Registers& r = st.TextRegs;
  r.setAh(bios::kSelectPage);
  r.setAl(lowByte(page));
  pc.intr(bios::kVideo, r);
  st.TextPage = page;
}

void DrawFrame(Pc& pc, State& st, std::int16_t x1, std::int16_t y1, std::int16_t x2,
               std::int16_t y2) {
  auto at = [&](int column, int row, std::uint8_t ch) {
    SetTextCursor(pc, st, static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row));
    PutTextChar(pc, st, ch);
  };

  // Show a shaded page 1 while page 0 is built. Nothing ever moves page 1's cursor from the
  // top-left corner where the mode set left it, so the shade covers the whole page.
  SelectTextPage(pc, st, 1);
  ShadeScreen(pc, st);
  HideTextCursor(pc, st);

  // Bounds are inclusive and signed: a box one cell wide or high has no edges between its
  // corners and no interior.
  for (int column = x1 + 1; column <= x2 - 1; ++column) {
    at(column, y1, box_char::kHorizontal);
    at(column, y2, box_char::kHorizontal);
  }
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    at(x1, row, box_char::kVertical);
    at(x2, row, box_char::kVertical);
  }
  // Where corners share a cell (x1 = x2 or y1 = y2) the later one stays.
  at(x1, y1, box_char::kTopLeft);
  at(x1, y2, box_char::kBottomLeft);
  at(x2, y1, box_char::kTopRight);
  at(x2, y2, box_char::kBottomRight);
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    for (int column = x1 + 1; column <= x2 - 1; ++column) at(column, row, box_char::kBlank);
  }

  SelectTextPage(pc, st, 0);
}

void WriteAt(Pc& pc, State&, std::uint16_t x, std::uint16_t y, std::string_view text) {
  Console& console = pc.console();
  console.gotoXY(x + 1, y + 1);
  console.write(text.substr(0, kShortStringMax));
}

}  // namespace mag
