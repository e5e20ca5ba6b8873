#include "host/sdl/sdl_video.h"

#include <cstdlib>
#include <cstring>

#include "host/sdl/x_endings.h"

namespace mag {

namespace {

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

NoDisplayError::NoDisplayError()
    : HostError(
          "no display found: run magreader in a desktop session (X11 or Wayland), or under a "
          "virtual X server, for example: xvfb-run -a magreader") {}

bool prepareVideo() {
  // Without a display SDL would pick an off-screen driver and the reader would wait for
  // keys nobody can type; a driver chosen on purpose is left alone.
  const bool driverChosen = envSet("SDL_VIDEODRIVER");
  if (!driverChosen && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) throw NoDisplayError();

  // We end the run ourselves on SIGINT/SIGTERM, with the signal's exit code.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that also focuses the window is still a click for the program.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Presentation must never wait for the monitor: the program's clock is the VGA's.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Leave the desktop's compositor on: the reader is no game that needs every frame direct.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  // Without a session bus, libdbus (which SDL asks about the screensaver and input methods)
  // would start one with dbus-launch, which leaves a file under ~/.dbus: the reader writes none.
  if (!envSet("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return driverChosen;
}

SdlVideo::SdlVideo(bool driverChosen, SignalWatch& signals) : signals_(signals) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const std::string why = SDL_GetError();
    if (!driverChosen) throw NoDisplayError();
    throw HostError("cannot start SDL video: " + why);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    throw NoDisplayError();
  }
  // On X11 the window's framebuffer goes straight to the server (shared memory), and only the
  // changed rows travel. SDL's default there draws every update through OpenGL, which on a
  // machine without a GPU (or under Xvfb) costs a software rasteriser pass per frame.
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  signals_.wakeWith(SDL_RegisterEvents(1));
}

SdlVideo::~SdlVideo() {
  signals_.wakeWith(0);
  // With the connection to the X server gone, SDL would wait forever for the server to confirm
  // that the window went away: SDL is left to the end of the process.
  if (x11::loss() != x11::Loss::DisplayGone) SDL_Quit();
}

Size SdlVideo::usableArea() const {
  SDL_Rect usable{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &usable);
  return {usable.w, usable.h};
}

SdlWindow::SdlWindow(const std::string& title, Size size, bool fullscreen) {
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                             size.h, flags);
  if (window_ == nullptr) throw HostError(std::string("cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, 320, 200);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    const std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    throw HostError("cannot draw in the window: " + why);
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window_);
  SDL_StartTextInput();
  x11::watchWindow(window_);
}

SdlWindow::~SdlWindow() {
  // The same wait for a server that is gone: the window is left to the end of the process.
  if (x11::loss() != x11::Loss::DisplayGone) SDL_DestroyWindow(window_);
  x11::settle();
}

}  // namespace mag
