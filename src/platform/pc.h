// The PC the reader runs on: BIOS video, keyboard and mouse interrupts, the VGA ports and
// video memory window, DOS files, the heap, the delay, the console and the run-time error
// stop, on a clock that follows the VGA's frames. One Pc per run; it owns no global state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/frame_latch.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/registers.h"
#include "platform/stop.h"
#include "platform/vga.h"

namespace mag {

class Pc : private InputSink {
 public:
  // Switched on in text mode 03h, page 0, attribute 07h, as DOS leaves the screen.
  Pc(Host& host, std::filesystem::path magazineDir);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // --- Software interrupts: 10h video, 16h keyboard, 33h mouse. Fields a function does not
  // return keep their values; an unknown function does nothing.
  void intr(std::uint8_t number, Registers& regs);

  // --- I/O ports.
  inline void out(std::uint16_t port, std::uint8_t value);
  // 16-bit write to an index port: index in the low byte, data in the high byte.
  inline void outw(std::uint16_t port, std::uint16_t value);
  std::uint8_t in(std::uint16_t port);

  // --- Video memory, through the A000h window: the offset wraps inside the 64 KB window.
  inline void pokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void pokeVideoWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  inline std::uint8_t peekVideo(std::uint16_t segment, std::uint16_t offset);

  // --- Heap: a failed allocation or a bad free is a run-time error stop (203, 204).
  FarPtr getMem(std::uint32_t bytes);
  void freeMem(FarPtr block, std::uint32_t bytes);
  std::span<std::uint8_t> memory(FarPtr p, std::uint32_t size) {
    return devices_.call().memory.bytes(p, size);
  }
  Memory& heap() { return devices_.inside().memory; }

  // --- DOS files in the magazine directory, read-only. Checked operations stop the program
  // with a run-time error; tryOpen reports the DOS error number instead (0 = opened).
  void open(DosFile& file, std::string_view name, std::uint16_t recordSize);
  int tryOpen(DosFile& file, std::string_view name, std::uint16_t recordSize);
  // `what` names what the program was after, for the error report ("index entry of item 5").
  // Reads one whole record into dest (dest.size() == record size), or stops with 100.
  void readRecord(DosFile& file, std::span<std::uint8_t> dest, std::string_view what = {});
  std::uint8_t readByte(DosFile& file, std::string_view what = {});  // 1-byte records
  void seek(DosFile& file, std::int32_t record, std::string_view what = {});
  std::int32_t fileSize(DosFile& file);  // in records
  bool endOfFile(DosFile& file);
  void close(DosFile& file);
  const std::filesystem::path& magazineDir() const { return devices_.inside().dir; }

  // --- Timer and console.
  void delay(std::uint16_t ms);
  Console& console() { return console_; }
  // A line for the user beside the screen (see Host::notice).
  void notice(const std::string& line) { host_.notice(line); }

  // --- Ends of the run. Both throw ProgramStop and never return.
  [[noreturn]] void halt(int exitCode);
  // Writes "Runtime error N: what (file)" on the console and ends the run with it; exit code N.
  // Whoever runs the program tells it beside the screen (the reader's main on stderr).
  [[noreturn]] void runError(int code, std::string_view file = {});

  // --- Clock. now() is the time the program has observed; it moves on at every wait.
  Nanos now();
  // Sleeps until t, latching and presenting every retrace on the way.
  void sleepUntil(Nanos t, WaitReason why);
  // Retraces begun since power-on.
  std::uint64_t retraceCount() const { return retraces_; }

  // --- The devices, for hosts, tests and the console (none of these is a call of the program).
  Host& host() { return host_; }
  Vga& vga() { return devices_.inside().vga; }
  KeyboardBuffer& keyboard() { return devices_.inside().keyboard; }
  MouseDriver& mouse() { return devices_.inside().mouse; }
  InputSink& input() { return *this; }
  const Frame& lastFrame() const { return latch_.last(); }

 private:
  enum class Poll : std::uint8_t { Status, Keyboard, Mouse };

  // The devices, reached only through three doors, so that no call slips past the polling
  // rule: a poll that repeats the call before it (the same poll, which saw nothing new) sleeps
  // to the next edge instead of spinning, and any other call of the program's in between ends
  // such a run. Every call of the program's goes through call(), except the three polls (port
  // 3DAh, BIOS 16h/01h, mouse function 0003h), which go through poll(); the PC's own clock,
  // the hosts and the tests look inside(). A call that needs no device still goes through
  // call(): an interrupt nobody answers is a call all the same.
  class Devices {
   public:
    struct Set {
      Vga vga;
      KeyboardBuffer keyboard;
      MouseDriver mouse;
      Memory memory;
      std::filesystem::path dir;  // the magazine directory, for the DOS files
    };
    explicit Devices(std::filesystem::path dir) { set_.dir = std::move(dir); }

    Set& call() {
      run_ = false;
      return set_;
    }
    // One of the three polls: `repeated` tells whether it repeats an idle one.
    Set& poll(Poll kind, bool& repeated) {
      repeated = run_ && kind_ == kind;
      return set_;
    }
    // What the poll saw: nothing new keeps the run going.
    void polled(Poll kind, bool sawChange) {
      kind_ = kind;
      run_ = !sawChange;
    }
    Set& inside() { return set_; }
    const Set& inside() const { return set_; }

   private:
    Set set_;
    Poll kind_ = Poll::Status;
    bool run_ = false;  // the call before was a poll of kind_ that saw nothing new
  };

  // InputSink
  void keyStroke(std::uint8_t scan, std::uint8_t character) override;
  void mouseMoved(int x, int y) override;
  void mouseButtons(std::uint16_t held) override;

  void videoInterrupt(Registers& regs);
  void keyboardInterrupt(Registers& regs);
  void mouseInterrupt(Registers& regs);

  // Brings the VGA's clock up to t, latching every retrace that began on the way.
  void advanceTo(Nanos t);
  void latchRetrace(Nanos at);
  std::uint8_t statusAt(Nanos t) const;

  // The start of every call on an open file: stops with 103 when it is not open.
  void fileCall(const DosFile& file, std::string_view what = {});
  [[noreturn]] void fileError(int code, const DosFile& file, std::string_view what = {});

  Host& host_;
  Devices devices_;
  Console console_;

  Nanos observed_ = 0;  // the VGA clock: every edge before it has been processed
  std::uint64_t retraces_ = 0;
  FrameLatch latch_;
  std::uint8_t lastStatus_ = 0;
  MouseReport lastMouse_;
};

// Every pixel of the program goes through these: defined here so they inline.

// The byte offset inside the A000h window of segment:offset; it wraps within the window.
constexpr std::uint16_t videoWindowOffset(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t linear = (std::uint32_t{segment} << 4) + offset;
  return static_cast<std::uint16_t>((linear - (std::uint32_t{kVideoSegment} << 4)) & 0xFFFF);
}

inline void Pc::out(std::uint16_t port, std::uint8_t value) {
  Vga& vga = devices_.call().vga;
  // The start address is latched at retrace start: retraces that have already begun must
  // see the old value.
  if (port == kCrtcData) advanceTo(host_.now());
  vga.out(port, value);
}

inline void Pc::outw(std::uint16_t port, std::uint16_t value) {
  out(port, static_cast<std::uint8_t>(value & 0xFF));
  out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

inline void Pc::pokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  devices_.call().vga.write(videoWindowOffset(segment, offset), value);
}

inline std::uint8_t Pc::peekVideo(std::uint16_t segment, std::uint16_t offset) {
  return devices_.call().vga.read(videoWindowOffset(segment, offset));
}

}  // namespace mag
