// What is heard: the rendered PCM for each device form and replay rate, the volume and the
// fade measured as RMS, a minute of looping.
#include <algorithm>
#include <set>

#include "music_machine.h"

namespace mag::testing {
namespace {

// ProTracker's PAL clock turns a period into a sample rate; our square is one cycle per sample.
constexpr double kPalClock = 7093789.2;
constexpr double kSquareHz = kPalClock / (2.0 * kPeriodC2) / kSquareSampleBytes;

std::span<const std::int16_t> framesOf(const std::vector<std::int16_t>& pcm, int channels,
                                       std::int64_t from, std::int64_t to) {
  return std::span(pcm).subspan(static_cast<std::size_t>(from * channels),
                                static_cast<std::size_t>((to - from) * channels));
}

struct FormCase {
  std::uint16_t device;
  int channels;
  int bits;
};

class DeviceForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(DeviceForms, ChannelsAndResolutionFollowTheDevice) {
  const FormCase c = GetParam();
  Machine m;
  m.play(c.device, 54);
  ASSERT_TRUE(m.audio().running());
  EXPECT_EQ(m.audio().spec().channels, c.channels);
  const auto pcm = m.render(1.0);
  const int step = 1 << (16 - c.bits);
  std::set<int> levels;
  for (std::int16_t s : pcm) {
    ASSERT_EQ(s % step, 0) << "sample " << s << " is finer than " << c.bits << " bits";
    levels.insert(s);
  }
  EXPECT_LE(levels.size(), std::size_t{1} << c.bits);
  EXPECT_GE(levels.size(), 3u);  // a sound, not silence or a stuck level
  EXPECT_GT(rms(pcm, c.channels, 0), 4000.0);
  if (c.channels == 2) {
    // The square plays on the first channel, which ProTracker puts hard left.
    EXPECT_EQ(rms(pcm, 2, 1), 0.0);
  }
  if (c.bits == 8) {
    // Finer than the speaker's levels.
    EXPECT_TRUE(std::any_of(pcm.begin(), pcm.end(), [](std::int16_t s) { return s % 1024 != 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceForms,
    ::testing::Values(FormCase{.device = sound_device::kPcSpeaker, .channels = 1, .bits = 6},
                      FormCase{.device = sound_device::kSoundBlaster, .channels = 1, .bits = 8},
                      FormCase{.device = sound_device::kSoundBlasterPro, .channels = 2, .bits = 8}),
    [](const auto& test) { return "Device" + std::to_string(test.param.device); });

class ReplayRates : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(ReplayRates, RenderAtTheTimerRateAndKeepThePitch) {
  const std::uint16_t divisor = GetParam();
  Machine m;
  m.play(sound_device::kSoundBlaster, divisor);
  const int expectedRate = 1193182 / std::clamp<int>(divisor, 33, 298);
  ASSERT_EQ(m.audio().spec().rate, expectedRate);
  // The same tone at every rate: libxmp really renders at the rate the host is told.
  const double seconds = 2.0;
  const auto pcm = m.render(seconds);
  const double hz = signChanges(pcm, 1) / seconds / 2.0;
  EXPECT_NEAR(hz, kSquareHz, kSquareHz * 0.02) << "at " << expectedRate << " Hz";
}

// The dialog's ten divisors, then values only a stray answer can leave (0 for an unlisted key).
INSTANTIATE_TEST_SUITE_P(Divisors, ReplayRates,
                         ::testing::Values(298, 149, 99, 75, 60, 54, 50, 43, 37, 33, 0, 1, 32, 299,
                                           0xFFFF));

TEST(UnknownDevice, PlaysNothingAndNeverFails) {
  for (int device : {0, 1, 2, 5, 7, 0xFFFF}) {
    SCOPED_TRACE(device);
    Machine m;
    m.play(static_cast<std::uint16_t>(device), 0);
    EXPECT_EQ(m.st.PlayerError, 0);
    EXPECT_TRUE(PlayerCallLog(m.st).back().acted);
    EXPECT_FALSE(m.audio().running());
    const auto pcm = m.audio().render(4096);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t s) { return s == 0; }));
    FadeOutMusic(m.pc, m.st);
    EXPECT_FALSE(m.st.PlayerLoaded);
    EXPECT_EQ(m.pc.heap().bytesInUse(), 0u);
  }
}

class Volume : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(Volume, IsLinearAndZeroIsSilence) {
  Machine m;
  m.play(GetParam(), 33);
  const int channels = m.audio().spec().channels;
  const double full = rms(m.render(1.0), channels);
  SetVolume(m.pc, m.st, 32);
  const double half = rms(m.render(1.0), channels);
  EXPECT_NEAR(half / full, 0.5, 0.025);
  SetVolume(m.pc, m.st, 0);
  const auto silent = m.render(1.0);
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t s) { return s == 0; }));
  SetVolume(m.pc, m.st, 64);
  EXPECT_NEAR(rms(m.render(1.0), channels), full, full * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Devices, Volume,
                         ::testing::Values(sound_device::kPcSpeaker, sound_device::kSoundBlaster,
                                           sound_device::kSoundBlasterPro));

TEST(Fade, IsHeardFallingStepByStepToSilence) {
  Machine m;
  const int rate = 1193182 / 33;
  m.host.listenAt(rate);
  m.play(sound_device::kSoundBlasterPro, 33);
  m.pc.delay(500);
  const Nanos start = m.pc.now();
  FadeOutMusic(m.pc, m.st);
  m.pc.delay(500);

  const auto& heard = m.host.heard();
  auto heardRms = [&](Nanos from, Nanos to) {
    return rms(framesOf(heard, 2, m.host.frameAt(from), m.host.frameAt(to)), 2);
  };
  const double before = heardRms(0, start);
  ASSERT_GT(before, 4000.0);
  double previous = before;
  for (int volume = 64; volume >= 0; --volume) {
    SCOPED_TRACE(volume);
    const Nanos from = start + milliseconds(50) * (64 - volume);
    const double level = heardRms(from, from + milliseconds(50));
    // Heard at once and linear; 8-bit output adds at most half a step of error.
    EXPECT_NEAR(level, before * volume / 64.0, before * 0.01 + 128.0);
    EXPECT_LE(level, previous + before * 0.01);
    previous = level;
  }
  EXPECT_EQ(heardRms(start + milliseconds(3200), start + milliseconds(3250)), 0.0);
  EXPECT_EQ(heardRms(start + milliseconds(3250), m.pc.now()), 0.0);
}

TEST(Looping, AMinuteOfTheModuleIsNeverSilent) {
  Machine m;
  m.play(sound_device::kSoundBlasterPro, 33);
  double first = 0;
  for (int second = 0; second < 60; ++second) {
    const double level = rms(m.render(1.0), 2);
    if (second == 0) first = level;
    ASSERT_GT(level, first * 0.9) << "second " << second;
  }
  EXPECT_GT(first, 4000.0);
}

}  // namespace
}  // namespace mag::testing
