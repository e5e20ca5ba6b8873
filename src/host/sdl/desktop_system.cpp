// The desktop's side of the SDL host: signals end the run through the wait they interrupt, and
// the wait sleeps on the X connection itself (SDL's own event wait where the window is not on
// X11).
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/nanos.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/host_system.h"
#include "host/sdl/signal_watch.h"

namespace mag {

const Uint16 kAudioBufferFloor = 64;

namespace {

// Waits shorter than this end in a precise sleep instead of SDL's millisecond event wait.
constexpr Nanos kPreciseSleep = milliseconds(2);

timespec timespecOf(Nanos t) {
  return {static_cast<time_t>(t / seconds(1)), static_cast<long>(t % seconds(1))};
}

Display* x11DisplayOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return info.info.x11.display;
#else
  (void)window;
#endif
  return nullptr;
}

}  // namespace

EventWait::EventWait(SDL_Window* window, const SignalWatch& signals)
    : signals_(signals), display_(x11DisplayOf(window)) {}

bool EventWait::pending() {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return true;
  // Events an earlier call read off the connection wait in Xlib's queue, where no poll sees
  // them; events that other threads push wait in SDL's.
  if (XEventsQueued(display, QueuedAlready) > 0) return true;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signals_.wakeFd(), POLLIN, 0}};
  return poll(fds, 2, 0) > 0;
}

bool EventWait::sleep(std::int64_t until) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) {
    const Nanos remaining = until - monotonicNanos();
    if (remaining <= 0) return false;
    if (remaining > kPreciseSleep) {
      // SDL counts in milliseconds, rounded up: one wake-up a wait, at most a millisecond
      // late, which the platform's clock absorbs.
      return SDL_WaitEventTimeout(nullptr, static_cast<int>(millisecondsCovering(remaining))) != 0;
    }
    const timespec ts = timespecOf(until);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    return false;
  }
  if (pending()) return true;
  // What was drawn goes out before the sleep, not at the next look.
  XFlush(display);
  const Nanos remaining = until - monotonicNanos();
  if (remaining <= 0) return false;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signals_.wakeFd(), POLLIN, 0}};
  const timespec timeout = timespecOf(remaining);
  return ppoll(fds, 2, &timeout, nullptr) > 0;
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
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watching_ = true;
  watcher_ = std::thread([this, set] { watch(set); });
}

SignalWatch::~SignalWatch() {
  watching_ = false;
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  if (wakeFd_ >= 0) ::close(wakeFd_);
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
    if (wakeFd_ >= 0) {
      const std::uint64_t one = 1;
      if (::write(wakeFd_, &one, sizeof one) < 0) {
        // Full or gone: the wait wakes at its deadline and sees the signal then.
      }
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
