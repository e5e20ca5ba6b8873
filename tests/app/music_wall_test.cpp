// Whole runs in which the music worker fails while the music plays: killed from outside, ended
// by its own filter for a call it must not make, or stuck. The music goes silent, one line on
// stderr says why, and the rest of the run (menu, fade, exit code) is the same as ever.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "format/module.h"
#include "host/headless/headless_host.h"
#include "module_fixture.h"
#include "music/module_player.h"
#include "music/player.h"
#include "reader_issue.h"
#include "temp_dir.h"

namespace mag::testing {
namespace {

// Renders the sound of every stretch the program sleeps through, as a card would pull it, and
// once the clock passes `eventAt` does what the test asks.
class ListeningHost : public HeadlessHost {
 public:
  Nanos eventAt = -1;
  std::function<void()> event;

  void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) override {
    HeadlessHost::sleepUntil(deadline, why, input);
    if (event && eventAt >= 0 && now() >= eventAt) {
      event();
      event = nullptr;
    }
    HeadlessAudio& audio = headlessAudio();
    if (!audio.running()) {
      heardUntil_ = now();
      return;
    }
    const AudioSpec spec = audio.spec();
    const auto frames = static_cast<int>((now() - heardUntil_) * spec.rate / seconds(1));
    if (frames <= 0) return;
    const std::vector<std::int16_t> pcm = audio.render(frames);
    double sum = 0;
    for (const std::int16_t s : pcm) sum += double(s) * s;
    loudness.push_back({heardUntil_, sum / double(std::max<std::size_t>(pcm.size(), 1))});
    heardUntil_ += seconds(frames) / spec.rate;
  }

  struct Stretch {
    Nanos from;
    double meanSquare;
  };
  std::vector<Stretch> loudness;

 private:
  Nanos heardUntil_ = 0;
};

struct Trouble {
  const char* name;
  decoder::Probe probe;  // a fault the worker makes after the load
  bool kill;             // SIGKILL from outside at kTroubleAt
  const char* says;      // in the stderr line
};

void PrintTo(const Trouble& t, std::ostream* os) { *os << t.name; }

constexpr Nanos kTroubleAt = seconds(5);
constexpr Nanos kQuitAt = seconds(8);

class MusicWallTest : public ::testing::TestWithParam<Trouble> {};

TEST_P(MusicWallTest, TheMusicStopsAndTheRunGoesOn) {
  const Trouble& t = GetParam();
  TempDir dir;
  ReaderIssue().write(dir);
  dir.write("magissu1.mod", encodeModule(squareModule()));
  ListeningHost host;
  Pc pc{host, dir.path()};
  State st;
  st.TitleMs = 0;
  st.Player = std::make_shared<ModulePlayer>(host);
  st.Player->setWorkerProbe(t.probe);
  if (t.kill) {
    host.eventAt = kTroubleAt;
    host.event = [&st] {
      ASSERT_GT(st.Player->workerPid(), 0);
      ::kill(st.Player->workerPid(), SIGKILL);
    };
  }
  host.type(milliseconds(1000), "bbaae", milliseconds(200));
  host.click(kQuitAt, 2 * 100, 110, 1);

  ::testing::internal::CaptureStderr();
  const int exitCode = RunProgram(pc, st);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::vector<std::string> warnings = host.warnings();

  EXPECT_EQ(exitCode, 0);
  // Nothing on stderr, from the worker either: the one line is the host's to tell.
  EXPECT_EQ(err, "");
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
  EXPECT_EQ(warnings[0].rfind("magissu1.mod: the music worker ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find(t.says), std::string::npos) << warnings[0];

  // The whole shutdown as ever: 65 volume steps 50 ms apart, then stop, close, unload.
  std::vector<std::string> operations;
  std::vector<Nanos> volumeAt;
  for (const PlayerCall& call : PlayerCallLog(st)) {
    operations.push_back(call.operation);
    if (call.operation == "SetVolume") volumeAt.push_back(call.at);
  }
  std::vector<std::string> expected = {"LoadPlayer", "ConfigurePlayer", "InitPlayer", "LoadModule",
                                       "StartMusic"};
  expected.insert(expected.end(), 65, "SetVolume");
  expected.insert(expected.end(), {"StopMusic", "ClosePlayer", "UnloadPlayer"});
  EXPECT_EQ(operations, expected);
  ASSERT_EQ(volumeAt.size(), 65u);
  EXPECT_EQ(volumeAt.back() - volumeAt.front(), milliseconds(64 * 50));
  EXPECT_GE(volumeAt.front(), kQuitAt);

  // Heard: music before the trouble (a killed worker's), silence from just after it (what
  // the ring held, half a second at most) to the end.
  const Nanos silentFrom = (t.kill ? kTroubleAt : 0) + milliseconds(500);
  bool heardMusic = false;
  bool heardAfter = false;
  for (const auto& stretch : host.loudness) {
    if (stretch.from < kTroubleAt && stretch.meanSquare > 1e6) heardMusic = true;
    if (stretch.from >= silentFrom && stretch.meanSquare > 0) heardAfter = true;
  }
  EXPECT_EQ(heardMusic, t.kill) << "a probing worker dies before its first note";
  EXPECT_FALSE(heardAfter);
  EXPECT_FALSE(st.PlayerLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Troubles, MusicWallTest,
    ::testing::Values(Trouble{"KilledMidMusic", decoder::Probe::None, true, "(SIGKILL)"},
                      Trouble{"OpensAFile", decoder::Probe::OpenFile, false, "(SIGSYS)"},
                      Trouble{"Executes", decoder::Probe::Exec, false, "(SIGSYS)"},
                      Trouble{"Connects", decoder::Probe::Connect, false, "(SIGSYS)"},
                      Trouble{"Stalls", decoder::Probe::Stall, false, "(stalled)"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mag::testing
