// Time as the PC and its hosts count it: nanoseconds since the machine was switched on, and the
// one way to write a length of it in other units.
#pragma once

#include <cstdint>

namespace mag {

using Nanos = std::int64_t;

inline constexpr Nanos microseconds(std::int64_t us) { return us * 1'000; }
inline constexpr Nanos milliseconds(std::int64_t ms) { return ms * 1'000'000; }
inline constexpr Nanos seconds(std::int64_t s) { return s * 1'000'000'000; }

// For figures and messages.
inline constexpr double toSeconds(Nanos t) { return static_cast<double>(t) / 1e9; }
inline constexpr double toMilliseconds(Nanos t) { return static_cast<double>(t) / 1e6; }
inline constexpr Nanos fromSeconds(double s) { return static_cast<Nanos>(s * 1e9); }

// Whole milliseconds that cover t: a wait in milliseconds ends no earlier than t.
inline constexpr std::int64_t millisecondsCovering(Nanos t) {
  return (t + milliseconds(1) - 1) / milliseconds(1);
}

}  // namespace mag
