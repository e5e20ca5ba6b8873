// Where the emulated picture lands in the window, and the way back for the pointer. Pure
// arithmetic, so every size and edge can be checked without a window.
#pragma once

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
  // Only whole multiples of the picture's shown size (320x240 for graphics and 720x540 for
  // text; without aspect the picture's own size); the largest fit when the window is smaller
  // than one multiple.
  bool integer = false;
};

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
