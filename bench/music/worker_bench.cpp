// What the wall around the module costs, on the sample issue's module at the highest replay
// rate in stereo:
//   - from the worker's start to its first rendered buffer in the reader's hands;
//   - CPU for real-time playback through the worker (the reader's pulls plus the worker)
//     against the same pulls rendering with libxmp in-process, as a share of one core;
//   - the worker's peak resident memory while it plays, and check's worker on the same module.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xmp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "decoder/worker_process.h"
#include "host/nanos.h"

namespace {

using namespace mag;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 1193182 / 33;
constexpr int kBufferFrames = 1024;

const std::vector<std::uint8_t>& sampleModule() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(std::filesystem::path(SAMPLE_ISSUE_DIR) / "magissu1.mod", std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
  }();
  return bytes;
}

decoder::Request playRequest() {
  decoder::Request request;
  request.rate = kRate;
  request.channels = 2;
  request.addressSpaceBytes = decoder::kAddressSpaceBytes;
  request.cpuSeconds = decoder::kPlayCpuSeconds;
  return request;
}

// On-CPU time of a process in nanoseconds, from the scheduler's own count.
double cpuNanosOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns;
}

double selfCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(seconds(t.tv_sec) + t.tv_nsec);
}

// A line of /proc/PID/status in kB ("VmHWM").
double statusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
  }
  return 0;
}

void BM_WorkerStartToFirstBuffer(benchmark::State& state) {
  const std::vector<std::uint8_t>& module = sampleModule();
  const std::filesystem::path worker = decoder::findWorker();
  std::vector<std::int16_t> buffer(kBufferFrames * 2);
  double worst = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    decoder::WorkerProcess process;
    if (!process.start(worker, module, playRequest(), std::chrono::seconds(10))) {
      state.SkipWithError(process.problem().c_str());
      return;
    }
    std::size_t got = 0;
    while (got < buffer.size() && process.alive())
      got += process.take(&buffer[got], buffer.size() - got, std::chrono::seconds(1));
    const std::chrono::duration<double, std::milli> took = Clock::now() - begin;
    worst = std::max(worst, took.count());
    state.PauseTiming();
    process.kill();
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_WorkerStartToFirstBuffer)->Iterations(50)->Unit(benchmark::kMillisecond);

// Real-time playback, pulled buffer by buffer at the pace of the sound card, for `runSeconds`.
void BM_PacedPlaybackCpu(benchmark::State& state) {
  const int runSeconds = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t>& module = sampleModule();
  const std::int64_t buffers = std::int64_t{kRate} * runSeconds / kBufferFrames;
  const auto period = std::chrono::nanoseconds(seconds(kBufferFrames) / kRate);
  std::vector<std::int16_t> buffer(kBufferFrames * 2);
  for (auto _ : state) {
    // In-process, as before the wall: the pulls at the card's pace and libxmp's mixing.
    xmp_context context = xmp_create_context();
    xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size()));
    xmp_start_player(context, kRate, 0);
    const double inBefore = selfCpuNanos();
    auto next = Clock::now();
    for (std::int64_t i = 0; i < buffers; ++i) {
      next += period;
      std::this_thread::sleep_until(next);
      xmp_play_buffer(context, buffer.data(), static_cast<int>(buffer.size() * 2), 0);
    }
    const double inProcess = selfCpuNanos() - inBefore;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);

    decoder::WorkerProcess process;
    if (!process.start(decoder::findWorker(), module, playRequest(), std::chrono::seconds(10))) {
      state.SkipWithError(process.problem().c_str());
      return;
    }
    const double workerBefore = cpuNanosOf(process.pid());
    const double selfBefore = selfCpuNanos();
    next = Clock::now();
    for (std::int64_t i = 0; i < buffers; ++i) {
      next += period;
      std::this_thread::sleep_until(next);
      process.take(buffer.data(), buffer.size(), std::chrono::milliseconds(20));
    }
    const double reader = selfCpuNanos() - selfBefore;
    const double workerCpu = cpuNanosOf(process.pid()) - workerBefore;
    state.counters["worker_peak_rss_mb"] = statusKb(process.pid(), "VmHWM") / 1024;
    process.kill();
    const double wall = double(seconds(runSeconds));
    state.counters["in_process_core_pct"] = 100 * inProcess / wall;
    state.counters["reader_side_core_pct"] = 100 * reader / wall;
    state.counters["worker_core_pct"] = 100 * workerCpu / wall;
    state.counters["extra_core_pct"] = 100 * (reader + workerCpu - inProcess) / wall;
  }
}
BENCHMARK(BM_PacedPlaybackCpu)
    ->Arg(10)
    ->ArgNames({"seconds"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// check's whole judgement of the sample's module: load and render through in the worker.
void BM_CheckJudgement(benchmark::State& state) {
  for (auto _ : state) {
    const ModuleVerdict verdict = decoder::judgeModule(sampleModule());
    if (!verdict.playable) state.SkipWithError(verdict.why.c_str());
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["largest_worker_peak_rss_mb"] = double(children.ru_maxrss) / 1024;
}
BENCHMARK(BM_CheckJudgement)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
