/*
 * Starts the music worker, hands it a module and reads back what it makes. `start` creates a
 * socket pair, spawns the worker with its end at `kControlFd`, and sends the Request and the
 * module bytes. It then maps the ring memfd the worker returns and waits for the first Reply.
 * After that, Check mode calls `finish` for the second Reply, while Play mode calls `take` over
 * and over, which copies PCM out of the shared ring and sleeps on its futex words. `reap`, `kill`
 * and `release` share `pid_`, `pidfd_`, `control_` and `ring_`, and each may run more than once.
 */
#include "decoder/worker_process.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#ifndef MAG_WORKER_FROM_BINDIR
// `findWorker` tries this path under the program's own directory first, then `kWorkerName`
// directly beside it.
#define MAG_WORKER_FROM_BINDIR "../libexec/magreader/magreader-music"
#endif

extern char** environ;

namespace mag::decoder {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno when called, so it must come straight after the call that failed.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Resetting to -1 lets `release` run from both `reap` and `kill` without closing a descriptor
// twice.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Splits the duration, so 10 ms becomes {0, 10'000'000}. FUTEX_WAIT returns at once when the word
// no longer equals `seen`, so a write landing between the caller's load and this call is not slept
// through.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::chrono::nanoseconds d) {
  const timespec timeout{static_cast<time_t>(d.count() / 1'000'000'000),
                         static_cast<long>(d.count() % 1'000'000'000)};
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &timeout, nullptr,
          0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// `sigabbrev_np` gives null for numbers it does not know; the bare number is used then.
std::string describeSignal(int signal) {
  const char* name = sigabbrev_np(signal);
  const std::string sig = name != nullptr ? std::string("SIG") + name : std::to_string(signal);
  switch (signal) {
    case SIGXCPU: return "went over its CPU-time limit (" + sig + ")";
    case SIGSYS: return "made a call its seccomp filter forbids (" + sig + ")";
    case SIGKILL: return "was killed (" + sig + ")";
    default: return "died by " + sig + " (" + strsignal(signal) + ")";
  }
}

}  // namespace

// For a program at /usr/bin/x, the first candidate normalizes to
// /usr/libexec/magreader/magreader-music. Each candidate must be a regular file this process may
// execute.
std::filesystem::path findWorker() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  const std::filesystem::path bin = self.parent_path();
  for (const std::filesystem::path& candidate : {bin / MAG_WORKER_FROM_BINDIR, bin / kWorkerName}) {
    const std::filesystem::path path = candidate.lexically_normal();
    if (std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// --- WorkerProcess --------------------------------------------------------------------------

WorkerProcess::~WorkerProcess() { kill(); }

// `kill` runs first so a reused object starts over. The single deadline is shared by `handOver`
// and `awaitReply`, so `timeout` bounds the whole load.
bool WorkerProcess::start(const std::filesystem::path& worker, std::span<const std::uint8_t> module,
                          Request request, std::chrono::milliseconds timeout) {
  kill();
  problem_.clear();
  reply_ = Reply{};
  readPos_ = 0;
  const Clock::time_point deadline = Clock::now() + timeout;
  if (worker.empty()) {
    problem_ = std::string("the music worker ") + kWorkerName + " is not installed";
    return false;
  }
  int sockets[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    problem_ = errnoText("the music worker cannot be prepared");
    return false;
  }
  control_ = sockets[0];
  // A reply that starts and never ends must not hold the reader: no read waits past this.
  const timeval readLimit{5, 0};
  // Bounds the blocking `MSG_WAITALL` receives below, which would otherwise wait forever on half a
  // message.
  setsockopt(control_, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
  // Above the worker's own number, so that handing it over never overwrites another.
  int childControl = fcntl(sockets[1], F_DUPFD_CLOEXEC, kControlFd + 1);
  ::close(sockets[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output are the reader's, not the worker's business; standard error
  // stays, for what the C library says as it dies.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The worker's copy lands on `kControlFd` without close-on-exec; `closefrom` then closes the
  // original above it, leaving only 0 to 3 open.
  posix_spawn_file_actions_adddup2(&actions, childControl, kControlFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kControlFd + 1);
  const std::string path = worker.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // A failed dup (-1) is reported as EMFILE without spawning anything.
  const int error = childControl < 0
                        ? EMFILE
                        : posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy goes in every case; only the child keeps that end.
  closeFd(childControl);
  if (error != 0) {
    pid_ = -1;
    problem_ = "the music worker " + path + " cannot be started: " + std::strerror(error);
    release();
    return false;
  }
  // If this fails, `pidfd_` stays negative and each poll watches the socket alone.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));

  // Taken from the span, so the announced size always matches the bytes sent.
  request.moduleBytes = module.size();
  if (!handOver(request, module, deadline)) return false;
  // Whatever `handOver` left of the deadline; a negative rest is clamped to 0, so the poll returns
  // at once.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (!awaitReply(std::max(left, std::chrono::milliseconds(0)), "loading")) return false;
  if (reply_.status != Status::Loaded) {
    problem_ = std::string(reply_.why, strnlen(reply_.why, sizeof reply_.why));
    if (problem_.empty()) problem_ = "the music worker refused it";
    kill();
    return false;
  }
  return true;
}

bool WorkerProcess::handOver(const Request& request, std::span<const std::uint8_t> module,
                             Clock::time_point deadline) {
  // Waits until the socket can go on, or the worker ended, or the time is up.
  const auto ready = [&](short events) {
    // True only when the socket itself is ready. A readable pidfd (the worker ended) or a poll
    // error gives false.
    pollfd fds[2] = {{control_, events, 0}, {pidfd_, POLLIN, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // No time left (0 ms or less) gives false without polling.
    return left > 0 && poll(fds, pidfd_ >= 0 ? 2 : 1, static_cast<int>(left)) > 0 &&
           (fds[0].revents & events) != 0;
  };
  const auto send = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      if (!ready(POLLOUT)) return false;
      // Non-blocking, so `ready` alone decides how long to wait; partial sends loop on the rest.
      const ssize_t put = ::send(control_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (put <= 0) return false;
      bytes += put;
      size -= static_cast<std::size_t>(put);
    }
    return true;
  };
  if (!send(&request, sizeof request) || !send(module.data(), module.size())) {
    kill("did not take the module");
    return false;
  }
  // The ring comes back before the worker parses a byte.
  RingMessage ring;
  int ringFd = -1;
  // Close-on-exec keeps the ring descriptor out of any worker spawned later.
  if (ready(POLLIN) &&
      recvmsg(control_, &ring.message, MSG_CMSG_CLOEXEC | MSG_WAITALL) == sizeof ring.marker &&
      ring.marker == kRingMarker) {
    const cmsghdr* header = CMSG_FIRSTHDR(&ring.message);
    // Only one SCM_RIGHTS header carrying exactly one descriptor is accepted.
    if (header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&ringFd, CMSG_DATA(header), sizeof ringFd);
  }
  struct stat ringStat {};
  // The size check ensures the mapping covers the whole Ring, so every index into `samples` stays
  // inside it.
  if (ringFd >= 0 && fstat(ringFd, &ringStat) == 0 && S_ISREG(ringStat.st_mode) &&
      ringStat.st_size == sizeof(Ring)) {
    void* map = mmap(nullptr, sizeof(Ring), PROT_READ | PROT_WRITE, MAP_SHARED, ringFd, 0);
    if (map != MAP_FAILED) ring_ = static_cast<Ring*>(map);
  }
  closeFd(ringFd);
  if (ring_ != nullptr) return true;
  kill("gave no ring for the music");
  return false;
}

// Meaningful after a successful Check-mode `start`; the second Reply carries `musicMillis`.
bool WorkerProcess::finish(std::chrono::milliseconds timeout) {
  if (!awaitReply(timeout, "playing")) return false;
  if (reply_.status != Status::Loaded) {
    problem_ = std::string(reply_.why, strnlen(reply_.why, sizeof reply_.why));
    return false;
  }
  return true;
}

bool WorkerProcess::awaitReply(std::chrono::milliseconds timeout, const char* what) {
  // A reply, the worker's end, or the time-out, whichever comes first.
  pollfd fds[2] = {{control_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
  // With no worker, `ready` is -1 and the code falls through to the end-of-worker path.
  const int ready =
      pid_ < 0 ? -1 : poll(fds, pidfd_ >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    Reply got;
    if (::recv(control_, &got, sizeof got, MSG_WAITALL) == sizeof got && got.magic == kMagic) {
      // Forces a terminator whatever the worker sent.
      got.why[sizeof got.why - 1] = '\0';
      reply_ = got;
      return true;
    }
  }
  // Zero from poll means the time ran out; 60000 ms reads "within 60 s".
  if (ready == 0) {
    kill(std::string("did not finish ") + what + " within " +
         std::to_string(timeout.count() / 1000) + " s (time-out)");
    return false;
  }
  // The socket closed or said nonsense: the worker has ended, or is ending now; its end says
  // more than the silence, so it is waited for (briefly: a worker that closed its end and
  // lives on is ended).
  if (pidfd_ >= 0) {
    pollfd end{pidfd_, POLLIN, 0};
    // Gives the worker up to 2 s to end by itself, so the `reap` inside `kill` records its own
    // signal or exit code.
    poll(&end, 1, 2000);
  }
  kill("ended its side without a reply");
  return false;
}

std::size_t WorkerProcess::take(std::int16_t* out, std::size_t count,
                                std::chrono::nanoseconds patience) {
  if (ring_ == nullptr || pid_ < 0) return 0;
  // Counted from the first wait: a buffer the ring holds whole needs no clock.
  std::optional<Clock::time_point> deadline;
  std::size_t done = 0;
  while (done < count) {
    const std::uint32_t seen = ring_->writtenSeq.load(std::memory_order_seq_cst);
    const std::uint64_t written = ring_->written.load(std::memory_order_acquire);
    // The worker's word on how much it wrote is believed only within the ring.
    if (written < readPos_ || written - readPos_ > kRingSamples) {
      kill("wrote past its ring");
      break;
    }
    const std::size_t available = static_cast<std::size_t>(written - readPos_);
    if (available > 0) {
      const std::size_t n = std::min(available, count - done);
      // The modulo lets one copy wrap around the ring's end.
      for (std::size_t i = 0; i < n; ++i)
        out[done + i] = ring_->samples[(readPos_ + i) % kRingSamples];
      readPos_ += n;
      done += n;
      // Publishing `read` frees room the worker sees on its next check; bumping `readSeq` changes
      // the word it may sleep on.
      ring_->read.store(readPos_, std::memory_order_seq_cst);
      ring_->readSeq.fetch_add(1, std::memory_order_seq_cst);
      // The worker sleeps only when it is nearly full. At 44100 Hz stereo, `ahead` is 13312
      // samples and `wakeBelow` is 6656, so the worker is woken only once that little is left.
      if (ring_->workerSleeps.load(std::memory_order_seq_cst) != 0 &&
          written - readPos_ <= ring_->wakeBelow.load(std::memory_order_relaxed))
        futexWake(ring_->readSeq);
      continue;
    }
    const Clock::time_point now = Clock::now();
    // The clock starts at the first empty ring, not at the call.
    if (!deadline) deadline = now + patience;
    if (now >= *deadline || !alive()) break;
    // Asleep only after saying so, and only if nothing came meanwhile.
    ring_->readerSleeps.store(1, std::memory_order_seq_cst);
    if (ring_->writtenSeq.load(std::memory_order_seq_cst) == seen) {
      // Capped at 10 ms so `alive` and the deadline are checked again soon.
      futexWait(ring_->writtenSeq, seen,
                std::min<std::chrono::nanoseconds>(*deadline - now, std::chrono::milliseconds(10)));
    }
    ring_->readerSleeps.store(0, std::memory_order_relaxed);
  }
  return done;
}

bool WorkerProcess::alive() {
  if (pid_ < 0) return false;
  reap(false);
  return pid_ >= 0;
}

// With WNOHANG, 0 means still running. Any other result marks the worker gone and releases its
// resources.
void WorkerProcess::reap(bool wait) {
  if (pid_ < 0) return;
  int status = 0;
  const pid_t got = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (got == 0) return;
  // The first cause recorded wins; later ones never overwrite it.
  if (got == pid_ && problem_.empty()) {
    if (WIFSIGNALED(status)) {
      problem_ = "the music worker " + describeSignal(WTERMSIG(status));
    } else if (WIFEXITED(status)) {
      problem_ = "the music worker ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
  }
  pid_ = -1;
  release();
}

// A worker that already ended keeps its own cause. Otherwise `why`, or a generic text, is recorded
// before the SIGKILL and the blocking reap.
void WorkerProcess::kill(const std::string& why) {
  if (pid_ >= 0) {
    reap(false);  // an end of its own comes first in problem()
    if (pid_ >= 0) {
      if (!why.empty() && problem_.empty()) problem_ = "the music worker " + why;
      ::kill(pid_, SIGKILL);
      if (problem_.empty()) problem_ = "the music worker was stopped";
      reap(true);
    }
  }
  release();
}

void WorkerProcess::release() {
  closeFd(control_);
  closeFd(pidfd_);
  if (ring_ != nullptr) munmap(ring_, sizeof(Ring));
  ring_ = nullptr;
}

// --- check's judgement ----------------------------------------------------------------------

ModuleVerdict judgeModule(std::span<const std::uint8_t> bytes, const std::filesystem::path& worker,
                          std::uint64_t addressSpaceBytes) {
  // Empty or oversized input is refused before any process is started.
  if (bytes.empty()) return {false, "the file is empty"};
  if (bytes.size() > kModuleMaxBytes) {
    return {false, std::to_string(bytes.size()) + " bytes, more than the " +
                       std::to_string(kModuleMaxBytes) + " a module may have"};
  }
  Request request;
  request.mode = Mode::Check;
  // The reader's highest rate, in stereo: the mixer's most demanding form.
  request.rate = 36157;
  request.channels = 2;
  request.addressSpaceBytes = addressSpaceBytes;
  request.cpuSeconds = kCheckCpuSeconds;
  request.maxMusicSeconds = kCheckMusicSeconds;
  WorkerProcess process;
  // Wall time is twice the CPU limit, applied once to the load and once to the render.
  const auto wall = std::chrono::seconds(2 * kCheckCpuSeconds);
  if (!process.start(worker, bytes, request, wall)) return {false, process.problem()};
  if (!process.finish(wall)) {
    return {false, process.problem() + " while playing it"};
  }
  return {true, ""};
}

}  // namespace mag::decoder
