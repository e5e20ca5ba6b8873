// The four-page planar display: mode 13h with chain-4 off, so that each of the four 64 KB
// planes holds a quarter of every page and video memory holds four whole 320x200 screens.
// Every pixel goes through PutPixel and GetPixel on the drawing page; pages are shown on the
// vertical retrace.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

inline constexpr int kPages = 4;
// The two page pairs: the article reader shows one page of 0 and 1 while it works on the
// other, the menu likewise with 2 and 3. A page's twin is the other page of its pair.
inline constexpr std::uint8_t kArticlePage = 0;
inline constexpr std::uint8_t kArticleTwinPage = 1;
inline constexpr std::uint8_t kMenuPage = 2;
inline constexpr std::uint8_t kMenuTwinPage = 3;
constexpr std::uint8_t twinPage(std::uint8_t page) { return static_cast<std::uint8_t>(page ^ 1); }
// Each page has a 16 KB window in every plane; its first 16000 bytes hold the pixels.
inline constexpr std::uint16_t kPageBytes = 0x4000;

// Byte offset of pixel (x, y) within its page, in every plane: 80 bytes a row, four pixels a
// byte (one per plane). Unsigned 16-bit, as the program computes it.
constexpr std::uint16_t pixelOffset(std::int16_t x, std::int16_t y) {
  return static_cast<std::uint16_t>(80 * static_cast<std::uint16_t>(y) +
                                    (static_cast<std::uint16_t>(x) >> 2));
}
constexpr int pixelPlane(std::int16_t x) { return x & 3; }
constexpr bool onScreen(std::int16_t x, std::int16_t y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}
// The segment of page k's window: A000h + k * 400h.
constexpr std::uint16_t pageSegment(std::uint8_t page) {
  return static_cast<std::uint16_t>(kVideoSegment | static_cast<std::uint8_t>(4 * page) << 8);
}

void InitPlanarMode(Pc& pc, State& st);
void PutPixel(Pc& pc, State& st, std::int16_t x, std::int16_t y, std::uint8_t colour);
std::uint8_t GetPixel(Pc& pc, State& st, std::int16_t x, std::int16_t y);
// PutPixel for drawing that may land under a pointer saved on the drawing page (text, cleared
// panels): a pixel inside the saved block goes into the block as well.
void PutPixelUnderPointer(Pc& pc, State& st, std::int16_t x, std::int16_t y, std::uint8_t colour);
void SetDrawPage(State& st, std::uint8_t page);
// Shows page from the next frame; returns at the start of the next vertical retrace.
void ShowPage(Pc& pc, std::uint8_t page);
// drawPage becomes the drawing page and CurrentPage; showPage is shown from the next frame.
// Returns at the start of the next vertical retrace.
void SetPages(Pc& pc, State& st, std::uint8_t drawPage, std::uint8_t showPage);
// Returns at the end of a vertical retrace (the one in progress, if any).
void WaitRetraceEnd(Pc& pc);
// ClearRect on page := colour 0; the drawing page becomes page.
void ClearRectangle(Pc& pc, State& st, std::uint8_t page);
// TargetPage := SourcePage, pixel by pixel; the drawing page becomes TargetPage.
void CopyPage(Pc& pc, State& st);

// The page the drawing page is, from VideoSegment.
constexpr std::uint8_t drawPageOf(const DisplaySection& st) {
  return static_cast<std::uint8_t>(((st.VideoSegment >> 8) & 0x0C) >> 2);
}

}  // namespace mag
