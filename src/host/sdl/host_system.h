// What the SDL host needs of the system under SDL besides SDL itself, in one place per system:
// desktop_system.cpp for a desktop (signals, X's endings, the wait on the X connection) and
// web/web_system.cpp for a browser page, which has no signals and must be handed back control
// while the program waits. The signal watch (signal_watch.h) and the wait (event_wait.h) are
// defined there too.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace mag {

// CLOCK_MONOTONIC, in nanoseconds.
std::int64_t monotonicNanos();

// The fewest sample frames an audio buffer holds.
extern const Uint16 kAudioBufferFloor;

// At rest (no input, no new picture for a while) the program's loops wake once every this many
// retraces; the passes between run at once after the one before.
extern const int kRetracesPerWakeAtRest;

}  // namespace mag
