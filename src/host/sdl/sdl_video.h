// SDL's video and the window, each for the life of an object, so that a host that fails half
// way through its start takes down what it had started, in order, by itself.
#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "host/sdl/signal_watch.h"
#include "host/sdl/viewport.h"

namespace mag {

// The window could not be opened; what() says why.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No display to show a window on: SDL would silently draw off-screen.
class NoDisplayError : public HostError {
 public:
  NoDisplayError();
};

// Sets SDL's hints for the reader and looks for a display: throws NoDisplayError when there is
// none. True when SDL_VIDEODRIVER names a driver, which is then left alone (an off-screen one
// too); false when SDL picks one.
bool prepareVideo();

// SDL's video and events. A signal wakes SDL's event wait while they run. At the end SDL is
// quit, unless the display is gone: SDL would wait forever for the server to answer.
class SdlVideo {
 public:
  SdlVideo(bool driverChosen, SignalWatch& signals);
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // The desktop's usable area, or a guess when SDL cannot say.
  Size usableArea() const;

 private:
  SignalWatch& signals_;
};

// The window, resizable, with its own framebuffer painted black. At the end the window goes,
// unless the display is gone, and the server's answers to it are awaited (see x11::settle).
class SdlWindow {
 public:
  SdlWindow(const std::string& title, Size size, bool fullscreen);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* get() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
};

}  // namespace mag
