// The seam between the emulated PC and the machine it runs on. The platform asks its host
// for time, sleep, input and a place to show frames and play sound; nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "format/screen.h"
#include "host/nanos.h"

namespace mag {

// What the program is waiting for when it sleeps; a headless run names it when it gives up.
enum class WaitReason : std::uint8_t {
  Retrace,    // a poll of port 3DAh
  Delay,      // the millisecond delay
  Key,        // the console's key read or BIOS function 16h/00h
  KeyPoll,    // BIOS function 16h/01h in a loop
  MousePoll,  // mouse function 0003h in a loop
};

const char* describe(WaitReason why);

// Where a host delivers the user's input: the BIOS keyboard buffer and the mouse driver.
class InputSink {
 public:
  virtual ~InputSink() = default;
  // A keystroke as BIOS function 16h/00h reports it: scan code and character (0 for keys
  // without one). A full buffer drops it, as the BIOS does.
  virtual void keyStroke(std::uint8_t scan, std::uint8_t character) = 0;
  // Pointer position in the driver's range, x 0..639, y 0..199 (clamped by the driver).
  virtual void mouseMoved(int x, int y) = 0;
  // Buttons held now: bit 0 left, bit 1 right, bit 2 middle.
  virtual void mouseButtons(std::uint16_t held) = 0;
};

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// One frame as latched at the start of a vertical retrace.
struct Frame {
  enum class Kind : std::uint8_t { Graphics, Text };

  std::uint64_t number = 0;  // retrace count since power-on, from 1
  Nanos time = 0;            // when the retrace began
  bool changed = true;       // false: the picture equals the previous frame's
  Kind kind = Kind::Text;
  // Frames with the same picture number show the same picture (the PC numbers the graphics
  // pictures it latches, anew for each new one); 0: not known, compare them.
  std::uint64_t picture = 0;

  // Graphics: the displayed page, one palette index per pixel, row by row; and the DAC.
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<std::uint8_t, 256 * 3> palette{};  // 6-bit R, G, B per register

  // Text: the displayed page, character and attribute per cell, row by row.
  std::array<std::uint8_t, kTextColumns * kTextRows> chars{};
  std::array<std::uint8_t, kTextColumns * kTextRows> attrs{};
  int textPage = 0;
  int cursorColumn = 0;
  int cursorRow = 0;  // 25 or more: the cursor stands off the screen and is not seen
};

// Whether two frames show the same picture, as both hosts decide it: a page pair flipping
// with the pointer at rest shows one picture, drawn once. A switch of text pages counts as a
// new picture even when the pages read the same: the program made a change there.
bool samePicture(const Frame& a, const Frame& b);

// Sound goes out as signed 16-bit interleaved samples.
struct AudioSpec {
  int rate = 0;      // samples per second
  int channels = 0;  // 1 or 2
};

// Fills audio buffers; called from the host's audio thread while the host holds the lock.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void render(std::int16_t* interleaved, int frames) = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts pulling from source in the given form, converted by the host to its device.
  // False when there is no device to play on: the run then goes on in silence.
  virtual bool start(const AudioSpec& spec, AudioSource* source) = 0;
  // Stops pulling; source is not called again after this returns.
  virtual void stop() = 0;
  // Held by the program side while it changes what the source renders.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // How long a source may wait for samples that are still being made before it gives silence
  // instead: a device that plays in real time cannot wait long; a pull on demand can.
  virtual Nanos sampleWait() const { return 20'000'000; }
};

class Host {
 public:
  virtual ~Host() = default;
  // Monotonic time; never goes back.
  virtual Nanos now() = 0;
  // Sleeps until deadline, delivering input that arrives meanwhile to input. May return
  // early after delivering input; callers that need the deadline check now() again.
  virtual void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) = 0;
  // Delivers input that is waiting, without sleeping.
  virtual void pump(InputSink& input) = 0;
  // Waits shorter than this are not worth a sleep here (the wake-up costs more than the wait):
  // the platform lets the program's clock run that far ahead of the host's instead, and the
  // next longer wait gives it back. 0: every wait is slept to its end.
  virtual Nanos shortestSleep() const { return 0; }
  // Called at the start of every vertical retrace with the latched frame.
  virtual void present(const Frame& frame) = 0;
  virtual AudioOutput& audio() = 0;
  // The one route for what a run has to say beside its screen: a module that cannot play, music
  // that stopped, the display lost, an error the X server reported. One line, without the
  // program's name; called from any thread (the audio thread too). By default it goes to stderr
  // as "magreader: line"; the headless host keeps it for its caller instead.
  virtual void warn(const std::string& line);
  // A warning the user should also see on the window (why it is silent): the window host puts
  // it in the title as well. By default the same as warn.
  virtual void notice(const std::string& line) { warn(line); }
};

}  // namespace mag
