// What the reader (or magkit) and the music worker say to each other. The worker is a process
// of its own because a module is untrusted input that a large C library parses; the wall
// between the two is this file: one socket, fixed-size messages, one ring of PCM.
//
// On the socket: the Request, then the module's bytes; back come the ring (a memfd, passed as
// SCM_RIGHTS with kRingMarker) before anything is parsed, then a Reply (Check: two).
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>

namespace mag::decoder {

// The one descriptor the worker finds open when it starts, besides standard error.
inline constexpr int kControlFd = 3;                      // a stream socket
inline constexpr std::uint32_t kRingMarker = 0x474E4952;  // "RING"

inline constexpr std::uint32_t kMagic = 0x4D41474D;  // "MGAM" as little-endian bytes

enum class Mode : std::uint32_t {
  Play = 1,   // load, reply, then keep the ring full until killed
  Check = 2,  // load, reply, render the song once through at full speed, reply again
};

// Faults a worker makes once the module has loaded, for tests only: three calls the filter must
// refuse, and a worker that renders nothing ever after.
enum class Probe : std::uint32_t { None = 0, OpenFile = 1, Exec = 2, Connect = 3, Stall = 4 };

struct Request {
  std::uint32_t magic = kMagic;
  Mode mode = Mode::Play;
  std::int32_t rate = 44100;
  std::int32_t channels = 2;
  std::uint64_t addressSpaceBytes = 0;
  std::uint32_t cpuSeconds = 0;
  std::uint32_t maxMusicSeconds = 0;  // Check: where the render stops when the song never ends
  Probe probe = Probe::None;
  std::uint64_t moduleBytes = 0;  // what follows the request, at most kModuleMaxBytes
};

enum class Status : std::int32_t {
  Loaded = 0,        // the module is ready (Play) or was played to its end (Check)
  LoadFailed = 1,    // libxmp refused it; why says what it made of it
  BadRequest = 2,    // the descriptors or the request were not what this file says
  RenderFailed = 3,  // Check: the player would not start or stopped with an error
};

struct Reply {
  std::uint32_t magic = kMagic;
  Status status = Status::BadRequest;
  std::uint32_t musicMillis = 0;  // Check: how much music was rendered
  char why[236] = {};             // NUL-terminated, for people
};

// The message that carries the ring's descriptor (SCM_RIGHTS) with kRingMarker; the same
// frame to send and to receive.
struct RingMessage {
  std::uint32_t marker = 0;
  iovec data{&marker, sizeof marker};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};

  RingMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  RingMessage(const RingMessage&) = delete;  // it points into itself
  RingMessage& operator=(const RingMessage&) = delete;
};

// PCM from the worker to the reader: the worker writes ahead while there is room, the reader's
// audio callback reads. One writer, one reader, indexes that only grow.
inline constexpr std::uint32_t kRingSamples = 1u << 15;
inline constexpr std::uint32_t kChunkSamples = 512;  // what the worker renders at a time
// How far the worker renders ahead: enough for a late wake-up, little enough that a worker
// that dies falls silent at once (what it left in the ring still plays).
inline constexpr std::uint32_t kAheadMillis = 150;

struct Ring {
  std::atomic<std::uint64_t> written;     // samples ever written
  std::atomic<std::uint64_t> read;        // samples ever read
  std::atomic<std::uint32_t> writtenSeq;  // futex words, bumped after each change
  std::atomic<std::uint32_t> readSeq;
  // Each side wakes the other only when it sleeps, and the worker only once the ring has run
  // down to wakeBelow: every wake-up is two context switches, which cost more than the mixing.
  std::atomic<std::uint32_t> workerSleeps;
  std::atomic<std::uint32_t> readerSleeps;
  std::atomic<std::uint32_t> wakeBelow;
  std::int16_t samples[kRingSamples];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the ring's indexes are shared between processes");
static_assert(kRingSamples % kChunkSamples == 0);

// Limits the worker puts on itself before it parses anything. The address space bounds what a
// module can make the worker take; 96 MB leaves a 16 MB module room for its samples twice over.
inline constexpr std::uint64_t kAddressSpaceBytes = std::uint64_t{96} << 20;
inline constexpr std::uint32_t kCheckCpuSeconds = 30;
// Playing has no natural end; the stall watch and the load time-out catch a stuck worker, this
// only bounds a run nobody ends.
inline constexpr std::uint32_t kPlayCpuSeconds = 6 * 3600;
// check renders at most this much music when the song neither ends nor loops.
inline constexpr std::uint32_t kCheckMusicSeconds = 600;

}  // namespace mag::decoder
