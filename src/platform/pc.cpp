#include "platform/pc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/frame_clock.h"
#include "platform/bios.h"

namespace mag {

namespace vt = vga_timing;

Pc::Pc(Host& host, std::filesystem::path magazineDir)
    : host_(host), dir_(std::move(magazineDir)), console_(*this) {
  observed_ = host_.now();
}

// --- Clock and presentation -----------------------------------------------------------------

Nanos Pc::now() { return std::max(observed_, host_.now()); }

void Pc::latchRetrace(Nanos at) {
  ++retraces_;
  frame_.number = retraces_;
  frame_.time = at;
  const std::uint64_t version = vga_.version();
  frame_.changed = version != latchedVersion_;
  if (frame_.changed) {
    vga_.latchInto(frame_);
    latchedVersion_ = version;
  }
  host_.present(frame_);
}

void Pc::advanceTo(Nanos t) {
  while (true) {
    const Nanos start = vt::nextRetraceStartAfter(observed_);
    if (start > t) break;
    observed_ = start;
    latchRetrace(start);
  }
  observed_ = std::max(observed_, t);
}

void Pc::sleepUntil(Nanos t, WaitReason why) {
  // Wake at every retrace on the way, so frames are latched and presented during long waits.
  while (true) {
    const Nanos target = std::min(t, vt::nextRetraceStartAfter(observed_));
    while (host_.now() < target) host_.sleepUntil(target, why, *this);
    advanceTo(target);
    if (target >= t) return;
  }
}

std::uint8_t Pc::statusAt(Nanos t) const {
  return vt::inRetrace(t) ? std::uint8_t(kStatusRetrace | kStatusDisplayDisabled) : 0;
}

bool Pc::repeatedPoll(Poll kind) { return lastPoll_ == kind && lastPollIdle_; }

void Pc::notePoll(Poll kind, bool sawChange) {
  lastPoll_ = kind;
  lastPollIdle_ = !sawChange;
}

// --- Ports -----------------------------------------------------------------------------------

std::uint8_t Pc::in(std::uint16_t port) {
  if (port != kInputStatus1) {
    lastPoll_ = Poll::None;
    return vga_.in(port);
  }
  const Nanos next = vt::nextEdgeAfter(observed_);
  const Nanos real = host_.now();
  if (real >= next) {
    // A late reader crosses one edge per read, so it never misses a retrace.
    advanceTo(next);
  } else {
    advanceTo(real);
    if (lastPoll_ == Poll::Status && statusAt(observed_) == lastStatus_) {
      sleepUntil(next, WaitReason::Retrace);
    }
  }
  lastPoll_ = Poll::Status;
  lastStatus_ = statusAt(observed_);
  return lastStatus_;
}

// --- Video memory ----------------------------------------------------------------------------

void Pc::pokeVideoWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  pokeVideo(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  pokeVideo(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

// --- Interrupts ------------------------------------------------------------------------------

void Pc::intr(std::uint8_t number, Registers& regs) {
  switch (number) {
    case bios::kVideo: videoInterrupt(regs); break;
    case bios::kKeyboard: keyboardInterrupt(regs); break;
    case bios::kMouse: mouseInterrupt(regs); break;
    default: lastPoll_ = Poll::None; break;
  }
}

void Pc::videoInterrupt(Registers& regs) {
  lastPoll_ = Poll::None;
  switch (regs.ah()) {
    case bios::kSetMode: {  // bit 7 of AL keeps video memory
      const std::uint8_t mode = regs.al() & 0x7F;
      if (mode != bios::kModeText80 && mode != bios::kModeText80Color && mode != bios::kMode13h)
        return;
      advanceTo(host_.now());
      vga_.setMode(static_cast<Vga::Mode>(mode), (regs.al() & 0x80) != 0);
      return;
    }
    case bios::kSetCursor: vga_.setCursor(regs.bh(), regs.dl(), regs.dh()); return;
    case bios::kSelectPage:
      if (vga_.isGraphics()) return;
      advanceTo(host_.now());
      vga_.setActivePage(regs.al());
      return;
    case bios::kWriteCharAttr: {  // CX times from the cursor; the cursor stays
      if (vga_.isGraphics()) return;
      const int page = regs.bh() & 7;
      const std::uint32_t first =
          page * kTextPageBytes +
          static_cast<std::uint32_t>(
              (vga_.cursorRow(page) * kTextColumns + vga_.cursorColumn(page)) * 2);
      for (std::uint32_t i = 0; i < regs.cx; ++i) {
        vga_.putTextCell(first + 2 * i, regs.al(), regs.bl());
      }
      return;
    }
    case bios::kPaletteFunctions:
      if (regs.al() == bios::kSetDacBlockSub) {
        advanceTo(host_.now());
        const auto table = memory_.bytes({regs.es, regs.dx}, std::uint32_t{regs.cx} * 3);
        for (std::uint32_t i = 0; i < regs.cx && regs.bx + i < 256 && 3 * i + 2 < table.size();
             ++i) {
          vga_.setDac(static_cast<int>(regs.bx + i), table[3 * i], table[3 * i + 1],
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
      lastPoll_ = Poll::None;
      host_.pump(*this);
      while (keyboard_.empty()) {
        sleepUntil(vt::nextEdgeAfter(now()), WaitReason::Key);
        host_.pump(*this);
      }
      regs.ax = keyboard_.take()->word();
      return;
    }
    case bios::kKeyStatus: {  // the key stays in the buffer
      host_.pump(*this);
      if (keyboard_.empty() && repeatedPoll(Poll::Keyboard)) {
        sleepUntil(vt::nextEdgeAfter(now()), WaitReason::KeyPoll);
        host_.pump(*this);
      }
      const auto key = keyboard_.peek();
      if (key) {
        regs.ax = key->word();
        regs.flags &= static_cast<std::uint16_t>(~kZeroFlag);
      } else {
        regs.flags |= kZeroFlag;
      }
      notePoll(Poll::Keyboard, key.has_value());
      return;
    }
    default: lastPoll_ = Poll::None; return;
  }
}

void Pc::mouseInterrupt(Registers& regs) {
  if (regs.ax != bios::kMouseState) {  // the only function the program asks for
    lastPoll_ = Poll::None;
    return;
  }
  host_.pump(*this);
  if (repeatedPoll(Poll::Mouse) && mouse_.peek() == lastMouse_) {
    sleepUntil(vt::nextEdgeAfter(now()), WaitReason::MousePoll);
    host_.pump(*this);
  }
  const MouseReport report = mouse_.poll();
  regs.bx = report.buttons;
  regs.cx = report.x;
  regs.dx = report.y;
  notePoll(Poll::Mouse, !(report == lastMouse_));
  lastMouse_ = report;
}

// --- Input from the host -------------------------------------------------------------------

void Pc::keyStroke(std::uint8_t scan, std::uint8_t character) { keyboard_.push({scan, character}); }
void Pc::mouseMoved(int x, int y) { mouse_.move(x, y); }
void Pc::mouseButtons(std::uint16_t held) { mouse_.setButtons(held); }

// --- Heap ------------------------------------------------------------------------------------

FarPtr Pc::getMem(std::uint32_t bytes) {
  const FarPtr p = memory_.allocate(bytes);
  if (p.isNull()) runError(dos_error::kHeapOverflow, std::to_string(bytes) + " bytes");
  return p;
}

void Pc::freeMem(FarPtr block, std::uint32_t bytes) {
  if (!memory_.release(block, bytes)) runError(dos_error::kInvalidPointer);
}

// --- Files -----------------------------------------------------------------------------------

int Pc::tryOpen(DosFile& file, std::string_view name, std::uint16_t recordSize) {
  lastPoll_ = Poll::None;
  file.closeHandle();
  file.name_ = std::string(name);
  file.recordSize_ = recordSize == 0 ? 1 : recordSize;
  file.position_ = 0;
  // The name rule and the open are the ones `magkit check` judges an issue by.
  OpenedIssueFile opened = openIssueFile(dir_, file.name_);
  if (opened.fault != IssueFileFault::None) return dosErrorOf(opened.fault);
  file.fd_ = opened.file.release();
  file.path_ = std::move(opened.path);
  return 0;
}

void Pc::open(DosFile& file, std::string_view name, std::uint16_t recordSize) {
  if (const int code = tryOpen(file, name, recordSize); code != 0) fileError(code, file);
}

void Pc::readRecord(DosFile& file, std::span<std::uint8_t> dest, std::string_view what) {
  lastPoll_ = Poll::None;
  if (!file.isOpen()) fileError(dos_error::kFileNotOpen, file, what);
  const std::size_t want = file.recordSize_;
  std::size_t got = 0;
  while (got < want && got < dest.size()) {
    const ssize_t n = ::pread(file.fd_, dest.data() + got, std::min(want, dest.size()) - got,
                              static_cast<off_t>(file.position_ + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < want) fileError(dos_error::kReadPastEnd, file, what);
  file.position_ += static_cast<std::int64_t>(want);
}

std::uint8_t Pc::readByte(DosFile& file, std::string_view what) {
  std::uint8_t byte = 0;
  readRecord(file, {&byte, 1}, what);
  return byte;
}

void Pc::seek(DosFile& file, std::int32_t record, std::string_view what) {
  lastPoll_ = Poll::None;
  if (!file.isOpen()) fileError(dos_error::kFileNotOpen, file, what);
  // DOS takes the position as an unsigned 32-bit number: a "negative" one lies far past the
  // end of any file, so the seek succeeds and the next read fails with 100.
  file.position_ = std::int64_t{static_cast<std::uint32_t>(record)} * file.recordSize_;
}

std::int32_t Pc::fileSize(DosFile& file) {
  lastPoll_ = Poll::None;
  if (!file.isOpen()) fileError(dos_error::kFileNotOpen, file);
  struct stat st {};
  if (::fstat(file.fd_, &st) != 0) fileError(dos_error::kAccessDenied, file);
  const std::int64_t records = st.st_size / file.recordSize_;
  return static_cast<std::int32_t>(std::min<std::int64_t>(records, INT32_MAX));
}

bool Pc::endOfFile(DosFile& file) {
  const std::int32_t size = fileSize(file);
  return file.position_ / file.recordSize_ >= size;
}

void Pc::close(DosFile& file) {
  lastPoll_ = Poll::None;
  if (!file.isOpen()) fileError(dos_error::kFileNotOpen, file);
  file.closeHandle();
}

// --- Timer, ends -----------------------------------------------------------------------------

void Pc::delay(std::uint16_t milliseconds) {
  lastPoll_ = Poll::None;
  sleepUntil(now() + Nanos{milliseconds} * 1'000'000, WaitReason::Delay);
}

void Pc::halt(int exitCode) { throw ProgramStop(exitCode, ""); }

void Pc::fileError(int code, const DosFile& file, std::string_view what) {
  runError(code, what.empty() ? file.name() : file.name() + ": " + std::string(what));
}

void Pc::runError(int code, std::string_view file) {
  std::string message = "Runtime error " + std::to_string(code) + ": " + describeError(code);
  if (!file.empty()) message += " (" + std::string(file) + ")";
  console_.writeLine(message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  throw ProgramStop(code, message, true);
}

}  // namespace mag
