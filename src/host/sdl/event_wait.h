// The one place the window host sleeps. On X11 it sleeps to the nanosecond, never longer than
// two frames, and the connection signals (SIGIO, taken by the signal watch) when the server sends
// anything: a wait for the next retrace is one sleep and one wake-up, and a look for input asks
// nothing of the system while there is none. Elsewhere it sleeps in SDL's event wait, to the
// millisecond, and ends the last of a wait in a precise sleep; in a page, it hands the browser
// its turn (web_system.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/sdl/signal_watch.h"

namespace mag {

class EventWait {
 public:
  EventWait(SDL_Window* window, SignalWatch& signals);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Sleeps until CLOCK_MONOTONIC reads `until` (nanoseconds), or less; true when input may
  // have come, and SDL's events are worth reading.
  bool sleep(std::int64_t until);
  // True when SDL's events are worth reading now; never sleeps.
  bool pending();
  // SDL's events were read (which may leave requests to send).
  void drained();

 private:
  SignalWatch& signals_;
  void* display_ = nullptr;  // the X connection, when the window lives on X11 and signals
  bool unflushed_ = false;
};

}  // namespace mag
