// The desktop's side of the SDL host: signals end the run through the wait they interrupt, and
// the wait is a plain sleep while the X server has nothing to say (SDL's own event wait where
// the window is not on X11).
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <pthread.h>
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
const int kRetracesPerWakeAtRest = 2;

namespace {

// Waits shorter than this end in a precise sleep instead of SDL's millisecond event wait.
constexpr Nanos kPreciseSleep = milliseconds(2);

void sleepTo(std::int64_t until) {
  const timespec ts{static_cast<time_t>(until / seconds(1)), static_cast<long>(until % seconds(1))};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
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

// The connection tells the process by SIGIO when the server sends something, which the signal
// watch takes: the wait needs no look at the connection while it says nothing.
bool signalOnInput(Display* display, bool on) {
  const int fd = ConnectionNumber(display);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if (on && fcntl(fd, F_SETOWN, getpid()) != 0) return false;
  return fcntl(fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC) == 0;
}

}  // namespace

EventWait::EventWait(SDL_Window* window, SignalWatch& signals) : signals_(signals) {
  Display* display = x11DisplayOf(window);
  if (display != nullptr && signalOnInput(display, true)) display_ = display;
}

EventWait::~EventWait() {
  if (display_ != nullptr) signalOnInput(static_cast<Display*>(display_), false);
}

bool EventWait::pending() {
  if (display_ == nullptr) return true;
  // Whatever the server sends signals as it arrives, even when another call of Xlib's reads it
  // into Xlib's queue, and reading the events empties that queue: the signal is all there is to
  // look at, taken before the events are read, so that what comes while they are signals again.
  // Events that other threads push wait in SDL's queue.
  return signals_.takeInput() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void EventWait::drained() { unflushed_ = true; }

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
    sleepTo(until);
    return false;
  }
  // Handling events may leave requests in Xlib's buffer (the answer to the window manager's
  // ping): they go out before the sleep. Drawing goes out by itself (SDL waits for the server
  // after every update), so a wait with nothing handled asks nothing of the server.
  if (unflushed_) {
    XFlush(display);
    unflushed_ = false;
  }
  // Never longer than two frames (the platform wakes at every retrace, at rest at every other
  // one): input that comes meanwhile waits for the program's next poll, which reads it first;
  // what is there already is read first.
  if (signals_.takeInput()) return true;
  sleepTo(until);
  return false;
}

SignalWatch::SignalWatch() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A closed terminal ends the run as SIGTERM does; so does a SIGPIPE sent on purpose.
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGPIPE);
  // The X connection's news (see EventWait).
  sigaddset(&set, SIGIO);
  // A write to a closed pipe (stdout piped into head) fails with EPIPE instead: blocked, the
  // signal such a write raises stays with the writing thread, and ignored, it is dropped when
  // the mask goes back, while sigwait still sees one sent from outside. SIGIO the same way.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGIO, SIG_IGN);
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
    if (sig == SIGIO) {
      input_ = true;
      continue;
    }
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
