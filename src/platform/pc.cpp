/*
 * Emulates the PC the program runs on, around a VGA clock (observed_) that only moves forward and
 * latches and presents each retrace it crosses. Program calls reach the devices through
 * Devices::call. The three polls (the status port, BIOS key status and mouse state) go through
 * poll and polled instead, so a poll that repeats an idle one sleeps to the next VGA edge rather
 * than spinning. Every wait goes through sleepUntil, which steps from retrace to retrace. File
 * calls check the handle first, and failures end the run through runError, which throws
 * ProgramStop.
 */
#include "platform/pc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/frame_clock.h"
#include "platform/bios.h"

namespace mag {

namespace vt = vga_timing;

Pc::Pc(Host& host, std::filesystem::path magazineDir)
    : host_(host), devices_(std::move(magazineDir)), console_(*this) {
  // The clock starts at the host's time, so no retrace from before construction is latched.
  observed_ = host_.now();
}

// --- Clock and presentation -----------------------------------------------------------------

Nanos Pc::now() { return std::max(observed_, host_.now()); }

void Pc::latchRetrace(Nanos at) {
  // The count goes up before latching, so the first frame is latched with number 1 and each later
  // one with its own retrace's number.
  ++retraces_;
  host_.present(latch_.latch(devices_.inside().vga, retraces_, at));
}

// Walks from one retrace start to the next, latching each one, until the next start lies beyond t.
void Pc::advanceTo(Nanos t) {
  while (true) {
    const Nanos start = vt::nextRetraceStartAfter(observed_);
    // A retrace that starts exactly at t is still latched, because only a start after t ends the
    // walk.
    if (start > t) break;
    observed_ = start;
    latchRetrace(start);
  }
  // The max keeps the clock from moving back when t lies before observed_.
  observed_ = std::max(observed_, t);
}

void Pc::sleepUntil(Nanos t, WaitReason why) {
  // Wake at every retrace on the way, so frames are latched and presented during long waits.
  // The rest of a retrace is usually too short for the host to sleep: the program's clock then
  // runs ahead, and a retrace may be shown that much early, never late.
  while (true) {
    // Each step ends at t or at the next retrace start, whichever comes first, so advanceTo never
    // has to latch more than one retrace late.
    const Nanos target = std::min(t, vt::nextRetraceStartAfter(observed_));
    // The host is put to sleep only when the gap is longer than its shortest sleep. Otherwise the
    // clock simply advances.
    if (target - host_.now() > host_.shortestSleep()) {
      while (host_.now() < target) host_.sleepUntil(target, why, *this);
    }
    advanceTo(target);
    if (target >= t) return;
  }
}

std::uint8_t Pc::statusAt(Nanos t) const {
  // Both bits are set together during a retrace, and neither is set outside one.
  return vt::inRetrace(t) ? std::uint8_t(kStatusRetrace | kStatusDisplayDisabled) : 0;
}

// --- Ports -----------------------------------------------------------------------------------

std::uint8_t Pc::in(std::uint16_t port) {
  // Any other port is an ordinary call and ends a run of polls.
  if (port != kInputStatus1) return devices_.call().vga.in(port);
  bool repeated = false;
  // This only finds out whether the read repeats an idle status poll. The polled call at the end
  // records the read itself.
  devices_.poll(Poll::Status, repeated);
  const Nanos next = vt::nextEdgeAfter(observed_);
  const Nanos real = host_.now();
  if (real >= next) {
    // A late reader crosses one edge per read, so it never misses a retrace.
    advanceTo(next);
  } else {
    advanceTo(real);
    // The same status as the read before: the program spins on it.
    if (repeated && statusAt(observed_) == lastStatus_) sleepUntil(next, WaitReason::Retrace);
  }
  // Kept so that the next read can tell whether the status has changed.
  lastStatus_ = statusAt(observed_);
  // Every read counts as one that saw nothing new: the next compares the status itself.
  devices_.polled(Poll::Status, false);
  return lastStatus_;
}

// --- Video memory ----------------------------------------------------------------------------

void Pc::pokeVideoWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  // Low byte first. The high byte goes to offset+1 with 16-bit wrap, so offset 0xFFFF puts it at
  // 0.
  pokeVideo(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  pokeVideo(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

// --- Interrupts ------------------------------------------------------------------------------

void Pc::intr(std::uint8_t number, Registers& regs) {
  // Only 10h, 16h and 33h have handlers. Any other number still goes through call, so it ends a
  // run of polls.
  switch (number) {
    case bios::kVideo: videoInterrupt(regs); break;
    case bios::kKeyboard: keyboardInterrupt(regs); break;
    case bios::kMouse: mouseInterrupt(regs); break;
    default: devices_.call(); break;
  }
}

void Pc::videoInterrupt(Registers& regs) {
  Vga& vga = devices_.call().vga;
  switch (regs.ah()) {
    case bios::kSetMode: {  // bit 7 of AL keeps video memory
      // Bit 7 is stripped from the mode number, so AL 0x80|m selects mode m and keeps video
      // memory.
      const std::uint8_t mode = regs.al() & 0x7F;
      if (mode != bios::kModeText80 && mode != bios::kModeText80Color && mode != bios::kMode13h)
        return;
      // The clock catches up first, so retraces that have already begun are latched with the old
      // mode.
      advanceTo(host_.now());
      vga.setMode(static_cast<Vga::Mode>(mode), (regs.al() & 0x80) != 0);
      return;
    }
    case bios::kSetCursor: vga.setCursor(regs.bh(), regs.dl(), regs.dh()); return;
    case bios::kSelectPage:
      // Selecting a page is ignored in graphics modes.
      if (vga.isGraphics()) return;
      advanceTo(host_.now());
      vga.setActivePage(regs.al());
      return;
    case bios::kWriteCharAttr: {  // CX times from the cursor; the cursor stays
      if (vga.isGraphics()) return;
      const int page = regs.bh() & 7;
      // The page base plus (row * columns + column) * 2, since each cell is two bytes: the
      // character, then the attribute.
      const std::uint32_t first =
          page * kTextPageBytes +
          static_cast<std::uint32_t>((vga.cursorRow(page) * kTextColumns + vga.cursorColumn(page)) *
                                     2);
      // CX 0 writes nothing. putTextCell masks each offset, so a long run wraps inside text memory
      // instead of overrunning it.
      for (std::uint32_t i = 0; i < regs.cx; ++i) {
        vga.putTextCell(first + 2 * i, regs.al(), regs.bl());
      }
      return;
    }
    case bios::kPaletteFunctions:
      // Only the set-DAC-block subfunction is handled. Other subfunctions return without effect.
      if (regs.al() == bios::kSetDacBlockSub) {
        advanceTo(host_.now());
        const auto table =
            devices_.inside().memory.bytes({regs.es, regs.dx}, std::uint32_t{regs.cx} * 3);
        // The loop stops after CX entries, at register 255, or where the span runs short. BX 250
        // with CX 10 sets only registers 250 to 255.
        for (std::uint32_t i = 0; i < regs.cx && regs.bx + i < 256 && 3 * i + 2 < table.size();
             ++i) {
          vga.setDac(static_cast<int>(regs.bx + i), table[3 * i], table[3 * i + 1],
                     table[3 * i + 2]);
        }
      }
      return;
    default: return;
  }
}

void Pc::keyboardInterrupt(Registers& regs) {
  switch (regs.ah()) {
    case bios::kReadKey: {  // waits for one
      KeyboardBuffer& keyboard = devices_.call().keyboard;
      // Host input is pumped before the check, so a key that is already waiting returns without
      // any sleep.
      host_.pump(*this);
      while (keyboard.empty()) {
        // Sleeping one edge at a time keeps retraces latched and presented while no key arrives.
        sleepUntil(vt::nextEdgeAfter(now()), WaitReason::Key);
        host_.pump(*this);
      }
      // Unlike the status call, this takes the key out of the buffer.
      regs.ax = keyboard.take()->word();
      return;
    }
    case bios::kKeyStatus: {  // the key stays in the buffer
      bool repeated = false;
      KeyboardBuffer& keyboard = devices_.poll(Poll::Keyboard, repeated).keyboard;
      host_.pump(*this);
      // It sleeps only when no key waits and this poll repeats an idle one, so a first poll
      // answers at once.
      if (keyboard.empty() && repeated) {
        sleepUntil(vt::nextEdgeAfter(now()), WaitReason::KeyPoll);
        host_.pump(*this);
      }
      const auto key = keyboard.peek();
      if (key) {
        regs.ax = key->word();
        // A clear zero flag with AX holding the key means one is waiting. A set flag means none,
        // and AX is left as it was.
        regs.flags &= static_cast<std::uint16_t>(~kZeroFlag);
      } else {
        regs.flags |= kZeroFlag;
      }
      // A key that was seen ends the run of polls; no key keeps it going.
      devices_.polled(Poll::Keyboard, key.has_value());
      return;
    }
    default: devices_.call(); return;
  }
}

void Pc::mouseInterrupt(Registers& regs) {
  if (regs.ax != bios::kMouseState) {  // the only function the program asks for
    devices_.call();
    return;
  }
  bool repeated = false;
  MouseDriver& mouse = devices_.poll(Poll::Mouse, repeated).mouse;
  host_.pump(*this);
  // It sleeps only when the pending state equals the last report. peek leaves presses that have
  // not been polled yet in place.
  if (repeated && mouse.peek() == lastMouse_) {
    sleepUntil(vt::nextEdgeAfter(now()), WaitReason::MousePoll);
    host_.pump(*this);
  }
  const MouseReport report = mouse.poll();
  regs.bx = report.buttons;
  regs.cx = report.x;
  regs.dx = report.y;
  // Any change from the previous report ends the run of polls.
  devices_.polled(Poll::Mouse, !(report == lastMouse_));
  lastMouse_ = report;
}

// --- Input from the host -------------------------------------------------------------------

void Pc::keyStroke(std::uint8_t scan, std::uint8_t character) {
  // Host input goes through inside(), so it never breaks a run of the program's polls.
  devices_.inside().keyboard.push({scan, character});
}
void Pc::mouseMoved(int x, int y) { devices_.inside().mouse.move(x, y); }
void Pc::mouseButtons(std::uint16_t held) { devices_.inside().mouse.setButtons(held); }

// --- Heap ------------------------------------------------------------------------------------

FarPtr Pc::getMem(std::uint32_t bytes) {
  const FarPtr p = devices_.call().memory.allocate(bytes);
  // A null block stops the run with 203 and names the requested size.
  if (p.isNull()) runError(dos_error::kHeapOverflow, std::to_string(bytes) + " bytes");
  return p;
}

void Pc::freeMem(FarPtr block, std::uint32_t bytes) {
  // A release that returns false stops the run with 204.
  if (!devices_.call().memory.release(block, bytes)) runError(dos_error::kInvalidPointer);
}

// --- Files -----------------------------------------------------------------------------------

int Pc::tryOpen(DosFile& file, std::string_view name, std::uint16_t recordSize) {
  const std::filesystem::path& dir = devices_.call().dir;
  // Any handle the record still holds is closed first, even when the new open then fails.
  file.closeHandle();
  file.name_ = std::string(name);
  // A record size of 0 becomes 1, so the later divisions by recordSize_ never divide by zero.
  file.recordSize_ = recordSize == 0 ? 1 : recordSize;
  file.position_ = 0;
  // The name rule and the open are the ones `magkit check` judges an issue by.
  OpenedIssueFile opened = openIssueFile(dir, file.name_);
  // The fault becomes a DOS error number. The name, record size and position stay set, and the
  // record holds no handle.
  if (opened.fault != IssueFileFault::None) return dosErrorOf(opened.fault);
  // The descriptor is released from opened.file, so from here the DosFile owns it.
  file.fd_ = opened.file.release();
  file.path_ = std::move(opened.path);
  return 0;
}

void Pc::open(DosFile& file, std::string_view name, std::uint16_t recordSize) {
  // Any nonzero code stops the run through fileError, naming the file.
  if (const int code = tryOpen(file, name, recordSize); code != 0) fileError(code, file);
}

void Pc::fileCall(const DosFile& file, std::string_view what) {
  // This counts as a call before the open check, so even a call that fails ends a run of polls.
  devices_.call();
  if (!file.isOpen()) fileError(dos_error::kFileNotOpen, file, what);
}

void Pc::readRecord(DosFile& file, std::span<std::uint8_t> dest, std::string_view what) {
  fileCall(file, what);
  const std::size_t want = file.recordSize_;
  std::size_t got = 0;
  // pread may return fewer bytes than asked, so the loop continues from got. It reads no more than
  // the smaller of the record size and dest's size.
  while (got < want && got < dest.size()) {
    const ssize_t n = ::pread(file.fd_, dest.data() + got, std::min(want, dest.size()) - got,
                              static_cast<off_t>(file.position_ + static_cast<std::int64_t>(got)));
    // An interrupted read is retried. An error or the end of the file ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Stops with 100 on a short read. A dest smaller than the record also stops here, because got
  // can never reach want.
  if (got < want) fileError(dos_error::kReadPastEnd, file, what);
  // The position always moves by a whole record.
  file.position_ += static_cast<std::int64_t>(want);
}

std::uint8_t Pc::readByte(DosFile& file, std::string_view what) {
  std::uint8_t byte = 0;
  readRecord(file, {&byte, 1}, what);
  return byte;
}

void Pc::seek(DosFile& file, std::int32_t record, std::string_view what) {
  fileCall(file, what);
  // DOS takes the position as an unsigned 32-bit number: a "negative" one lies far past the
  // end of any file, so the seek succeeds and the next read fails with 100.
  file.position_ = std::int64_t{static_cast<std::uint32_t>(record)} * file.recordSize_;
}

std::int32_t Pc::fileSize(DosFile& file) {
  fileCall(file);
  struct stat st {};
  if (::fstat(file.fd_, &st) != 0) fileError(dos_error::kAccessDenied, file);
  // Only whole records count: 10 bytes with record size 4 gives 2.
  const std::int64_t records = st.st_size / file.recordSize_;
  return static_cast<std::int32_t>(std::min<std::int64_t>(records, INT32_MAX));
}

bool Pc::endOfFile(DosFile& file) {
  const std::int32_t size = fileSize(file);
  // A partial record at the end counts as end of file. With 10 bytes and record size 4, position 8
  // is record 2, 2 >= 2, so the result is true.
  return file.position_ / file.recordSize_ >= size;
}

void Pc::close(DosFile& file) {
  fileCall(file);
  file.closeHandle();
}

// --- Timer, ends -----------------------------------------------------------------------------

void Pc::delay(std::uint16_t ms) {
  devices_.call();
  // The delay counts from the observed clock, which may be ahead of the host's time.
  sleepUntil(now() + milliseconds(ms), WaitReason::Delay);
}

void Pc::halt(int exitCode) { throw ProgramStop(exitCode, ""); }

void Pc::fileError(int code, const DosFile& file, std::string_view what) {
  // The report names the file alone, or the file followed by ": what".
  runError(code, what.empty() ? file.name() : file.name() + ": " + std::string(what));
}

void Pc::runError(int code, std::string_view file) {
  // describeError supplies the text, so code 100 reads "Runtime error 100: read past end of file".
  std::string message = "Runtime error " + std::to_string(code) + ": " + describeError(code);
  if (!file.empty()) message += " (" + std::string(file) + ")";
  // The line goes to the console before the throw. ProgramStop carries the same code and message.
  console_.writeLine(message);
  throw ProgramStop(code, message, true);
}

}  // namespace mag
