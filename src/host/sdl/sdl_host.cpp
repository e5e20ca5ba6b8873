#include "host/sdl/sdl_host.h"

#include <SDL_syswm.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "format/cp437.h"
#include "host/frame_clock.h"
#include "host/program_stop.h"
#include "host/sdl/host_system.h"
#include "host/sdl/keymap.h"
#include "host/sdl/stats_file.h"

namespace mag {

namespace {

ViewportOptions viewportOptionsOf(const SdlHostOptions& options) {
  return {.aspect = options.aspect && !options.pixelExact,
          .integer = options.integerScale || options.pixelExact};
}

}  // namespace

std::int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return seconds(ts.tv_sec) + ts.tv_nsec;
}

// --- Start and end --------------------------------------------------------------------------

SdlHost::SdlHost(const SdlHostOptions& options)
    : options_(options),
      origin_(monotonicNanos()),
      driverChosen_(prepareVideo()),
      xHandlers_(*this),
      video_(driverChosen_, signals_),
      window_(options.title, windowSize(), options.fullscreen),
      wait_(window_.get(), signals_),
      presenter_(window_.get(), viewportOptionsOf(options), options.pixelExact) {
  if (const char* path = std::getenv("MAG_HOST_STATS"); path != nullptr && *path != '\0') {
    std::string why;
    statsFile_ = openStatsFile(path, &why);
    if (statsFile_ == nullptr) {
      warn(std::string("MAG_HOST_STATS: ") + path + ": " + why + "; no counters written");
    }
  }
}

SdlHost::~SdlHost() {
  audio_.stop();
  if (statsFile_ != nullptr) {
    writeStats();
    std::fclose(statsFile_);
  }
}

Size SdlHost::windowSize() {
  if (options_.pixelExact) return {640, 400};
  const Size usable = video_.usableArea();
  const bool aspect = viewportOptionsOf(options_).aspect;
  const int rows = aspect ? 240 : 200;
  int scale = options_.scale;
  if (scale < 1) {
    scale = defaultWindowScale(usable, aspect);
  } else if (const int fitted = fittedWindowScale(usable, scale, aspect); fitted != scale) {
    warn("--scale " + std::to_string(scale) + " (" + std::to_string(320 * scale) + "x" +
         std::to_string(rows * scale) + ") is larger than the desktop (" +
         std::to_string(usable.w) + "x" + std::to_string(usable.h) + "): using --scale " +
         std::to_string(fitted) + " (" + std::to_string(320 * fitted) + "x" +
         std::to_string(rows * fitted) + ")");
    scale = fitted;
  }
  return {320 * scale, rows * scale};
}

unsigned long SdlHost::nativeWindowId() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_.get(), &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

bool SdlHost::isFullscreen() const {
  return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

// --- Time and waits -------------------------------------------------------------------------

Nanos SdlHost::now() { return monotonicNanos() - origin_; }

void SdlHost::sleepUntil(Nanos deadline, WaitReason, InputSink& input) {
  // The window's events are handled between sleeps of at most two frames, so a program that waits
  // long (a key read, a delay) keeps the window answering.
  while (now() < deadline) {
    if (wait_.sleep(origin_ + deadline) || drainDue()) {
      drain(input);
    } else {
      checkEnd();
    }
  }
}

void SdlHost::pump(InputSink& input) {
  if (wait_.pending() || drainDue()) {
    drain(input);
  } else {
    checkEnd();
  }
}

Nanos SdlHost::shortestSleep() const {
  // A wake-up costs more than a pass of an input loop at rest: there, the passes between two
  // wake-ups run at once after the one before (their frames are shown that much early, never
  // late, and show the same picture), so the loop wakes once every kRetracesPerWakeAtRest
  // frames. Input that comes meanwhile is handled at the next wake-up and ends the rest.
  constexpr Nanos kRestAfter = milliseconds(500);
  const Nanos now = monotonicNanos() - origin_;
  return now - movedAt_ >= kRestAfter
             ? vga_timing::frameStart(kRetracesPerWakeAtRest - 1) + milliseconds(1)
             : microseconds(100);
}

bool SdlHost::drainDue() {
  // SDL is asked at least once a second all the same: it keeps the screensaver away there.
  return now() - drainedAt_ >= seconds(1);
}

void SdlHost::drain(InputSink& input) {
  drainedAt_ = now();
  SDL_Event event;
  bool handled = false;
  while (SDL_PollEvent(&event) != 0) {
    handled = true;
    handle(event, input);
  }
  if (handled) movedAt_ = drainedAt_;
  wait_.drained();
  checkEnd();
}

void SdlHost::checkEnd() {
  if (const int sig = signals_.signal(); sig != 0) {
    ending_ = Ending::Signal;
    throw ProgramStop(128 + sig, std::string("ended by signal ") + std::to_string(sig));
  }
  switch (x11::loss()) {
    case x11::Loss::Nothing: break;
    case x11::Loss::WindowGone:
      ending_ = Ending::WindowClosed;
      throw ProgramStop(0, "window closed");
    case x11::Loss::DisplayGone: {
      // Said in its one line here: nothing after this can reach the display.
      if (ending_ != Ending::DisplayLost) warn(x11::lostDisplayMessage());
      ending_ = Ending::DisplayLost;
      throw ProgramStop(x11::kDisplayLostStatus, x11::lostDisplayMessage());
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
        case SDL_WINDOWEVENT_SIZE_CHANGED: presenter_.redraw(); break;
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
  SDL_GetWindowSize(window_.get(), &windowW, &windowH);
  const Size output = presenter_.outputSize();
  // Window coordinates to pixels (they differ on high-density screens).
  const int px =
      windowW > 0 ? static_cast<int>(std::int64_t{windowX} * output.w / windowW) : windowX;
  const int py =
      windowH > 0 ? static_cast<int>(std::int64_t{windowY} * output.h / windowH) : windowY;
  const Rect view = presenter_.viewport();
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
  SDL_SetWindowFullscreen(window_.get(), isFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  presenter_.redraw();
}

// --- Presentation ---------------------------------------------------------------------------

void SdlHost::notice(const std::string& line) {
  warn(line);
  const std::string title = options_.title + " (" + line + ")";
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void SdlHost::present(const Frame& frame) {
  const Nanos at = now();
  // Shown late: a frame or more after its retrace began, when the next one was due.
  const Nanos lateness = at - frame.time;
  if (lateness >= vga_timing::frameStart(1)) ++lateFrames_;
  worstLateness_ = std::max(worstLateness_, lateness);
  const std::uint64_t rendered = presenter_.stats().rendered;
  presenter_.present(frame);
  if (presenter_.stats().rendered != rendered) movedAt_ = at;
  if (statsFile_ != nullptr && frame.time >= nextStatsAt_) {
    writeStats();
    nextStatsAt_ = frame.time + seconds(1);
  }
}

void SdlHost::writeStats() {
  const Stats& stats = presenter_.stats();
  std::fprintf(statsFile_, "%.3f %llu %llu %llu %.3f %llu %.3f\n", toSeconds(now()),
               static_cast<unsigned long long>(stats.presents),
               static_cast<unsigned long long>(stats.changed),
               static_cast<unsigned long long>(stats.rendered), toSeconds(stats.renderTime),
               static_cast<unsigned long long>(lateFrames_), toMilliseconds(worstLateness_));
  std::fflush(statsFile_);
}

std::string ShowEndingBox(const std::string& title, const std::string& text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) !=
      0) {
    return SDL_GetError();
  }
  return {};
}

}  // namespace mag
