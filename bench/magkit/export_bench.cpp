// magkit export of our sample issue on one core: every screen the reader shows, drawn by the
// reader on the headless machine and written twice as PNG with the pages around them. Reported
// as screens per second and the time of the whole export; its parts beside it.
#include <benchmark/benchmark.h>

#include "build_issue.h"
#include "export_issue.h"
#include "reader_tour.h"
#include "screen_png.h"
#include "temp_dir.h"

namespace {

using mag::testing::TempDir;

// The sample, built once.
const TempDir& sampleIssue() {
  static const TempDir* dir = [] {
    auto* d = new TempDir;
    magkit::writeIssue(magkit::makeIssue(SAMPLE_SOURCE_DIR, nullptr), d->path() / "issue");
    return d;
  }();
  return *dir;
}

void BM_ExportSample(benchmark::State& state) {
  const auto issue = sampleIssue().path() / "issue";
  const TempDir out;
  magkit::ExportOptions options;
  options.jobs = 1;
  int screens = 0;
  for (auto _ : state) {
    screens = magkit::exportIssues({issue}, out.path() / "export", options).screens;
  }
  state.counters["screens"] = screens;
  state.counters["screens/s"] =
      benchmark::Counter(static_cast<double>(screens) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportSample)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_TourOfTheSample(benchmark::State& state) {
  const auto issue = sampleIssue().path() / "issue";
  std::size_t screens = 0;
  for (auto _ : state) screens = magkit::runReaderTour(issue, true).size();
  state.counters["screens"] = static_cast<double>(screens);
}
BENCHMARK(BM_TourOfTheSample)->Unit(benchmark::kMillisecond);

void BM_EncodeScreens(benchmark::State& state) {
  const auto screens = magkit::runReaderTour(sampleIssue().path() / "issue", true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    magkit::LargeScreenEncoder large;
    for (const auto& s : screens) {
      bytes = magkit::encodeScreenPng(s).size();
      bytes += large.encode(s).size();
    }
  }
  state.counters["screens/s"] = benchmark::Counter(
      static_cast<double>(screens.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_EncodeScreens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
