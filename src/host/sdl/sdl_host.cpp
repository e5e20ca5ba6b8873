#include "host/sdl/sdl_host.h"

#include <SDL_syswm.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "format/cp437.h"
#include "host/program_stop.h"
#include "host/sdl/host_system.h"
#include "host/sdl/keymap.h"
#include "host/sdl/stats_file.h"
#include "host/sdl/x_endings.h"

namespace mag {

namespace {

constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;
// Waits shorter than this end in a precise sleep instead of SDL's millisecond event wait.
constexpr Nanos kPreciseSleep = 2 * kMillisecond;

std::int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kSecond + ts.tv_nsec;
}

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

NoDisplayError::NoDisplayError()
    : HostError(
          "no display found: run magreader in a desktop session (X11 or Wayland), or under a "
          "virtual X server, for example: xvfb-run -a magreader") {}

// --- Start and end --------------------------------------------------------------------------

SdlHost::SdlHost(const SdlHostOptions& options)
    : options_(options), nineDots_(!options.pixelExact) {
  viewportOptions_.aspect = options.aspect && !options.pixelExact;
  viewportOptions_.integer = options.integerScale || options.pixelExact;
  origin_ = monotonicNanos();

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

  startSignalWatch();
  x11::installHandlers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const std::string why = SDL_GetError();
    x11::removeHandlers();
    stopSignalWatch();
    if (!driverChosen) throw NoDisplayError();
    throw HostError("cannot start SDL video: " + why);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    x11::removeHandlers();
    stopSignalWatch();
    throw NoDisplayError();
  }
  // On X11 the window's framebuffer goes straight to the server (shared memory), and only the
  // changed rows travel. SDL's default there draws every update through OpenGL, which on a
  // machine without a GPU (or under Xvfb) costs a software rasteriser pass per frame.
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  try {
    openWindow(options);
    x11::watchWindow(window_);
  } catch (...) {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    x11::removeHandlers();
    stopSignalWatch();
    throw;
  }
  wakeEvent_ = SDL_RegisterEvents(1);

  if (const char* path = std::getenv("MAG_HOST_STATS"); path != nullptr && *path != '\0') {
    statsFile_ = openStatsFile(path);
  }
}

SdlHost::~SdlHost() {
  audio_.stop();
  if (statsFile_ != nullptr) {
    writeStats();
    std::fclose(statsFile_);
  }
  // With the connection to the X server gone, SDL would wait forever for the server to confirm
  // that the window went away: the window and SDL are left to the end of the process.
  const bool displayLost = x11::loss() == x11::Loss::DisplayGone;
  if (window_ != nullptr && !displayLost) SDL_DestroyWindow(window_);
  x11::settle();
  stopSignalWatch();
  if (!displayLost) SDL_Quit();
  x11::removeHandlers();
}

void SdlHost::openWindow(const SdlHostOptions& options) {
  int width = 640;
  int height = 400;
  if (!options.pixelExact) {
    SDL_Rect usable{0, 0, 1280, 1024};
    SDL_GetDisplayUsableBounds(0, &usable);
    const bool aspect = viewportOptions_.aspect;
    const int rows = aspect ? 240 : 200;
    int scale = options.scale;
    if (scale < 1) {
      scale = defaultWindowScale({usable.w, usable.h}, aspect);
    } else if (const int fitted = fittedWindowScale({usable.w, usable.h}, scale, aspect);
               fitted != scale) {
      notes_.push_back("--scale " + std::to_string(scale) + " (" + std::to_string(320 * scale) +
                       "x" + std::to_string(rows * scale) + ") is larger than the desktop (" +
                       std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                       "): using --scale " + std::to_string(fitted) + " (" +
                       std::to_string(320 * fitted) + "x" + std::to_string(rows * fitted) + ")");
      scale = fitted;
    }
    width = 320 * scale;
    height = rows * scale;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width, height, flags);
  if (window_ == nullptr) throw HostError(std::string("cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, 320, 200);

  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr)
    throw HostError(std::string("cannot draw in the window: ") + SDL_GetError());
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window_);
  SDL_StartTextInput();
}

unsigned long SdlHost::nativeWindowId() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

bool SdlHost::isFullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

// --- Time and waits -------------------------------------------------------------------------

Nanos SdlHost::now() { return monotonicNanos() - origin_; }

void SdlHost::sleepUntil(Nanos deadline, WaitReason, InputSink& input) {
  // SDL's event wait handles the window's events as they come. It counts in milliseconds and
  // is rounded up: one wake-up a wait, at most a millisecond late, which the platform's clock
  // absorbs (a late reader still sees every retrace). A wait that is short already (the 64 us
  // of a retrace) only sleeps: the program pumps input itself before every poll, and the next
  // long wait, at most a frame away, keeps the window answering.
  while (true) {
    const Nanos remaining = deadline - now();
    if (remaining <= 0) return;
    if (remaining > kPreciseSleep) {
      const auto ms = static_cast<Sint32>((remaining + kMillisecond - 1) / kMillisecond);
      SDL_Event event;
      if (waitForEvent(event, ms)) {
        handle(event, input);
        drain(input);
      }
      checkEnd();
    } else {
      sleepShortly(origin_ + deadline);
      return;
    }
  }
}

