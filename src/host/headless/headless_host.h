// A host without a window for tests and batch work: a virtual clock that jumps straight to
// the next deadline, input from a script, changed frames recorded when asked, audio rendered
// on demand. A whole run of the reader takes milliseconds and is the same every time.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/scan_codes.h"

namespace mag {

struct ScriptEvent {
  enum class Kind : std::uint8_t { Key, MouseMove, MouseButtons };
  Nanos at = 0;
  Kind kind = Kind::Key;
  std::uint8_t scan = 0;
  std::uint8_t character = 0;
  int x = 0;
  int y = 0;
  std::uint16_t buttons = 0;
};

class HeadlessAudio : public AudioOutput {
 public:
  bool start(const AudioSpec& spec, AudioSource* source) override;
  void stop() override;
  void lock() override { ++locks_; }
  void unlock() override {}
  // Nothing plays meanwhile: a render waits for every sample, so runs stay the same each time.
  Nanos sampleWait() const override { return seconds(10); }

  // Simulates a machine without a sound device: start() then fails.
  void setDeviceAvailable(bool available) { available_ = available; }
  bool running() const { return source_ != nullptr; }
  const AudioSpec& spec() const { return spec_; }
  // Pulls frames from the playing source (silence when none plays), interleaved.
  std::vector<std::int16_t> render(int frames);
  // How often the program side took the lock.
  int lockCount() const { return locks_; }

 private:
  bool available_ = true;
  AudioSpec spec_;
  AudioSource* source_ = nullptr;
  int locks_ = 0;
};

class HeadlessHost : public Host {
 public:
  HeadlessHost() = default;

  // --- Script. Events are delivered when the virtual clock reaches them, in time order.
  void key(Nanos at, std::uint8_t scan, std::uint8_t character);
  // Each character typed as a key with its US scan code, `gap` apart from `at` on.
  void type(Nanos at, std::string_view text, Nanos gap = milliseconds(100));
  void mouseMove(Nanos at, int x, int y);
  void mouseButtons(Nanos at, std::uint16_t held);
  // Press at (x, y) with these buttons, released `hold` later.
  void click(Nanos at, int x, int y, std::uint16_t buttons, Nanos hold = milliseconds(50));
  bool scriptDone() const { return next_ == script_.size(); }

  // A wait that goes past this virtual time ends the run with exit code 124 and a message
  // naming what the program waited for. Default: one minute after the last scripted event.
  void setTimeLimit(Nanos limit) { limit_ = limit; }
  Nanos timeLimit() const;

  // --- Frames.
  // Off by default: a whole run would otherwise keep megabytes a second of frames nobody reads.
  void setCaptureFrames(bool capture) { capture_ = capture; }
  // While capturing, every frame whose picture differs from the last one kept, in order.
  const std::vector<Frame>& frames() const { return frames_; }
  // Hands every changed frame to `sink` as it is presented: for a caller that keeps only the
  // frames it wants, however long the run.
  void setFrameSink(std::function<void(const Frame&)> sink) { sink_ = std::move(sink); }
  std::uint64_t presentCount() const { return presents_; }
  const Frame& lastPresented() const { return last_; }

  HeadlessAudio& headlessAudio() { return audio_; }

  // --- Host.
  Nanos now() override { return now_; }
  void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) override;
  void pump(InputSink& input) override;
  void present(const Frame& frame) override;
  AudioOutput& audio() override { return audio_; }
  void notice(const std::string& line) override { notices_.push_back(line); }
  const std::vector<std::string>& notices() const { return notices_; }
  // Kept, not written: a test or a tool looks at them and says what it wants to.
  void warn(const std::string& line) override;
  std::vector<std::string> warnings() const;
  // Hands every warning to `sink` as it comes instead of keeping it.
  void setWarningSink(std::function<void(const std::string&)> sink);

 private:
  void insert(ScriptEvent event);
  void deliver(const ScriptEvent& event, InputSink& input);

  Nanos now_ = 0;
  Nanos limit_ = -1;
  std::vector<ScriptEvent> script_;
  std::size_t next_ = 0;
  Nanos lastEventAt_ = 0;  // of the events already delivered and dropped
  bool capture_ = false;
  std::vector<Frame> frames_;
  std::function<void(const Frame&)> sink_;
  Frame last_;
  std::uint64_t presents_ = 0;
  HeadlessAudio audio_;
  std::vector<std::string> notices_;
  // Warnings come from the audio thread too.
  mutable std::mutex warningsMutex_;
  std::vector<std::string> warnings_;
  std::function<void(const std::string&)> warningSink_;
};

}  // namespace mag
