// Small ProTracker modules for the music tests and benchmarks, written with the format
// library's module writer, and the sums tests measure rendered sound with.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/module.h"

namespace mag::testing {

// ProTracker's C-2; with a 32-byte square sample it sounds at about 259 Hz.
inline constexpr std::uint16_t kPeriodC2 = 428;
inline constexpr int kSquareSampleBytes = 32;

// One looping square wave held on the first channel (hard left) for the whole song.
Module squareModule();
// All four channels busy with different looping samples and notes: work for the mixer.
Module busyModule();

// Root mean square of one channel of interleaved samples.
double rms(std::span<const std::int16_t> interleaved, int channels, int channel = 0);
// Sign changes of one channel, each counted once even when the wave lingers at zero.
int signChanges(std::span<const std::int16_t> interleaved, int channels, int channel = 0);

}  // namespace mag::testing
