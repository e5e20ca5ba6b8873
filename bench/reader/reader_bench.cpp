// The reader's own work on the headless machine, where waits cost no real time: what is left is
// the program's own CPU time. From the end of the start-up pause to the menu on screen (and
// where that time goes), one pass of the menu loop, one article screen, one description.
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

#include "app/menu.h"
#include "app/program.h"
#include "display/picture.h"
#include "display/planar.h"
#include "format/issue_files.h"
#include "host/headless/headless_host.h"
#include "input/loops.h"
#include "input/pointer.h"
#include "music/player.h"
#include "reader_issue.h"
#include "temp_dir.h"
#include "text/article.h"
#include "text/description.h"
#include "text/glyphs.h"

namespace {

using namespace mag;
using mag::testing::ReaderIssue;
using mag::testing::TempDir;

// One issue directory for every benchmark.
const TempDir& issueDir() {
  static const TempDir* dir = [] {
    auto* d = new TempDir;
    ReaderIssue().write(*d);
    return d;
  }();
  return *dir;
}

// A machine at the end of the start-up pause: player loaded, picture buffer taken.
struct Machine {
  HeadlessHost host;
  Pc pc{host, issueDir().path()};
  State st;
  Machine() {
    st.TitleMs = 0;
    LoadPlayer(pc, st, kOverlayFile);
    ConfigurePlayer(pc, st, 4, 43, 0, 0, 0);
    InitPlayer(pc, st);
    LoadModule(pc, st, kModuleFile);
    st.PictureBuffer = pc.getMem(kPictureFileSize);
    host.mouseMove(0, 300, 60);
    // Benchmarks run for as many frames of virtual time as they like.
    host.setTimeLimit(std::numeric_limits<Nanos>::max() / 2);
  }
  void startUp() {
    for (int step = kFirstGraphicsStep; step <= kLastStartupStep; ++step)
      RunStartupStep(pc, st, step);
  }
};

void BM_StartUpToMenu(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Machine>();
    state.ResumeTiming();
    m->startUp();
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToMenu)->Unit(benchmark::kMillisecond);

// The parts of the start-up, one at a time.
void BM_InitPlanarMode(benchmark::State& state) {
  Machine m;
  for (auto _ : state) InitPlanarMode(m.pc, m.st);
}
BENCHMARK(BM_InitPlanarMode)->Unit(benchmark::kMillisecond);

void BM_LoadPicture(benchmark::State& state) {
  Machine m;
  InitPlanarMode(m.pc, m.st);
  for (auto _ : state) LoadPicture(m.pc, m.st, "mag2", 199);
}
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMillisecond);

void BM_CaptureFontAndPointer(benchmark::State& state) {
  Machine m;
  InitPlanarMode(m.pc, m.st);
  LoadPicture(m.pc, m.st, "magalpha", 50);
  for (auto _ : state) {
    CaptureFont(m.pc, m.st);
    CapturePointer(m.pc, m.st);
  }
}
BENCHMARK(BM_CaptureFontAndPointer)->Unit(benchmark::kMicrosecond);

void BM_CopyPage(benchmark::State& state) {
  Machine m;
  InitPlanarMode(m.pc, m.st);
  m.st.SourcePage = 2;
  m.st.TargetPage = 3;
  for (auto _ : state) CopyPage(m.pc, m.st);
}
BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond);

// One pass of the menu loop with a button held, so each call makes exactly one pass; the
// retrace waits cost no real time here.
void BM_MenuInputLoopPass(benchmark::State& state) {
  Machine m;
  m.startUp();
  m.host.mouseButtons(m.pc.now(), 4);  // the middle button: held, and no cell reacts to it
  for (auto _ : state) MenuInputLoop(m.pc, m.st);
}
BENCHMARK(BM_MenuInputLoopPass)->Unit(benchmark::kMicrosecond);

void BM_RenderArticlePage(benchmark::State& state) {
  Machine m;
  m.startUp();
  m.pc.open(m.st.ArticleFile, articleFileName('A'), 1);
  for (auto _ : state) RenderArticlePage(m.pc, m.st);
}
BENCHMARK(BM_RenderArticlePage)->Unit(benchmark::kMicrosecond);

void BM_ShowItemDescription(benchmark::State& state) {
  Machine m;
  m.startUp();
  m.st.ItemIndex = 0;
  for (auto _ : state) ShowItemDescription(m.pc, m.st);
}
BENCHMARK(BM_ShowItemDescription)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
