// magkit export of our sample issue (44 screens) and of a long one (15 articles of 681 lines,
// 662 screens) on one thread and on two: every screen the reader shows, drawn by the reader on
// the headless machine and written twice as PNG with the pages around them. Reported as screens
// per second and the time of the whole export; its parts beside it: the tour, and the encoding
// of the small and the large screens.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "build_issue.h"
#include "export_issue.h"
#include "format/article.h"
#include "format/file_io.h"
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

// The sample with every article repeated to 681 lines, the most the reader pages through.
const TempDir& longIssue() {
  static const TempDir* dir = [] {
    auto* d = new TempDir;
    const auto from = sampleIssue().path() / "issue";
    std::filesystem::copy(from, d->path() / "issue");
    for (const auto& entry : std::filesystem::directory_iterator(d->path() / "issue")) {
      const std::string name = entry.path().filename().string();
      if (name.size() != 8 || name.rfind("spr", 0) != 0 || name == "sprkg.pac") continue;
      const auto bytes = mag::readFileBytes(entry.path());
      std::vector<std::uint8_t> longer;
      while (longer.size() < mag::kArticleMaxLines * mag::kArticleLineLength)
        longer.insert(longer.end(), bytes.begin(), bytes.end());
      longer.resize(mag::kArticleMaxLines * mag::kArticleLineLength);
      mag::writeFileBytes(entry.path(), longer);
    }
    return d;
  }();
  return *dir;
}

void exportOf(benchmark::State& state, const std::filesystem::path& issue) {
  const TempDir out;
  magkit::ExportOptions options;
  options.jobs = static_cast<unsigned>(state.range(0));
  int screens = 0;
  for (auto _ : state) {
    screens = magkit::exportIssues({issue}, out.path() / "export", options).screens;
  }
  state.counters["screens"] = screens;
  state.counters["screens/s"] =
      benchmark::Counter(static_cast<double>(screens) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_ExportSample(benchmark::State& state) { exportOf(state, sampleIssue().path() / "issue"); }
BENCHMARK(BM_ExportSample)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ExportLongIssue(benchmark::State& state) { exportOf(state, longIssue().path() / "issue"); }
BENCHMARK(BM_ExportLongIssue)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

void BM_TourOfTheSample(benchmark::State& state) {
  const auto issue = sampleIssue().path() / "issue";
  std::size_t screens = 0;
  for (auto _ : state) screens = magkit::runReaderTour(issue, true).size();
  state.counters["screens"] = static_cast<double>(screens);
}
BENCHMARK(BM_TourOfTheSample)->Unit(benchmark::kMillisecond);

// The sample's screens encoded one way, again and again.
template <typename Encode>
void encodeScreens(benchmark::State& state, Encode encode) {
  const auto screens = magkit::runReaderTour(sampleIssue().path() / "issue", true);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += encode(screens);
  state.counters["screens/s"] = benchmark::Counter(
      static_cast<double>(screens.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["bytes/screen"] =
      static_cast<double>(bytes) / static_cast<double>(screens.size() * state.iterations());
}

void BM_EncodeSmallScreens(benchmark::State& state) {
  encodeScreens(state, [](const std::vector<magkit::TourScreen>& screens) {
    std::size_t bytes = 0;
    for (const auto& s : screens) bytes += magkit::encodeScreenPng(s).size();
    return bytes;
  });
}
BENCHMARK(BM_EncodeSmallScreens)->Unit(benchmark::kMillisecond);

void BM_EncodeLargeScreens(benchmark::State& state) {
  encodeScreens(state, [](const std::vector<magkit::TourScreen>& screens) {
    magkit::LargeScreenEncoder large;
    std::size_t bytes = 0;
    for (const auto& s : screens) bytes += large.encode(s).size();
    return bytes;
  });
}
BENCHMARK(BM_EncodeLargeScreens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
