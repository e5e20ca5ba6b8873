// The desktop's side of the SDL host: signals end the run through the wait they interrupt, and
// SDL's own event wait sleeps until the window has something to say.
#include <pthread.h>
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/sdl/host_system.h"
#include "host/sdl/sdl_host.h"

namespace mag {

const Uint16 kAudioBufferFloor = 64;

bool waitForEvent(SDL_Event& event, int ms) { return SDL_WaitEventTimeout(&event, ms) != 0; }

void sleepShortly(std::int64_t until) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  const timespec ts{static_cast<time_t>(until / kSecond), static_cast<long>(until % kSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Signals are taken by a thread of our own with sigwait, so the handler's work (waking the
// event wait) runs in ordinary thread context. They are blocked before SDL starts its
// threads, which inherit the mask.
void SdlHost::startSignalWatch() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A closed terminal ends the run as SIGTERM does; so does a SIGPIPE sent on purpose.
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGPIPE);
  // A write to a closed pipe (stdout piped into head) fails with EPIPE instead: blocked, the
  // signal such a write raises stays with the writing thread, and ignored, it is dropped when
  // the mask goes back, while sigwait still sees one sent from outside.
  std::signal(SIGPIPE, SIG_IGN);
  pthread_sigmask(SIG_BLOCK, &set, &savedMask_);
  watching_ = true;
  watcher_ = std::thread([this, set] {
    while (true) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (!watching_) return;
      if (signal_.exchange(sig) != 0) {
        // A second signal while the first is still being handled: leave now.
        std::_Exit(128 + sig);
      }
      if (const Uint32 type = wakeEvent_.load(); type != 0 && type != static_cast<Uint32>(-1)) {
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake);
      }
    }
  });
}

void SdlHost::stopSignalWatch() {
  if (watcher_.joinable()) {
    watching_ = false;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
  }
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

}  // namespace mag
