// Pixel access through the ports and the video window, as the reader's PutPixel and
// GetPixel do it, and how fast the headless machine runs frames.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "platform/retrace.h"

namespace {

using namespace mag;

void planarMode(Pc& pc) {
  Registers r;
  r.ax = 0x0013;
  pc.intr(0x10, r);
  pc.out(kSequencerIndex, kSeqMemoryMode);
  pc.out(kSequencerData, static_cast<std::uint8_t>((pc.in(kSequencerData)&0xF7) | 0x04));
}

void putPixel(Pc& pc, std::uint16_t segment, int x, int y, std::uint8_t colour) {
  const auto offset = static_cast<std::uint16_t>(80 * y + (x >> 2));
  pc.outw(kSequencerIndex, static_cast<std::uint16_t>(kSeqMapMask | (1 << (x & 3)) << 8));
  pc.pokeVideo(segment, offset, colour);
}

std::uint8_t getPixel(Pc& pc, std::uint16_t segment, int x, int y) {
  const auto offset = static_cast<std::uint16_t>(80 * y + (x >> 2));
  pc.outw(kGraphicsIndex, static_cast<std::uint16_t>(kGcReadMapSelect | (x & 3) << 8));
  return pc.peekVideo(segment, offset);
}

void BM_PutPixelFullPage(benchmark::State& state) {
  HeadlessHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  planarMode(pc);
  for (auto _ : state) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) putPixel(pc, 0xA400, x, y, static_cast<std::uint8_t>(x ^ y));
    }
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_PutPixelFullPage)->Unit(benchmark::kMillisecond);

void BM_CopyPagePixelByPixel(benchmark::State& state) {
  HeadlessHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  planarMode(pc);
  for (auto _ : state) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) putPixel(pc, 0xAC00, x, y, getPixel(pc, 0xA800, x, y));
    }
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_CopyPagePixelByPixel)->Unit(benchmark::kMillisecond);

// One frame of a menu-like loop: wait for the retrace, take the 10x11 pointer off the hidden
// page and draw it again, flip. A moving pointer changes every frame; one at rest draws the
// same picture again on both pages, which the latch finds unchanged where it was written.
void headlessPointerFrames(benchmark::State& state, bool moving) {
  HeadlessHost host;
  host.setCaptureFrames(false);
  host.setTimeLimit(std::numeric_limits<Nanos>::max());
  Pc pc(host, std::filesystem::temp_directory_path());
  planarMode(pc);
  int page = 2;
  int x = 0;
  for (auto _ : state) {
    pc.outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartHigh | (0x40 * (5 - page)) << 8));
    while (inRetrace(pc)) {
    }
    while (!inRetrace(pc)) {
    }
    const auto segment = static_cast<std::uint16_t>(0xA000 + page * 0x400);
    if (!moving) {
      for (int dy = 0; dy < 11; ++dy) {
        for (int dx = 0; dx < 10; ++dx) putPixel(pc, segment, x + dx, 50 + dy, 0);
      }
    }
    for (int dy = 0; dy < 11; ++dy) {
      for (int dx = 0; dx < 10; ++dx) putPixel(pc, segment, (x + dx) % 310, 50 + dy, 15);
    }
    if (moving) x = (x + 1) % 310;
    page = 5 - page;
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HeadlessFramesWithChangingScreen(benchmark::State& state) {
  headlessPointerFrames(state, true);
}
BENCHMARK(BM_HeadlessFramesWithChangingScreen);

void BM_HeadlessFramesOfAPointerAtRest(benchmark::State& state) {
  headlessPointerFrames(state, false);
}
BENCHMARK(BM_HeadlessFramesOfAPointerAtRest);

}  // namespace

BENCHMARK_MAIN();
