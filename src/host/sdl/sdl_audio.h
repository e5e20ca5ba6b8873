// Sound through SDL: the source renders straight into SDL's buffers on SDL's audio thread,
// under the device lock that lock()/unlock() also take. SDL converts to whatever the device
// wants.
#pragma once

#include <SDL.h>

#include "host/host.h"

namespace mag {

class SdlAudio : public AudioOutput {
 public:
  SdlAudio() = default;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio() override;

  // False, quietly, when SDL has no audio driver or the device will not open: the caller
  // reports the silence.
  bool start(const AudioSpec& spec, AudioSource* source) override;
  void stop() override;
  void lock() override;
  void unlock() override;

  bool running() const { return device_ != 0; }

 private:
  static void SDLCALL fill(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  AudioSource* source_ = nullptr;
  int channels_ = 0;
  bool ownsSubsystem_ = false;
};

}  // namespace mag
