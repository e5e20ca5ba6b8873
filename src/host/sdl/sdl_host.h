// The host a reader sees: an SDL window showing the emulated VGA, the host's mouse and
// keyboard as the PC's, SDL audio, and waits that sleep until the window has input or the
// time is up instead of spinning. Closing the window, SIGINT and SIGTERM end the run from the
// wait they interrupt.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_video.h"
#include "host/sdl/signal_watch.h"
#include "host/sdl/viewport.h"
#include "host/sdl/x_endings.h"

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

// The host is made of parts that each take down what they set up, in the reverse order of
// their making: a start that fails half way unwinds by itself.
class SdlHost : public Host {
 public:
  // A window destroyed by another client ends the run as WindowClosed; a broken connection to
  // the X server as DisplayLost.
  enum class Ending : std::uint8_t { None, WindowClosed, Signal, DisplayLost };

  using Stats = PresentStats;

  // A scale that does not fit the desktop is made smaller, with a warning that says so.
  explicit SdlHost(const SdlHostOptions& options);
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override;

  Nanos now() override;
  void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) override;
  void pump(InputSink& input) override;
  // Two lines of the picture: the program waits that long for a retrace to end every frame,
  // and a sleep and a wake-up cost more than that. At rest (half a second after movedAt_), a
  // bit more than the frames between two wake-ups (kRetracesPerWakeAtRest).
  Nanos shortestSleep() const override;
  void present(const Frame& frame) override;
  AudioOutput& audio() override { return audio_; }
  // In the window's title too, for the rest of the run.
  void notice(const std::string& line) override;

  // How the user ended the run, if they did (window closed, or a signal).
  Ending ending() const { return ending_; }
  const Stats& stats() const { return presenter_.stats(); }
  SDL_Window* window() const { return window_.get(); }
  // The X11 window id, for tools that drive the window from outside; 0 on other systems.
  unsigned long nativeWindowId() const;
  bool isFullscreen() const;
  // Where the picture is drawn, in window pixels, for the picture shown now.
  Rect viewport() const { return presenter_.viewport(); }

 private:
  Size windowSize();
  void drain(InputSink& input);
  bool drainDue();
  void handle(const SDL_Event& event, InputSink& input);
  void pointerAt(int windowX, int windowY, InputSink& input);
  void toggleFullscreen();
  void checkEnd();
  void writeStats();

  SdlHostOptions options_;
  std::int64_t origin_;  // CLOCK_MONOTONIC at power-on, in nanoseconds
  bool driverChosen_;
  SignalWatch signals_;
  x11::Handlers xHandlers_;
  SdlVideo video_;
  SdlWindow window_;
  EventWait wait_;
  Presenter presenter_;
  // After the video: the audio device closes before SDL goes.
  SdlAudio audio_;

  // Input.
  std::uint8_t pendingScan_ = 0;  // the key whose text input is expected next
  std::uint16_t buttons_ = 0;
  bool cursorHidden_ = false;

  Ending ending_ = Ending::None;
  Nanos drainedAt_ = 0;  // when SDL's events were last read
  // The last input handled or picture drawn: half a second after it, the loop is at rest.
  Nanos movedAt_ = 0;

  std::FILE* statsFile_ = nullptr;
  Nanos nextStatsAt_ = 0;
  std::uint64_t lateFrames_ = 0;  // shown a frame or more after their retrace began
  Nanos worstLateness_ = 0;
};

// A message box on the desktop, for a run's ending when no terminal shows stderr; returns once
// the user has closed it, or at once with why it could not be shown (empty when it was). Called
// after the host has gone: the box needs no window of ours.
std::string ShowEndingBox(const std::string& title, const std::string& text);

}  // namespace mag
