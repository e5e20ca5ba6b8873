// The desktop's side of the SDL host: signals end the run through the wait they interrupt, and
// SDL's own event wait sleeps until the window has something to say.
#include <pthread.h>
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/nanos.h"
#include "host/sdl/host_system.h"
#include "host/sdl/signal_watch.h"

namespace mag {

const Uint16 kAudioBufferFloor = 64;

bool waitForEvent(SDL_Event& event, int ms) { return SDL_WaitEventTimeout(&event, ms) != 0; }

void sleepShortly(std::int64_t until) {
  const timespec ts{static_cast<time_t>(until / seconds(1)), static_cast<long>(until % seconds(1))};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

SignalWatch::SignalWatch() {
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
  watcher_ = std::thread([this, set] { watch(set); });
}

SignalWatch::~SignalWatch() {
  watching_ = false;
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

void SignalWatch::watch(sigset_t set) {
  while (true) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (!watching_) return;
    if (signal_.exchange(sig) != 0) {
      // A second signal while the first is still being handled: leave now.
      std::_Exit(128 + sig);
    }
    const std::lock_guard<std::mutex> lock(wakeMutex_);
    if (wakeEvent_ != 0 && wakeEvent_ != static_cast<Uint32>(-1)) {
      SDL_Event wake{};
      wake.type = wakeEvent_;
      SDL_PushEvent(&wake);
    }
  }
}

void SignalWatch::wakeWith(Uint32 eventType) {
  const std::lock_guard<std::mutex> lock(wakeMutex_);
  wakeEvent_ = eventType;
}

}  // namespace mag
