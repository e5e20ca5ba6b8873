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
  std::span<std::uint8_t> memory(FarPtr p, std::uint32_t size) { return memory_.bytes(p, size); }
  Memory& heap() { return memory_; }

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
  const std::filesystem::path& magazineDir() const { return dir_; }

  // --- Timer and console.
  void delay(std::uint16_t milliseconds);
  Console& console() { return console_; }

  // --- Ends of the run. Both throw ProgramStop and never return.
  [[noreturn]] void halt(int exitCode);
  // Writes "Runtime error N: what (file)" on the console and on stderr; exit code N.
  [[noreturn]] void runError(int code, std::string_view file = {});

  // --- Clock. now() is the time the program has observed; it moves on at every wait.
  Nanos now();
  // Sleeps until t, latching and presenting every retrace on the way.
  void sleepUntil(Nanos t, WaitReason why);
  // Retraces begun since power-on.
  std::uint64_t retraceCount() const { return retraces_; }

  // --- The devices, for hosts and tests.
  Host& host() { return host_; }
  Vga& vga() { return vga_; }
  KeyboardBuffer& keyboard() { return keyboard_; }
  MouseDriver& mouse() { return mouse_; }
  InputSink& input() { return *this; }
  const Frame& lastFrame() const { return frame_; }

 private:
  enum class Poll : std::uint8_t { None, Status, Keyboard, Mouse };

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
  // Called before a poll: true when the same poll ran last and saw nothing new, so this one
  // should sleep to the next edge instead of spinning.
  bool repeatedPoll(Poll kind);
  void notePoll(Poll kind, bool sawChange);
  std::uint8_t statusAt(Nanos t) const;

  [[noreturn]] void fileError(int code, const DosFile& file, std::string_view what = {});

  Host& host_;
  std::filesystem::path dir_;
  Vga vga_;
  KeyboardBuffer keyboard_;
  MouseDriver mouse_;
  Memory memory_;
  Console console_;

  Nanos observed_ = 0;  // the VGA clock: every edge before it has been processed
  std::uint64_t retraces_ = 0;
  Frame frame_;
  std::uint64_t latchedVersion_ = ~std::uint64_t{0};
  Poll lastPoll_ = Poll::None;
  bool lastPollIdle_ = false;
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
  lastPoll_ = Poll::None;
  // The start address is latched at retrace start: retraces that have already begun must
  // see the old value.
  if (port == kCrtcData) advanceTo(host_.now());
  vga_.out(port, value);
}

inline void Pc::outw(std::uint16_t port, std::uint16_t value) {
  out(port, static_cast<std::uint8_t>(value & 0xFF));
  out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

inline void Pc::pokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  lastPoll_ = Poll::None;
  vga_.write(videoWindowOffset(segment, offset), value);
}

inline std::uint8_t Pc::peekVideo(std::uint16_t segment, std::uint16_t offset) {
  lastPoll_ = Poll::None;
  return vga_.read(videoWindowOffset(segment, offset));
}

}  // namespace mag