void SdlHost::pump(InputSink& input) { drain(input); }

void SdlHost::drain(InputSink& input) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle(event, input);
  checkEnd();
}

void SdlHost::checkEnd() {
  if (const int sig = signal_.load(); sig != 0) {
    ending_ = Ending::Signal;
    throw ProgramStop(128 + sig, std::string("ended by signal ") + std::to_string(sig));
  }
  switch (x11::loss()) {
    case x11::Loss::Nothing: break;
    case x11::Loss::WindowGone:
      ending_ = Ending::WindowClosed;
      throw ProgramStop(0, "window closed");
    case x11::Loss::DisplayGone: {
      ending_ = Ending::DisplayLost;
      throw ProgramStop(1, x11::lostDisplayMessage());
    }
  }
}

// --- Input ----------------------------------------------------------------------------------

void SdlHost::handle(const SDL_Event& event, InputSink& input) {
  switch (event.type) {
    case SDL_QUIT: ending_ = Ending::WindowClosed; throw ProgramStop(0, "window closed");
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          ending_ = Ending::WindowClosed;
          throw ProgramStop(0, "window closed");
        case SDL_WINDOWEVENT_LEAVE:
          if (cursorHidden_) SDL_ShowCursor(SDL_ENABLE);
          cursorHidden_ = false;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Draw the picture again now: the program may be waiting with nothing changing.
          redraw_ = true;
          if (shownValid_ && !minimised()) render();
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Scancode key = event.key.keysym.scancode;
      const auto modifiers = static_cast<std::uint16_t>(event.key.keysym.mod);
      if (isFullscreenHotkey(key, modifiers)) {
        if (event.key.repeat == 0) toggleFullscreen();
        pendingScan_ = 0;
        break;
      }
      if (const auto bios = nonTextKey(key, modifiers)) {
        input.keyStroke(bios->scan, bios->character);
        pendingScan_ = 0;
        break;
      }
      // A key that types text: its character comes with the text input event that follows.
      pendingScan_ = pcScanCode(key);
      break;
    }
    case SDL_TEXTINPUT:
      for (char32_t c : decodeUtf8Leniently(event.text.text)) {
        if (const auto code = typedToCp437(c)) input.keyStroke(pendingScan_, *code);
      }
      pendingScan_ = 0;
      break;
    case SDL_MOUSEMOTION: pointerAt(event.motion.x, event.motion.y, input); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      std::uint16_t bit = 0;
      if (event.button.button == SDL_BUTTON_LEFT) bit = 1;
      if (event.button.button == SDL_BUTTON_RIGHT) bit = 2;
      if (event.button.button == SDL_BUTTON_MIDDLE) bit = 4;
      if (bit == 0) break;
      pointerAt(event.button.x, event.button.y, input);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        buttons_ = static_cast<std::uint16_t>(buttons_ | bit);
      } else {
        buttons_ = static_cast<std::uint16_t>(buttons_ & ~bit);
      }
      input.mouseButtons(buttons_);
      break;
    }
    default: break;  // the wake-up event only interrupts the wait; checkEnd() acts on it
  }
}

void SdlHost::pointerAt(int windowX, int windowY, InputSink& input) {
  int windowW = 0;
  int windowH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  const Size output = outputSize();
  // Window coordinates to pixels (they differ on high-density screens).
  const int px =
      windowW > 0 ? static_cast<int>(std::int64_t{windowX} * output.w / windowW) : windowX;
  const int py =
      windowH > 0 ? static_cast<int>(std::int64_t{windowY} * output.h / windowH) : windowY;
  const Rect view = viewport();
  const DriverPoint p = pointerToDriver(view, px, py);
  input.mouseMoved(p.x, p.y);
  // The program draws its own pointer; the host's cursor is shown only outside the picture.
  const bool inside = insideViewport(view, px, py);
  if (inside != cursorHidden_) {
    SDL_ShowCursor(inside ? SDL_DISABLE : SDL_ENABLE);
    cursorHidden_ = inside;
  }
}

