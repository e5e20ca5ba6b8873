// Audio through SDL's dummy driver (the test command sets SDL_AUDIODRIVER=dummy): the source is
// pulled under the device lock, never after stop, and a missing driver is a quiet false.
#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>

#include "host/sdl/sdl_audio.h"
#include "test_support.h"

namespace mag {
namespace {

class CountingSource : public AudioSource {
 public:
  void render(std::int16_t* interleaved, int frames) override {
    for (int i = 0; i < frames * channels; ++i) interleaved[i] = 1000;
    lastFrames = frames;
    calls.fetch_add(1);
  }
  int channels = 2;
  std::atomic<int> calls{0};
  std::atomic<int> lastFrames{0};
};

// Waits (bounded) until the audio thread has called the source at least n times.
bool waitForCalls(const CountingSource& source, int n) {
  for (int i = 0; i < 500 && source.calls.load() < n; ++i) SDL_Delay(10);
  return source.calls.load() >= n;
}

TEST(SdlAudioOutput, PullsFromTheSourceUntilStopped) {
  test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  for (int channels : {1, 2}) {
    SdlAudio audio;
    CountingSource source;
    source.channels = channels;
    ASSERT_TRUE(audio.start({22050, channels}, &source));
    EXPECT_TRUE(audio.running());
    ASSERT_TRUE(waitForCalls(source, 2));
    EXPECT_GT(source.lastFrames.load(), 0);

    // While the program side holds the lock the source is not called.
    audio.lock();
    const int locked = source.calls.load();
    SDL_Delay(100);
    EXPECT_EQ(source.calls.load(), locked);
    audio.unlock();
    ASSERT_TRUE(waitForCalls(source, locked + 1));

    audio.stop();
    EXPECT_FALSE(audio.running());
    const int stopped = source.calls.load();
    SDL_Delay(100);
    EXPECT_EQ(source.calls.load(), stopped);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SdlAudioOutput, NoDeviceIsAQuietFalse) {
  {
    test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    SdlAudio audio;
    CountingSource source;
    EXPECT_FALSE(audio.start({22050, 2}, &source));
    EXPECT_FALSE(audio.running());
    audio.lock();  // harmless without a device
    audio.unlock();
    audio.stop();
  }
  SdlAudio audio;
  CountingSource source;
  EXPECT_FALSE(audio.start({22050, 3}, &source));
  EXPECT_FALSE(audio.start({0, 2}, &source));
  EXPECT_FALSE(audio.start({22050, 2}, nullptr));
}

}  // namespace
}  // namespace mag
