// What the window shows: the picture of the latest retrace, drawn only when it differs from
// the one on the screen or a blink phase turns, scaled sharply into the viewport, and only the
// rows that changed sent to the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/sdl/frame_render.h"
#include "host/sdl/sharp_scaler.h"
#include "host/sdl/viewport.h"

namespace mag {

struct PresentStats {
  std::uint64_t presents = 0;  // retraces
  std::uint64_t changed = 0;   // retraces whose latched picture differed from the one before
  std::uint64_t rendered = 0;  // pictures actually drawn to the window
  Nanos renderTime = 0;        // time spent drawing them
};

class Presenter {
 public:
  // pixelExact: nearest scaling, no aspect, 8-dot text cells.
  Presenter(SDL_Window* window, const ViewportOptions& viewport, bool pixelExact);

  // Called at every retrace.
  void present(const Frame& frame);
  // The window was shown, exposed, resized or switched to or from fullscreen: all of it is
  // drawn again now, as the program may be waiting with nothing changing.
  void redraw();

  // Where the picture is drawn, in window pixels, for the picture shown now.
  Rect viewport() const;
  // The window's size in pixels (they differ from its coordinates on high-density screens).
  Size outputSize() const;
  const PresentStats& stats() const { return stats_; }

 private:
  bool minimised() const;
  void render();

  SDL_Window* window_;
  ViewportOptions viewportOptions_;
  bool pixelExact_;
  bool nineDots_;
  // The window's own framebuffer: only the rows that changed are sent to the screen, which
  // keeps a blinking cursor or a moving pointer cheap even without a GPU.
  SDL_Surface* surface_ = nullptr;
  Size surfaceSize_;
  std::vector<std::uint32_t> pixels_;  // the emulated picture, before scaling
  TextPainter textPainter_;
  SharpScaler scaler_;

  // What is on the screen now.
  Frame shown_;
  bool shownValid_ = false;
  bool shownBlinks_ = false;
  bool shownCursorPhase_ = true;
  bool shownBlinkPhase_ = true;
  bool redraw_ = true;

  PresentStats stats_;
};

}  // namespace mag