void SdlHost::toggleFullscreen() {
  SDL_SetWindowFullscreen(window_, isFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_ = true;
  if (shownValid_ && !minimised()) render();
}

// --- Presentation ---------------------------------------------------------------------------

Size SdlHost::outputSize() const {
  Size size;
  SDL_GetWindowSizeInPixels(window_, &size.w, &size.h);
  return size;
}

Rect SdlHost::viewport() const {
  const Frame::Kind kind = shownValid_ ? shown_.kind : Frame::Kind::Text;
  const Size output = outputSize();
  const bool nineDots = !options_.pixelExact && nineDotCells(output, viewportOptions_);
  return viewportRect(output, pictureSize(kind, nineDots), viewportOptions_);
}

bool SdlHost::sameAsShown(const Frame& frame) const {
  if (!shownValid_ || frame.kind != shown_.kind) return false;
  if (frame.kind == Frame::Kind::Graphics) {
    return frame.pixels == shown_.pixels && frame.palette == shown_.palette;
  }
  return frame.chars == shown_.chars && frame.attrs == shown_.attrs &&
         frame.cursorColumn == shown_.cursorColumn && frame.cursorRow == shown_.cursorRow;
}

bool SdlHost::minimised() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void SdlHost::notice(const std::string& line) {
  Host::notice(line);
  const std::string title = options_.title + " (" + line + ")";
  SDL_SetWindowTitle(window_, title.c_str());
}

void SdlHost::present(const Frame& frame) {
  ++stats_.presents;
  if (frame.changed) ++stats_.changed;
  if (statsFile_ != nullptr && frame.time >= nextStatsAt_) {
    writeStats();
    nextStatsAt_ = frame.time + kSecond;
  }

  bool draw = redraw_;
  // The menu flips between two pages every frame; with a still pointer they are the same
  // picture, and drawing it again would only cost time.
  if (frame.changed && !sameAsShown(frame)) {
    if (frame.kind == Frame::Kind::Graphics) {
      shown_.kind = frame.kind;
      shown_.pixels = frame.pixels;
      shown_.palette = frame.palette;
    } else {
      shown_.kind = frame.kind;
      shown_.chars = frame.chars;
      shown_.attrs = frame.attrs;
      shown_.cursorColumn = frame.cursorColumn;
      shown_.cursorRow = frame.cursorRow;
      shownBlinks_ = hasBlinkingCells(shown_);
    }
    shownValid_ = true;
    draw = true;
  }
  if (shownValid_ && shown_.kind == Frame::Kind::Text) {
    // The VGA blinks the cursor every 16 frames and blinking characters every 32.
    const bool cursorPhase = ((stats_.presents / 8) & 1) == 0;
    const bool blinkPhase = ((stats_.presents / 16) & 1) == 0;
    if (cursorOnScreen(shown_) && cursorPhase != shownCursorPhase_) draw = true;
    if (shownBlinks_ && blinkPhase != shownBlinkPhase_) draw = true;
    shownCursorPhase_ = cursorPhase;
    shownBlinkPhase_ = blinkPhase;
  }
  if (!draw || !shownValid_) return;
  if (minimised()) {
    redraw_ = true;
    return;
  }
  render();
}

void SdlHost::render() {
  const Nanos started = now();
  const bool nineDots = !options_.pixelExact && nineDotCells(outputSize(), viewportOptions_);
  if (nineDots != nineDots_) {
    // The text picture changes width: all of it is painted and sent again.
    nineDots_ = nineDots;
    textPainter_.invalidate();
    redraw_ = true;
  }
  const Size size = pictureSize(shown_.kind, nineDots_);
  pixels_.resize(static_cast<std::size_t>(size.w * size.h));
  if (shown_.kind == Frame::Kind::Graphics) {
    renderGraphics(shown_, pixels_);
    textPainter_.invalidate();
  } else {
    textPainter_.paint(shown_, {nineDots_, shownCursorPhase_, shownBlinkPhase_}, pixels_);
  }

  // A new size, fullscreen, or an exposed window: the window surface is new and all of it,
  // bars included, is drawn again.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const bool whole =
      redraw_ || surface != surface_ || !(Size{surface->w, surface->h} == surfaceSize_);
  surface_ = surface;
  surfaceSize_ = {surface->w, surface->h};
  const Rect view = viewportRect({surface->w, surface->h}, size, viewportOptions_);
  if (view.w <= 0 || view.h <= 0) return;
  if (whole) scaler_.invalidate();
  const std::vector<SharpScaler::Band> bands = scaler_.scale(pixels_, size, {view.w, view.h});
  redraw_ = false;
  if (bands.empty()) return;

  SDL_Surface* image =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(scaler_.output().data()),
                                         view.w, view.h, 32, view.w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (image == nullptr) return;
  SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect dest{view.x, view.y, view.w, view.h};
    SDL_BlitSurface(image, nullptr, surface, &dest);
    SDL_UpdateWindowSurface(window_);
  } else {
    std::vector<SDL_Rect> rects;
    for (const SharpScaler::Band& band : bands) {
      SDL_Rect from{0, band.first, view.w, band.last - band.first};
      SDL_Rect to{view.x, view.y + band.first, view.w, band.last - band.first};
      SDL_BlitSurface(image, &from, surface, &to);
      rects.push_back(to);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  SDL_FreeSurface(image);
  ++stats_.rendered;
  stats_.renderTime += now() - started;
}

void SdlHost::writeStats() {
  std::fprintf(statsFile_, "%.3f %llu %llu %llu %.3f\n", static_cast<double>(now()) / 1e9,
               static_cast<unsigned long long>(stats_.presents),
               static_cast<unsigned long long>(stats_.changed),
               static_cast<unsigned long long>(stats_.rendered),
               static_cast<double>(stats_.renderTime) / 1e9);
  std::fflush(statsFile_);
}

void ShowEndingBox(const std::string& title, const std::string& text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) !=
      0) {
    std::fprintf(stderr, "magreader: cannot show the message box: %s\n", SDL_GetError());
  }
}

}  // namespace mag
