#include "host/sdl/sdl_audio.h"

#include <cstring>

#include "host/sdl/host_system.h"

namespace mag {

SdlAudio::~SdlAudio() { stop(); }

bool SdlAudio::start(const AudioSpec& spec, AudioSource* source) {
  stop();
  if (source == nullptr || spec.rate <= 0 || (spec.channels != 1 && spec.channels != 2))
    return false;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    ownsSubsystem_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = spec.rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(spec.channels);
  // About 10 to 16 ms a buffer: short enough for the fade-out's 50 ms steps to be heard as
  // steps, and for a quick end: closing the device waits out the buffer being played and SDL's
  // drain of two more (at 4000 Hz, 256 samples made that 130 to 190 ms).
  Uint16 samples = kAudioBufferFloor;
  while (samples < 4096 && samples * 100 < spec.rate) samples = static_cast<Uint16>(samples * 2);
  want.samples = samples;
  want.callback = &SdlAudio::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  source_ = source;
  channels_ = spec.channels;
  // No allowed changes: SDL converts our rate and channels to the device's itself.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    source_ = nullptr;
    if (ownsSubsystem_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      ownsSubsystem_ = false;
    }
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::stop() {
  if (device_ != 0) {
    // Closing waits for a running callback, so the source is not called after this.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  source_ = nullptr;
  if (ownsSubsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
  }
}

void SdlAudio::lock() {
  if (device_ != 0) SDL_LockAudioDevice(device_);
}

void SdlAudio::unlock() {
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SDLCALL SdlAudio::fill(void* self, Uint8* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  const int frames = bytes / (2 * audio->channels_);
  if (audio->source_ == nullptr || frames <= 0) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    return;
  }
  audio->source_->render(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace mag
