// The VGA frame clock, shared by the platform and its hosts: 25.175 MHz pixel clock, 800 x 449
// clocks a frame (70.086 Hz); the vertical retrace runs from line 412 for two lines (about 64 us).
#pragma once

#include "host/host.h"

namespace mag::vga_timing {

inline constexpr std::int64_t kPixelClockHz = 25'175'000;
inline constexpr std::int64_t kClocksPerLine = 800;
inline constexpr std::int64_t kLinesPerFrame = 449;
inline constexpr std::int64_t kClocksPerFrame = kClocksPerLine * kLinesPerFrame;
inline constexpr std::int64_t kRetraceStartClock = 412 * kClocksPerLine;
inline constexpr std::int64_t kRetraceEndClock = 414 * kClocksPerLine;

// Time of a pixel clock count, rounded up so that clockAt(timeOf(c)) >= c.
constexpr Nanos timeOf(std::int64_t clocks) {
  // 1 clock = 40000/1007 ns exactly.
  return (clocks * 40000 + 1006) / 1007;
}
constexpr std::int64_t clockAt(Nanos t) { return t * 1007 / 40000; }

constexpr std::int64_t frameAt(Nanos t) { return clockAt(t) / kClocksPerFrame; }
constexpr Nanos frameStart(std::int64_t frame) { return timeOf(frame * kClocksPerFrame); }
constexpr Nanos retraceStart(std::int64_t frame) {
  return timeOf(frame * kClocksPerFrame + kRetraceStartClock);
}
constexpr Nanos retraceEnd(std::int64_t frame) {
  return timeOf(frame * kClocksPerFrame + kRetraceEndClock);
}
constexpr bool inRetrace(Nanos t) {
  const std::int64_t f = frameAt(t);
  return t >= retraceStart(f) && t < retraceEnd(f);
}
// The first retrace start or end strictly after t.
constexpr Nanos nextEdgeAfter(Nanos t) {
  const std::int64_t f = frameAt(t);
  if (t < retraceStart(f)) return retraceStart(f);
  if (t < retraceEnd(f)) return retraceEnd(f);
  return retraceStart(f + 1);
}
// The first retrace start strictly after t.
constexpr Nanos nextRetraceStartAfter(Nanos t) {
  const std::int64_t f = frameAt(t);
  return t < retraceStart(f) ? retraceStart(f) : retraceStart(f + 1);
}

}  // namespace mag::vga_timing
