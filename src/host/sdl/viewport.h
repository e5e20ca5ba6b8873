// Where the emulated picture lands in the window, and the way back for the pointer. Pure
// arithmetic, so every size and edge can be checked without a window.
#pragma once

#include <optional>

namespace mag {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct ViewportOptions {
  // Show the picture 4:3, as on a VGA monitor (320x200 pixels are 1.2 times as tall as wide);
  // off: square pixels.
  bool aspect = true;
  // Whole factors across and down (see integerFactors); the largest fit when the window is
  // smaller than the picture itself.
  bool integer = false;
};

// Whole scale factors across and down.
struct Factors {
  int x = 0;
  int y = 0;
  friend bool operator==(const Factors&, const Factors&) = default;
};

// The factors for a picture of source size in output with integer scaling: the largest factor
// down whose nearest factor across keeps the shown ratio within a quarter of the wanted one
// (4:3 with aspect, the source's own shape without); when no pair comes that close, the pair
// nearest the ratio, the larger of equals. Nothing when the picture does not fit once.
// 320x200 in 960x720 gives 3x3, in 1440x1080 4x5; 720x400 text in 1440x1080 gives 2x2.
std::optional<Factors> integerFactors(Size output, Size source, const ViewportOptions& options);

// Whether text cells are 9 dots wide (720x400) in output. With integer scaling, a window that
// cannot show 720x400 at a whole factor would blend the text; where 640x400 fits, 8-dot cells
// keep it sharp.
bool nineDotCells(Size output, const ViewportOptions& options);

// The default window's scale: the largest multiple of 320x240 (320x200 without aspect) that fits
// in 80% of the desktop's usable area, at least 1.
int defaultWindowScale(Size usable, bool aspect);

// The scale asked for, or the largest below it whose window fits in the desktop's usable area
// (at least 1): a window mostly off the screen can be neither seen nor moved.
int fittedWindowScale(Size usable, int wanted, bool aspect);

// The shape a picture of source size is shown in: 4:3 with aspect, else the source itself.
Size shownSize(Size source, const ViewportOptions& options);

// The rectangle, in output pixels, that the picture fills: as large as fits, centred, with
// black bars on the remaining sides.
Rect viewportRect(Size output, Size source, const ViewportOptions& options);

// The mouse driver's position (x 0..639, y 0..199) for a pointer at (px, py) in output
// pixels; positions outside the viewport are clamped to its edges.
struct DriverPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const DriverPoint&, const DriverPoint&) = default;
};
DriverPoint pointerToDriver(Rect viewport, int px, int py);

bool insideViewport(Rect viewport, int px, int py);

}  // namespace mag
