// Preloaded into the reader by the ending tests: notes, with CLOCK_MONOTONIC times, when the
// reader opens, locks and closes its audio device and when it has taken SDL down, so a test
// sees the device closed and how soon after an ending the reader was through its teardown.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/nanos.h"

namespace {

void note(const char* what, unsigned id) {
  const char* path = std::getenv("MAG_AUDIO_PROBE_LOG");
  if (path == nullptr || *path == '\0') return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%s %u %lld\n", what, id,
                              static_cast<long long>(mag::seconds(ts.tv_sec) + ts.tv_nsec));
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (n > 0 && ::write(fd, line, static_cast<std::size_t>(n)) < 0) {
    // Nothing to do: a missing line shows in the test.
  }
  ::close(fd);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char* device, int iscapture,
                                              const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                              int allowed_changes) {
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  const SDL_AudioDeviceID id =
      next<Open>("SDL_OpenAudioDevice")(device, iscapture, desired, obtained, allowed_changes);
  if (id != 0) note("open", id);
  return id;
}

void SDLCALL SDL_LockAudioDevice(SDL_AudioDeviceID dev) {
  note("lock", dev);
  next<void (*)(SDL_AudioDeviceID)>("SDL_LockAudioDevice")(dev);
}

void SDLCALL SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
  note("closing", dev);
  next<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice")(dev);
  note("close", dev);
}

void SDLCALL SDL_Quit(void) {
  next<void (*)()>("SDL_Quit")();
  note("quit", 0);
}

}  // extern "C"
