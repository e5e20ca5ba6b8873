// The music worker: one module, loaded with libxmp behind resource limits and a seccomp filter,
// rendered into shared memory for the process that started it. It trusts nothing it is given
// and owns nothing worth saving: whatever goes wrong, it dies, and its parent goes on.
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

#include "decoder/protocol.h"
#include "decoder/sandbox.h"
#include "decoder/xmp_module.h"

namespace {

using namespace mag::decoder;

bool readAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void reply(Status status, const std::string& why, std::uint32_t musicMillis = 0) {
  Reply r;
  r.status = status;
  r.musicMillis = musicMillis;
  std::strncpy(r.why, why.c_str(), sizeof r.why - 1);
  writeAll(kControlFd, &r, sizeof r);
}

int fail(Status status, const std::string& why) {
  reply(status, why);
  return 1;
}

// The faults a test asks for: each forbidden call must end this process with SIGSYS.
void probeFilter(Probe probe) {
  switch (probe) {
    case Probe::None: return;
    case Probe::OpenFile: syscall(SYS_openat, AT_FDCWD, "/etc/passwd", 0); break;
    case Probe::Exec: {
      char* const argv[] = {nullptr};
      syscall(SYS_execve, "/bin/true", argv, argv);
      break;
    }
    case Probe::Connect: syscall(SYS_socket, AF_INET, SOCK_STREAM, 0); break;
    case Probe::Stall:
      for (;;) {
        const timespec second{1, 0};
        nanosleep(&second, nullptr);
      }
  }
  // Still alive: the filter let the call through. Say so, and stop making music.
  reply(Status::RenderFailed, "the filter allowed a forbidden call");
  _exit(3);
}

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  // The reader may be gone without a word; look again now and then.
  const timespec timeout{0, 200'000'000};
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &timeout, nullptr,
          0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Keeps the ring filled ahead, forever: the reader ends this process when the music stops.
[[noreturn]] void play(xmp_context context, Ring& ring, const Request& request) {
  const std::uint64_t wanted = std::uint64_t{static_cast<std::uint32_t>(request.rate)} *
                               static_cast<std::uint32_t>(request.channels) * kAheadMillis / 1000;
  const std::uint64_t ahead =
      std::clamp<std::uint64_t>((wanted + kChunkSamples - 1) / kChunkSamples * kChunkSamples,
                                4 * kChunkSamples, kRingSamples);
  ring.wakeBelow.store(static_cast<std::uint32_t>(ahead / 2), std::memory_order_relaxed);
  std::array<std::int16_t, kChunkSamples> chunk{};
  for (;;) {
    const std::uint64_t written = ring.written.load(std::memory_order_relaxed);
    std::uint64_t read = ring.read.load(std::memory_order_acquire);
    if (written - read > ahead - kChunkSamples) {
      // Full: sleep until the reader has taken half of it.
      ring.workerSleeps.store(1, std::memory_order_seq_cst);
      const std::uint32_t seen = ring.readSeq.load(std::memory_order_seq_cst);
      read = ring.read.load(std::memory_order_seq_cst);
      if (written - read > ahead / 2) futexWait(ring.readSeq, seen);
      ring.workerSleeps.store(0, std::memory_order_relaxed);
      if (getppid() == 1) _exit(0);
      continue;
    }
    if (xmp_play_buffer(context, chunk.data(), static_cast<int>(sizeof chunk), 0) != 0)
      chunk.fill(0);
    const std::size_t at = written % kRingSamples;  // chunks never straddle the end
    std::memcpy(&ring.samples[at], chunk.data(), sizeof chunk);
    ring.written.store(written + kChunkSamples, std::memory_order_release);
    ring.writtenSeq.fetch_add(1, std::memory_order_seq_cst);
    if (ring.readerSleeps.load(std::memory_order_seq_cst) != 0) futexWake(ring.writtenSeq);
  }
}

// The ring lives in a memfd of the worker's own, handed to the reader before any module byte
// is parsed; the reader checks its size before it maps it.
Ring* makeRing() {
  const int fd = memfd_create("magreader-pcm", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, sizeof(Ring)) != 0) return nullptr;
  void* map = mmap(nullptr, sizeof(Ring), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  RingMessage ring;
  ring.marker = kRingMarker;
  cmsghdr* header = CMSG_FIRSTHDR(&ring.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  const bool sent = sendmsg(kControlFd, &ring.message, MSG_NOSIGNAL) == sizeof ring.marker;
  close(fd);
  return map == MAP_FAILED || !sent ? nullptr : static_cast<Ring*>(map);
}

}  // namespace

int main() {
  // The worker ends with the process that started it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);

  Request request;
  if (!readAll(kControlFd, &request, sizeof request) || request.magic != kMagic)
    return fail(Status::BadRequest, "no request");
  if (request.rate < 1000 || request.rate > 96000 ||
      (request.channels != 1 && request.channels != 2) ||
      (request.mode != Mode::Play && request.mode != Mode::Check) ||
      request.moduleBytes > mag::kModuleMaxBytes)
    return fail(Status::BadRequest, "a request out of range");
  // The ring first: the limits forbid a file to grow, and a memfd is one.
  Ring* ring = makeRing();
  if (ring == nullptr) return fail(Status::BadRequest, "no ring for the music");
  if (std::string why = limitSelf(request.addressSpaceBytes, request.cpuSeconds); !why.empty())
    return fail(Status::BadRequest, "limits: " + why);

  const auto moduleSize = static_cast<std::size_t>(request.moduleBytes);
  void* moduleMap = mmap(nullptr, std::max<std::size_t>(moduleSize, 1), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (moduleMap == MAP_FAILED)
    return fail(Status::LoadFailed, "the module does not fit in the music worker's memory");
  if (!readAll(kControlFd, moduleMap, moduleSize))
    return fail(Status::BadRequest, "the module's bytes did not all come");

  if (std::string why = installFilter(); !why.empty()) return fail(Status::BadRequest, why);

  // From here on the module is parsed: only what the filter leaves is possible.
  xmp_context context = xmp_create_context();
  if (context == nullptr) return fail(Status::LoadFailed, "out of memory");
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(moduleMap),
                                            moduleSize);
  const mag::ModuleVerdict verdict = loadModuleFromMemory(context, bytes);
  if (!verdict.playable) return fail(Status::LoadFailed, verdict.why);

  if (request.mode == Mode::Check) {
    reply(Status::Loaded, "");
    const RenderOutcome outcome = renderThrough(context, request.rate, request.channels,
                                                std::uint64_t{request.maxMusicSeconds} * 1000);
    const auto millis =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(outcome.millis, UINT32_MAX));
    reply(outcome.failed ? Status::RenderFailed : Status::Loaded,
          outcome.failed ? "libxmp stopped with an error while playing it" : "", millis);
    return 0;
  }

  if (xmp_start_player(context, request.rate, request.channels == 1 ? XMP_FORMAT_MONO : 0) != 0)
    return fail(Status::LoadFailed, "libxmp would not start playing it");
  reply(Status::Loaded, "");
  probeFilter(request.probe);
  play(context, *ring, request);
}
