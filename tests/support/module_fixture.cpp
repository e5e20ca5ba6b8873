/*
 * Builds two small test modules from looping 8-bit waveforms and measures rendered sound.
 * squareModule and busyModule fill samples, the order list and pattern cells directly. rms and
 * signChanges read one channel out of interleaved 16-bit output by stepping through it with a
 * stride of the channel count.
 */
#include "module_fixture.h"

#include <cmath>
#include <numbers>

namespace mag::testing {

namespace {

// Full volume 64, and a loop from byte 0 whose length is half the byte count, counted in
// ProTracker's two-byte words, so the whole sample loops.
ModuleSample loopingSample(const char* name, std::vector<std::int8_t> data) {
  ModuleSample sample;
  sample.name = name;
  sample.volume = 64;
  sample.loopStart = 0;
  sample.loopLength = static_cast<std::uint16_t>(data.size() / 2);
  sample.data = std::move(data);
  return sample;
}

// The first half of the bytes holds +level and the second half -level: 32 bytes at level 100 give
// 16 bytes of 100, then 16 of -100.
std::vector<std::int8_t> square(int bytes, std::int8_t level) {
  std::vector<std::int8_t> data(static_cast<std::size_t>(bytes));
  for (int i = 0; i < bytes; ++i)
    data[static_cast<std::size_t>(i)] = i < bytes / 2 ? level : static_cast<std::int8_t>(-level);
  return data;
}

// One full sine period over the bytes, rounded: 64 bytes at amplitude 80 give 80 at byte 16.
std::vector<std::int8_t> sine(int bytes, double amplitude) {
  std::vector<std::int8_t> data(static_cast<std::size_t>(bytes));
  for (int i = 0; i < bytes; ++i) {
    data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * i / bytes)));
  }
  return data;
}

}  // namespace

Module squareModule() {
  Module module;
  module.title = "square";
  module.samples[0] = loopingSample("square", square(kSquareSampleBytes, 100));
  module.order = {0};
  module.patterns.resize(1);
  // Pattern cells number samples from 1, so 1 selects samples[0].
  module.patterns[0][0][0] = {.period = kPeriodC2, .sample = 1};
  return module;
}

Module busyModule() {
  Module module;
  module.title = "busy";
  module.samples[0] = loopingSample("square", square(kSquareSampleBytes, 60));
  module.samples[1] = loopingSample("sine", sine(64, 80));
  module.samples[2] = loopingSample("saw", [] {
    std::vector<std::int8_t> d(48);
    // A rising ramp of 4 per byte, running from -96 at byte 0 to 92 at byte 47.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::int8_t>(-96 + int(i) * 4);
    return d;
  }());
  module.order = {0, 1};
  module.patterns.resize(2);
  // A new note on every channel every four rows, walking through the period table.
  for (std::size_t p = 0; p < 2; ++p) {
    for (std::size_t row = 0; row < kModuleRows; row += 4) {
      for (std::size_t ch = 0; ch < kModuleChannels; ++ch) {
        // Channel and pattern offsets spread the notes apart; the modulo wraps the index within
        // the period table.
        const std::size_t note = (row / 4 + ch * 5 + p * 7) % kNotePeriods.size();
        module.patterns[p][row][ch] = {.period = kNotePeriods[note],
                                       .sample = static_cast<std::uint8_t>(1 + (ch + row / 4) % 3)};
      }
    }
  }
  return module;
}

double rms(std::span<const std::int16_t> interleaved, int channels, int channel) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size();
       i += static_cast<std::size_t>(channels)) {
    sum += double(interleaved[i]) * interleaved[i];
    ++count;
  }
  // With no samples for the channel the result is 0 rather than a division by zero.
  return count == 0 ? 0.0 : std::sqrt(sum / double(count));
}

int signChanges(std::span<const std::int16_t> interleaved, int channels, int channel) {
  int changes = 0;
  int last = 0;
  for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size();
       i += static_cast<std::size_t>(channels)) {
    const int sign = (interleaved[i] > 0) - (interleaved[i] < 0);
    // Zeros neither count as a change nor reset the last sign, so +, 0, - counts one change.
    if (sign != 0 && last != 0 && sign != last) ++changes;
    if (sign != 0) last = sign;
  }
  return changes;
}

}  // namespace mag::testing
