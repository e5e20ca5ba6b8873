// How much the music costs: CPU time to render a minute of a module at the highest replay
// rate in Sound Blaster Pro stereo, and the audio callback's worst time for one buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "host/headless/headless_host.h"
#include "module_fixture.h"
#include "music/module_player.h"
#include "music/player.h"
#include "platform/pc.h"

namespace {

using namespace mag;

constexpr int kBufferFrames = 1024;
constexpr std::uint16_t kFastestDivisor = 33;  // 36157 Hz

// A magazine directory holding the overlay and one module, a PC on it and a playing player.
struct PlayingMachine {
  static std::filesystem::path makeDir() {
    std::random_device rd;
    auto path = std::filesystem::temp_directory_path() / ("magbench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
    return path;
  }

  explicit PlayingMachine(const Module& module) {
    std::ofstream(dir / "GoldPlay.ovl", std::ios::binary) << "overlay";
    const auto bytes = encodeModule(module);
    std::ofstream(dir / "magissu1.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    LoadPlayer(pc, st, "GoldPlay.ovl");
    ConfigurePlayer(pc, st, sound_device::kSoundBlasterPro, kFastestDivisor, 1, 7, 0x220);
    InitPlayer(pc, st);
    LoadModule(pc, st, "magissu1.mod");
    StartMusic(pc, st);
  }
  ~PlayingMachine() {
    st.Player.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int rate() { return host.headlessAudio().spec().rate; }

  std::filesystem::path dir = makeDir();
  HeadlessHost host;
  Pc pc{host, dir};
  State st;
};

Module moduleFor(std::int64_t which) {
  return which == 0 ? testing::squareModule() : testing::busyModule();
}

// One iteration is a minute of sound pulled the way the host pulls it, buffer by buffer.
void BM_RenderOneMinute(benchmark::State& state) {
  PlayingMachine m(moduleFor(state.range(0)));
  if (m.st.PlayerError != 0 || !m.st.Player->outputStarted()) {
    state.SkipWithError("the module did not start");
    return;
  }
  std::vector<std::int16_t> buffer(kBufferFrames * 2);
  const std::int64_t frames = std::int64_t{m.rate()} * 60;
  for (auto _ : state) {
    for (std::int64_t done = 0; done < frames; done += kBufferFrames) {
      m.st.Player->render(buffer.data(), kBufferFrames);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.counters["rate_hz"] = m.rate();
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_RenderOneMinute)->Arg(0)->Arg(1)->ArgNames({"busy"})->Unit(benchmark::kMillisecond);

// The callback's cost per buffer: mean and worst over a minute of buffers, and the share of
// the buffer's own playing time the worst one took.
void BM_CallbackPerBuffer(benchmark::State& state) {
  PlayingMachine m(moduleFor(state.range(0)));
  std::vector<std::int16_t> buffer(kBufferFrames * 2);
  double worst = 0;
  double total = 0;
  std::int64_t buffers = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    m.st.Player->render(buffer.data(), kBufferFrames);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - begin;
    benchmark::DoNotOptimize(buffer.data());
    worst = std::max(worst, took.count());
    total += took.count();
    ++buffers;
  }
  const double bufferUs = double(seconds(kBufferFrames) / m.rate()) / double(microseconds(1));
  state.counters["worst_us"] = worst;
  state.counters["mean_us"] = buffers > 0 ? total / double(buffers) : 0.0;
  state.counters["worst_share_of_buffer"] = worst / bufferUs;
}
BENCHMARK(BM_CallbackPerBuffer)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"busy"})
    ->Iterations(60 * 36157 / kBufferFrames)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
