// A fresh headless PC with a fresh reader state in a temporary issue directory, and a page model
// to compare the four video pages against: a page is the picture under it, with glyphs and
// pointers drawn into it the way the reader draws them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/picture.h"
#include "display/planar.h"
#include "format/picture.h"
#include "host/headless/headless_host.h"
#include "input/pointer.h"
#include "platform/pc.h"
#include "reader_issue.h"
#include "state/state.h"
#include "temp_dir.h"
#include "text/glyphs.h"

namespace mag::testing {

// One page, 320 x 200 palette indices, row by row.
using Page = std::vector<std::uint8_t>;

struct Point {
  int x = 0;
  int y = 0;
};

// Names a parameterised case by its param's name field.
struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& p) const {
    return p.param.name;
  }
};

inline Page blankPage() { return Page(kScreenWidth * kScreenHeight, 0); }
inline Page pictureOf(const PictureFile& picture) { return picture.pixels; }

inline void setPixel(Page& page, int x, int y, std::uint8_t colour) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  page[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
}

inline void clearInto(Page& page, int x1, int x2, int y1, int y2) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) setPixel(page, x, y, 0);
  }
}

// The fixture pointer at its top-left corner; colour 0 lets the page show through.
inline void drawPointerInto(Page& page, Point at) {
  const PointerImage sprite = fixturePointer();
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      const std::uint8_t v = sprite[static_cast<std::size_t>(row * kPointerWidth + column)];
      if (v != 0) setPixel(page, at.x + column, at.y + row, v);
    }
  }
}

// The fixture glyph of code: all 28 pixels (articles) or only its non-zero ones (menu pages).
inline void drawGlyphInto(Page& page, std::uint8_t code, int x, int y, bool opaque) {
  const Glyph glyph = isFontCode(code) ? fixtureGlyph(code) : Glyph{};
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      const std::uint8_t v = glyph[static_cast<std::size_t>(row * kGlyphWidth + column)];
      if (opaque || v != 0) setPixel(page, x + column, y + row, v);
    }
  }
}

// Whole pages compared, reporting how many pixels differ and the first few of them.
inline ::testing::AssertionResult samePage(const Page& actual, const Page& expected) {
  int differ = 0;
  std::string where;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const auto i = static_cast<std::size_t>(y * kScreenWidth + x);
      if (actual[i] == expected[i]) continue;
      if (++differ <= 5) {
        where += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                 std::to_string(actual[i]) + " not " + std::to_string(expected[i]) + ";";
      }
    }
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ:" << where;
}

struct ReaderMachine {
  TempDir dir;
  HeadlessHost host;
  Pc pc{host, dir.path()};
  State st;
  ReaderIssue issue;

  // A pixel straight from the planes, without the program's GetPixel.
  std::uint8_t pixel(int page, int x, int y) {
    return pc.vga().plane(x & 3, static_cast<std::uint16_t>(page * kPageBytes + y * 80 + x / 4));
  }
  Page page(int p) {
    Page out = blankPage();
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x)
        out[static_cast<std::size_t>(y * kScreenWidth + x)] = pixel(p, x, y);
    }
    return out;
  }
  int shownPage() { return pc.vga().startAddress() / kPageBytes; }
  int drawPage() const { return drawPageOf(st); }

  // The pages as the start-up leaves them, without the title: the font and pointer captured
  // from the sheet, the article picture on pages 0 and 1, the menu on pages 2 and 3.
  void prepareScreens() {
    issue.write(dir);
    st.PictureBuffer = pc.getMem(static_cast<std::uint32_t>(kPictureFileSize));
    st.PaletteLoaded = 0;
    InitPlanarMode(pc, st);
    SetDrawPage(st, 0);
    LoadPicture(pc, st, "magalpha", kSheetLastRow);
    CaptureFont(pc, st);
    CapturePointer(pc, st);
    for (std::uint8_t p = 0; p < kPages; ++p) {
      SetDrawPage(st, p);
      LoadPicture(pc, st, p < 2 ? "mag3" : "mag2", 199);
    }
    pc.freeMem(st.PictureBuffer, static_cast<std::uint32_t>(kPictureFileSize));
  }
  Page articlePicture() const { return pictureOf(issue.article); }
  Page menuPicture() const { return pictureOf(issue.menu); }

  // Holds the buttons down with the driver's pointer at the pixel the reader will read.
  void holdMouse(Point at, std::uint16_t buttons) {
    pc.mouse().move(2 * at.x, at.y);
    pc.mouse().setButtons(buttons);
  }
};

// Runs an operation that must end in a run-time error stop with this exit code and message,
// left in graphics mode (nothing restores the text mode on that path).
template <typename Operation>
void expectRuntimeStop(ReaderMachine& m, Operation operation, int exitCode,
                       const std::string& message) {
  try {
    operation();
    ADD_FAILURE() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), exitCode);
    EXPECT_EQ(stop.message(), message);
    EXPECT_TRUE(stop.isRuntimeError());
  }
  EXPECT_TRUE(m.pc.vga().isGraphics()) << "nothing restores the text mode";
}

}  // namespace mag::testing
