// The browser's side of the SDL host. A page has no signals and no X server, so those endings
// never come; and a page must get control back while the program waits, or nothing is drawn
// and no event arrives: every wait sleeps in emscripten_sleep, which Asyncify turns into a
// return to the browser and a resume when the time is up.
#include <emscripten.h>

#include "host/sdl/host_system.h"
#include "host/sdl/signal_watch.h"
#include "host/sdl/x_endings.h"

namespace mag {

// Web Audio takes no buffer under 256 frames, and each buffer is a task on the page's only
// thread: 1024 frames make about 47 a second at 48 kHz, 21 ms each (2048 measured no cheaper).
const Uint16 kAudioBufferFloor = 1024;

bool waitForEvent(SDL_Event& event, int ms) {
  if (SDL_PollEvent(&event) != 0) return true;
  emscripten_sleep(static_cast<unsigned>(ms));
  return SDL_PollEvent(&event) != 0;
}

// emscripten's clock_nanosleep takes every time as relative (TIMER_ABSTIME is ignored). The
// retrace's 64 us are waited out on the spot: handing the page to the browser costs more than
// that (a timer turn is clamped to 4 ms). Anything longer hands it over once, and the
// platform's clock takes the lateness in its stride.
void sleepShortly(std::int64_t until) {
  constexpr double kSpinMs = 0.1;
  const double untilMs = toMilliseconds(until);
  if (untilMs - emscripten_get_now() > kSpinMs) {
    emscripten_sleep(0);
    return;
  }
  while (emscripten_get_now() < untilMs) {
  }
}

SignalWatch::SignalWatch() {}
SignalWatch::~SignalWatch() {}
void SignalWatch::watch(sigset_t) {}
void SignalWatch::wakeWith(Uint32) {}

namespace x11 {
Handlers::Handlers(Host&) {}
Handlers::~Handlers() {}
void watchWindow(SDL_Window*) {}
void settle() {}
Loss loss() { return Loss::Nothing; }
std::string lostDisplayMessage() { return "lost the page"; }
}  // namespace x11

}  // namespace mag
