// The host a reader sees: an SDL window showing the emulated VGA, the host's mouse and
// keyboard as the PC's, SDL audio, and waits that sleep in SDL's event wait instead of
// spinning. Closing the window, SIGINT and SIGTERM end the run from the wait they interrupt.
#pragma once

#include <SDL.h>

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/sdl/frame_render.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sharp_scaler.h"
#include "host/sdl/viewport.h"

namespace mag {

struct SdlHostOptions {
  std::string title = "magreader";
  bool fullscreen = false;
  // The window is scale times 320x240 (320x200 without aspect); 0: the largest that fits in
  // 80% of the desktop's usable area.
  int scale = 0;
  bool integerScale = false;
  bool aspect = true;
  // A 640x400 window, nearest scaling, no aspect, 8-dot text cells: every emulated pixel
  // lands on a known block of window pixels, for screenshots and tests.
  bool pixelExact = false;
};

// The window could not be opened; what() says why.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No display to show a window on: SDL would silently draw off-screen.
class NoDisplayError : public HostError {
 public:
  NoDisplayError();
};

class SdlHost : public Host {
 public:
  // A window destroyed by another client ends the run as WindowClosed; a broken connection to
  // the X server as DisplayLost.
  enum class Ending : std::uint8_t { None, WindowClosed, Signal, DisplayLost };

  struct Stats {
    std::uint64_t presents = 0;  // retraces
    std::uint64_t changed = 0;   // retraces whose latched picture differed from the one before
    std::uint64_t rendered = 0;  // pictures actually drawn to the window
    Nanos renderTime = 0;        // time spent drawing them
  };

  explicit SdlHost(const SdlHostOptions& options);
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override;

  Nanos now() override;
  void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) override;
  void pump(InputSink& input) override;
  void present(const Frame& frame) override;
  AudioOutput& audio() override { return audio_; }
  // On stderr, and in the window's title for the rest of the run.
  void notice(const std::string& line) override;

  // How the user ended the run, if they did (window closed, or a signal).
  Ending ending() const { return ending_; }
  const Stats& stats() const { return stats_; }
  SDL_Window* window() const { return window_; }
  // The X11 window id, for tools that drive the window from outside; 0 on other systems.
  unsigned long nativeWindowId() const;
  bool isFullscreen() const;
  // Where the picture is drawn, in window pixels, for the picture shown now.
  Rect viewport() const;
  // What the window did other than asked (a scale that did not fit), one line each, for the
  // program to tell the user.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  void openWindow(const SdlHostOptions& options);
  void startSignalWatch();
  void stopSignalWatch();

  void drain(InputSink& input);
  void handle(const SDL_Event& event, InputSink& input);
  void pointerAt(int windowX, int windowY, InputSink& input);
  void toggleFullscreen();
  void checkEnd();

  bool sameAsShown(const Frame& frame) const;
  bool minimised() const;
  void render();
  Size outputSize() const;
  void writeStats();

  SdlHostOptions options_;
  ViewportOptions viewportOptions_;
  bool nineDots_ = true;
  SDL_Window* window_ = nullptr;
  // The window's own framebuffer: only the rows that changed are sent to the screen, which
  // keeps a blinking cursor or a moving pointer cheap even without a GPU.
  SDL_Surface* surface_ = nullptr;
  Size surfaceSize_;
  std::vector<std::uint32_t> pixels_;  // the emulated picture, before scaling
  TextPainter textPainter_;
  SharpScaler scaler_;
  SdlAudio audio_;

  std::int64_t origin_ = 0;  // CLOCK_MONOTONIC at power-on, in nanoseconds

  // What is on the screen now.
  Frame shown_;
  bool shownValid_ = false;
  bool shownBlinks_ = false;
  bool shownCursorPhase_ = true;
  bool shownBlinkPhase_ = true;
  bool redraw_ = true;

  // Input.
  std::uint8_t pendingScan_ = 0;  // the key whose text input is expected next
  std::uint16_t buttons_ = 0;
  bool cursorHidden_ = false;

  // Endings.
  Ending ending_ = Ending::None;
  std::atomic<int> signal_{0};
  std::atomic<bool> watching_{false};
  std::thread watcher_;
  std::atomic<Uint32> wakeEvent_{0};
  sigset_t savedMask_{};

  std::vector<std::string> notes_;
  Stats stats_;
  std::FILE* statsFile_ = nullptr;
  Nanos nextStatsAt_ = 0;
};

// A message box on the desktop, for a run's ending when no terminal shows stderr; returns once
// the user has closed it. Called after the host has gone: the box needs no window of ours.
void ShowEndingBox(const std::string& title, const std::string& text);

}  // namespace mag
