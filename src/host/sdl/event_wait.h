// The one place the window host sleeps: until the window has input, a signal came or a time is
// up, whichever is first. On X11 it polls the display's connection and the signal watch with a
// deadline to the nanosecond, so that a wait for the next retrace is one sleep and one wake-up
// and a look for input costs nothing while there is none. Elsewhere it sleeps in SDL's event
// wait, to the millisecond, and ends the last of a wait in a precise sleep; in a page, it hands
// the browser its turn (web_system.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/sdl/signal_watch.h"

namespace mag {

class EventWait {
 public:
  EventWait(SDL_Window* window, const SignalWatch& signals);
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Sleeps until CLOCK_MONOTONIC reads `until` (nanoseconds), or less when input or a signal
  // may have come: then true, and SDL's events are worth reading.
  bool sleep(std::int64_t until);
  // True when SDL's events are worth reading now; never sleeps.
  bool pending();

 private:
  const SignalWatch& signals_;
  void* display_ = nullptr;  // the X connection, when the window lives on X11
};

}  // namespace mag
