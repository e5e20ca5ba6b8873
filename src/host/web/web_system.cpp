// The browser's side of the SDL host. A page has no signals and no X server, so those endings
// never come; and a page must get control back while the program waits, or nothing is drawn
// and no event arrives: every wait sleeps in emscripten_sleep, which Asyncify turns into a
// return to the browser and a resume when the time is up.
#include <emscripten.h>

#include <cmath>

#include "host/nanos.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/host_system.h"
#include "host/sdl/signal_watch.h"
#include "host/sdl/x_endings.h"

namespace mag {

// Web Audio takes no buffer under 256 frames, and each buffer is a task on the page's only
// thread: 2048 frames make about 23 a second at 48 kHz, 43 ms each, which still hears the
// fade-out's 50 ms steps one by one. With 1024 the page's main thread at the menu is some 15%
// busier.
const Uint16 kAudioBufferFloor = 2048;
// A wake-up in a page is a timer task with Asyncify's unwind and rewind around it, dearer than
// on a desktop: at rest the page wakes every third retrace, input is seen at most two frames
// after it came.
const int kRetracesPerWakeAtRest = 3;

EventWait::EventWait(SDL_Window*, SignalWatch& signals) : signals_(signals) {}
EventWait::~EventWait() {}

bool EventWait::pending() { return true; }
void EventWait::drained() {}

// emscripten's clock_nanosleep takes every time as relative (TIMER_ABSTIME is ignored). A wait
// of more than two milliseconds sleeps in the browser's event loop for whole milliseconds; a
// shorter one hands the page over once, the last 0.1 ms are waited out on the spot (a timer
// turn is clamped to 4 ms), and the platform's clock takes the lateness in its stride.
bool EventWait::sleep(std::int64_t until) {
  const double untilMs = toMilliseconds(until);
  const double remainingMs = untilMs - emscripten_get_now();
  if (remainingMs <= 0) return false;
  if (remainingMs > 2.0) {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    emscripten_sleep(static_cast<unsigned>(std::ceil(remainingMs)));
    return true;
  }
  constexpr double kSpinMs = 0.1;
  if (remainingMs > kSpinMs) {
    emscripten_sleep(0);
    return false;
  }
  while (emscripten_get_now() < untilMs) {
  }
  return false;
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
