// The music decoder of the browser build. A page cannot start a process: there the browser's
// sandbox around the page is the wall around libxmp, and the module decodes in the page,
// behind the same interface the reader's player uses with the worker process.
#include <xmp.h>

#include <algorithm>

#include "decoder/worker_process.h"
#include "decoder/xmp_module.h"

namespace mag::decoder {

namespace {
xmp_context contextOf(void* context) { return static_cast<xmp_context>(context); }
}  // namespace

// Nothing to find: the decoder is linked in. Any name but an empty one will do.
std::filesystem::path findWorker() { return kWorkerName; }

WorkerProcess::~WorkerProcess() { kill(); }

bool WorkerProcess::start(const std::filesystem::path&, std::span<const std::uint8_t> module,
                          Request request, std::chrono::milliseconds) {
  kill();
  problem_.clear();
  reply_ = Reply{};
  if (request.mode != Mode::Play || (request.channels != 1 && request.channels != 2)) {
    problem_ = "the page's decoder only plays";
    return false;
  }
  xmp_context context = xmp_create_context();
  if (context == nullptr) {
    problem_ = "out of memory";
    return false;
  }
  context_ = context;
  const ModuleVerdict verdict = loadModuleFromMemory(context, module);
  if (!verdict.playable) {
    problem_ = verdict.why;
    kill();
    return false;
  }
  if (xmp_start_player(context, request.rate, request.channels == 1 ? XMP_FORMAT_MONO : 0) != 0) {
    problem_ = "libxmp would not start playing it";
    kill();
    return false;
  }
  channels_ = request.channels;
  reply_.status = Status::Loaded;
  return true;
}

bool WorkerProcess::finish(std::chrono::milliseconds) { return false; }

std::size_t WorkerProcess::take(std::int16_t* out, std::size_t count, std::chrono::nanoseconds) {
  if (context_ == nullptr) return 0;
  // Whole frames only, as the ring hands them over.
  count -= count % static_cast<std::size_t>(channels_);
  if (count == 0) return 0;
  if (xmp_play_buffer(contextOf(context_), out, static_cast<int>(count * sizeof *out), 0) != 0)
    std::fill(out, out + count, std::int16_t{0});
  return count;
}

bool WorkerProcess::alive() { return context_ != nullptr; }

void WorkerProcess::kill(const std::string& why) {
  if (context_ == nullptr) return;
  if (!why.empty() && problem_.empty()) problem_ = "the music decoder " + why;
  xmp_context context = contextOf(context_);
  context_ = nullptr;
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
}

ModuleVerdict judgeModule(std::span<const std::uint8_t>, const std::filesystem::path&,
                          std::uint64_t) {
  return {false, "modules are judged by magkit check, not in a browser"};
}

}  // namespace mag::decoder
