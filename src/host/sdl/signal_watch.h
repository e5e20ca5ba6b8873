// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the run through the wait they interrupt; SIGIO tells
// of the X server's news (see EventWait). A thread of our own takes them with sigwait, so the
// handler's work (noting them, waking SDL's event wait) runs in ordinary thread context. Made
// before SDL starts its threads, which inherit the blocked mask; gone, it puts the mask back. A
// page in a browser has no signals: there it watches nothing.
#pragma once

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace mag {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The first signal taken; 0 while none came.
  int signal() const { return signal_.load(); }
  // A signal from now on also pushes an SDL event of this type, which ends any event wait;
  // 0 pushes nothing. Set back to 0 before SDL goes.
  void wakeWith(Uint32 eventType);
  // True once if the X connection signalled input since the last call (see EventWait).
  bool takeInput() { return input_.exchange(false); }

 private:
  void watch(sigset_t set);

  std::atomic<int> signal_{0};
  std::atomic<bool> watching_{false};
  std::mutex wakeMutex_;  // a push in flight finishes before wakeWith(0) returns
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> input_{false};
  std::thread watcher_;
  sigset_t savedMask_{};
};

}  // namespace mag
