// The side of the wall that starts the music worker and reads what it makes: used by the
// reader's player and by magkit. Nothing here parses a module; everything the worker says is
// checked before it is believed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "decoder/protocol.h"
#include "format/playable_module.h"

namespace mag::decoder {

inline constexpr const char* kWorkerName = "magreader-music";

// The worker beside the running program (the build tree, and the test folders, which link to
// it) or in libexec/magreader/ beside bin/ (installed). Empty when there is none.
std::filesystem::path findWorker();

class WorkerProcess {
 public:
  WorkerProcess() = default;
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // Starts `worker`, hands it `module` and waits, at most `timeout` in all, for its verdict on
  // the load. True when the module loaded; else problem() says why.
  bool start(const std::filesystem::path& worker, std::span<const std::uint8_t> module,
             Request request, std::chrono::milliseconds timeout);
  // Check mode: waits, at most `timeout`, for the verdict on the render through.
  bool finish(std::chrono::milliseconds timeout);
  const Reply& reply() const { return reply_; }

  // Play mode: copies up to `count` samples out of the ring, waiting at most `patience` for
  // them; returns how many. Fewer means the worker is behind, stopped or gone.
  std::size_t take(std::int16_t* out, std::size_t count, std::chrono::nanoseconds patience);

  // False once the worker has ended (it is then reaped) or was never started.
  bool alive();
  // Ends the worker and reaps it. Its own end, if it came first, is kept for problem().
  void kill(const std::string& why = {});
  pid_t pid() const { return pid_; }
  // Why the worker failed or ended, for people ("died by SIGSEGV (Segmentation fault)").
  const std::string& problem() const { return problem_; }

 private:
#ifdef __EMSCRIPTEN__
  // In a browser the music decodes in the page (in_page_decoder.cpp): the page's sandbox is
  // the wall around libxmp, and there is no process to start.
  void* context_ = nullptr;  // libxmp's, kept out of this header
  int channels_ = 2;
  Reply reply_;
  std::string problem_;
  pid_t pid_ = -1;
#else
  bool awaitReply(std::chrono::milliseconds timeout, const char* what);
  bool handOver(const Request& request, std::span<const std::uint8_t> module,
                std::chrono::steady_clock::time_point deadline);
  void reap(bool wait);
  void release();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int control_ = -1;
  Ring* ring_ = nullptr;
  std::uint64_t readPos_ = 0;  // ours; the shared copy only tells the worker
  Reply reply_;
  std::string problem_;
#endif
};

// check's judgement on a module: the worker loads it and renders it once through, at full
// speed, under the same limits the reader's worker has. Playable only when all of it worked.
// (Tests lower the address space to see a module refused for want of memory.)
ModuleVerdict judgeModule(std::span<const std::uint8_t> bytes,
                          const std::filesystem::path& worker = findWorker(),
                          std::uint64_t addressSpaceBytes = kAddressSpaceBytes);

}  // namespace mag::decoder
