// A model of one 80x25 text page for the setup tests: what a page should hold, painted the
// way the user sees it, compared cell by cell with what the emulated VGA holds.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "state/state.h"

namespace mag::testing {

inline constexpr std::uint8_t kBright = 0x0F;   // the helpers' BIOS attribute
inline constexpr std::uint8_t kConsole = 0x07;  // the console's attribute

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kConsole;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, 80 * 25> cells{};

  Cell& at(int column, int row) { return cells[static_cast<std::size_t>(row * 80 + column)]; }
  const Cell& at(int column, int row) const {
    return cells[static_cast<std::size_t>(row * 80 + column)];
  }
  void fill(Cell cell) { cells.fill(cell); }

  // What a double-line box with the given corners leaves on the screen: corners win over
  // edges; where corners share a cell, the bottom-right beats the top-right, which beats
  // the bottom-left, which beats the top-left. Cells off the screen are dropped.
  void box(int x1, int y1, int x2, int y2) {
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        std::uint8_t ch = 0;
        if (column == x2 && row == y2)
          ch = 188;
        else if (column == x2 && row == y1)
          ch = 187;
        else if (column == x1 && row == y2)
          ch = 200;
        else if (column == x1 && row == y1)
          ch = 201;
        else if (column > x1 && column < x2 && (row == y1 || row == y2))
          ch = 205;
        else if (row > y1 && row < y2 && (column == x1 || column == x2))
          ch = 186;
        else if (column > x1 && column < x2 && row > y1 && row < y2)
          ch = ' ';
        if (ch != 0) at(column, row) = {ch, kBright};
      }
    }
  }

  // Console text from (column, row), in the console's attribute, on one row.
  void text(int column, int row, std::string_view s) {
    for (char c : s) at(column++, row) = {static_cast<std::uint8_t>(c), kConsole};
  }

  static Screen ofPage(const Vga& vga, int page) {
    Screen s;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        s.at(column, row) = {vga.textChar(page, column, row), vga.textAttr(page, column, row)};
      }
    }
    return s;
  }
  static Screen ofFrame(const Frame& frame) {
    Screen s;
    for (std::size_t i = 0; i < s.cells.size(); ++i) s.cells[i] = {frame.chars[i], frame.attrs[i]};
    return s;
  }

  // Rows as text for failure messages: shade as '.', box lines as '=', '|', '+'.
  std::string picture() const {
    std::ostringstream out;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const std::uint8_t ch = at(column, row).ch;
        char c = static_cast<char>(ch);
        if (ch == 176)
          c = '.';
        else if (ch == 205)
          c = '=';
        else if (ch == 186)
          c = '|';
        else if (ch == 201 || ch == 187 || ch == 200 || ch == 188)
          c = '+';
        else if (ch < 32 || ch > 126)
          c = '?';
        out << c;
      }
      out << '\n';
    }
    return out.str();
  }
};

inline ::testing::AssertionResult SameScreen(const Screen& actual, const Screen& expected) {
  int differing = 0;
  std::ostringstream where;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const Cell& a = actual.at(column, row);
      const Cell& e = expected.at(column, row);
      if (a == e) continue;
      if (++differing <= 8) {
        where << " (" << column << "," << row << ") has " << int(a.ch) << "/" << int(a.attr)
              << ", wants " << int(e.ch) << "/" << int(e.attr) << ";";
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " cells differ:" << where.str() << "\nactual:\n"
         << actual.picture() << "expected:\n"
         << expected.picture();
}

// A fresh PC and program state; no files are needed before the player.
struct Machine {
  HeadlessHost host;
  Pc pc{host, std::filesystem::temp_directory_path()};
  State st;

  // Runs body; a stop (a script that runs out of keys, say) is a test failure.
  template <typename Body>
  void run(Body&& body) {
    try {
      body();
    } catch (const ProgramStop& stop) {
      ADD_FAILURE() << "the run stopped with " << stop.exitCode() << ": " << stop.what();
    }
  }
};

}  // namespace mag::testing
