// What the SDL host needs of the system under SDL besides SDL itself, in one place per system:
// desktop_system.cpp for a desktop (signals, X's endings, SDL's own event wait) and
// web/web_system.cpp for a browser page, which has no signals and must be handed back control
// while the program waits.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace mag {

// CLOCK_MONOTONIC, in nanoseconds.
std::int64_t monotonicNanos();

// The fewest sample frames an audio buffer holds.
extern const Uint16 kAudioBufferFloor;

// Waits up to ms milliseconds for the window's next event; true when one came.
bool waitForEvent(SDL_Event& event, int ms);

// The end of a wait too short for the event wait: until CLOCK_MONOTONIC reads `until`
// nanoseconds on a desktop; in a page, one turn of the browser's event loop.
void sleepShortly(std::int64_t until);

}  // namespace mag
