/*
 * Shared helpers for the host seam. They print a warning line to stderr, decide whether two
 * latched frames show one picture, turn a wait reason into words for a message, and map a typed
 * character to the scan code a US keyboard sends for it.
 */
#include "host/host.h"

#include <cstdio>
#include <string_view>

#include "host/scan_codes.h"

namespace mag {

void Host::warn(const std::string& line) {
  std::fprintf(stderr, "magreader: %s\n", line.c_str());
  std::fflush(stderr);
}

bool samePicture(const Frame& a, const Frame& b) {
  // Equal nonzero picture numbers settle it at once; otherwise the contents decide, even when both
  // numbers are known and differ.
  if (a.picture != 0 && a.picture == b.picture) return true;
  if (a.kind != b.kind) return false;
  if (a.kind == Frame::Kind::Graphics) return a.pixels == b.pixels && a.palette == b.palette;
  // Text frames also compare the page and the cursor place, so a cursor move or a page switch
  // counts as a new picture even when every cell matches.
  return a.chars == b.chars && a.attrs == b.attrs && a.textPage == b.textPage &&
         a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow;
}

const char* describe(WaitReason why) {
  switch (why) {
    case WaitReason::Retrace: return "the vertical retrace (port 3DAh)";
    case WaitReason::Delay: return "the end of a delay";
    case WaitReason::Key: return "a key (console key read or BIOS function 16h/00h)";
    case WaitReason::KeyPoll: return "a key (BIOS function 16h/01h polled in a loop)";
    case WaitReason::MousePoll: return "a mouse change (function 0003h polled in a loop)";
  }
  // Reached only for a value outside the enumerators.
  return "input";
}

std::uint8_t scanCodeOf(char c) {
  static constexpr std::string_view kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                               "zxcvbnm,./"};
  static constexpr std::uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  static constexpr std::string_view kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                                  "ZXCVBNM<>?"};
  switch (c) {
    case ' ': return scan::kSpace;
    case '\r': return scan::kEnter;
    case '\x1b': return scan::kEscape;
    case '\b': return scan::kBackspace;
    case '\t': return scan::kTab;
    case '\\':
    // Backslash and bar share a key that lies outside the four rows below.
    case '|': return 0x2B;
    default: break;
  }
  for (int r = 0; r < 4; ++r) {
    // A character's index in its row adds to the row's first code: 'w' is index 1 of row 1, so
    // 0x10 + 1 = 0x11.
    if (auto i = kRows[r].find(c); i != std::string_view::npos) return std::uint8_t(kFirst[r] + i);
    // Each shifted row lines up with its unshifted row, so '!' gets the same code as '1' (0x02),
    // as the key is the same.
    if (auto i = kShifted[r].find(c); i != std::string_view::npos)
      return std::uint8_t(kFirst[r] + i);
  }
  // Any other character, such as an unlisted control code, gives 0.
  return 0;
}

}  // namespace mag
