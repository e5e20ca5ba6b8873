// The frame clock: retrace edges on port 3DAh, sleeping polls, late wake-ups, the delay, and
// the headless machine giving up on a wait its script will never end.
#include <cmath>

#include "host/frame_clock.h"
#include "platform/retrace.h"
#include "test_machine.h"

namespace mag::testing {
namespace {

namespace vt = vga_timing;
using ClockTest = PcTest;

TEST(VgaTiming, FrameIsThe70HzVgaFrame) {
  EXPECT_NEAR(70086.0 / toSeconds(vt::frameStart(70086)), 70.086, 0.001);
  // The retrace begins at line 412 and lasts two lines.
  EXPECT_NEAR(toSeconds(vt::retraceStart(0)), 412 * 800 / 25.175e6, toSeconds(1));
  EXPECT_NEAR(double(vt::retraceEnd(0) - vt::retraceStart(0)), 63'555, 2.0);
  for (std::int64_t f : {0LL, 1LL, 1000LL, 42050LL}) {
    EXPECT_EQ(vt::frameAt(vt::retraceStart(f)), f);
    EXPECT_TRUE(vt::inRetrace(vt::retraceStart(f)));
    EXPECT_FALSE(vt::inRetrace(vt::retraceStart(f) - 1));
    EXPECT_TRUE(vt::inRetrace(vt::retraceEnd(f) - 1));
    EXPECT_FALSE(vt::inRetrace(vt::retraceEnd(f)));
    EXPECT_EQ(vt::nextEdgeAfter(vt::retraceStart(f)), vt::retraceEnd(f));
    EXPECT_EQ(vt::nextEdgeAfter(vt::retraceEnd(f)), vt::retraceStart(f + 1));
  }
}

TEST_F(ClockTest, StatusBitFollowsVirtualTime) {
  struct Case {
    Nanos at;
    std::uint8_t retraceBit;
  } cases[] = {
      {0, 0},
      {vt::retraceStart(0) - 1, 0},
      {vt::retraceStart(0), kStatusRetrace},
      {vt::retraceEnd(0) - 1, kStatusRetrace},
      {vt::retraceEnd(0), 0},
      {vt::retraceStart(5) + 30'000, kStatusRetrace},
      {vt::frameStart(6), 0},
  };
  for (const auto& c : cases) {
    pc.sleepUntil(c.at, WaitReason::Delay);
    EXPECT_EQ(pc.in(kInputStatus1)&kStatusRetrace, c.retraceBit) << "at " << c.at << " ns";
    pc.out(kCrtcIndex, 0);  // any other access: the next read is a fresh poll
  }
}

TEST_F(ClockTest, PollingTenMinutesCountsEveryRetrace) {
  host.setTimeLimit(seconds(601));
  std::int64_t rising = 0;
  std::int64_t reads = 0;
  std::uint8_t previous = pc.in(kInputStatus1);
  while (pc.now() < seconds(600)) {
    const std::uint8_t status = pc.in(kInputStatus1);
    ++reads;
    if ((status & kStatusRetrace) && !(previous & kStatusRetrace)) ++rising;
    previous = status;
  }
  EXPECT_NEAR(double(rising), 42051.0, 1.0);
  EXPECT_EQ(pc.retraceCount(), static_cast<std::uint64_t>(rising));
  // Repeated reads sleep to the next edge: about one read per edge, two edges a frame.
  EXPECT_LT(reads, 3 * 2 * 42052);
}

// A host whose sleeps overshoot by a lot, like a busy desktop waking a process late.
class LateHost : public HeadlessHost {
 public:
  explicit LateHost(Nanos lateBy) : lateBy_(lateBy) {}
  void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) override {
    HeadlessHost::sleepUntil(deadline + lateBy_, why, input);
  }

 private:
  Nanos lateBy_;
};

TEST(LateWakeUp, APollingReaderNeverMissesARetrace) {
  for (Nanos late : {milliseconds(1), milliseconds(20), milliseconds(45)}) {
    TempDir dir;
    LateHost host(late);
    host.setTimeLimit(seconds(100));
    Pc pc(host, dir.path());
    // The retrace waits the reader makes: while set, then until set. Each wait must meet
    // the next retrace, never one after it, however late the host wakes the reader.
    for (std::uint64_t seen = 1; seen <= 140; ++seen) {
      while (inRetrace(pc)) {
      }
      while (!inRetrace(pc)) {
      }
      ASSERT_EQ(pc.retraceCount(), seen) << "late by " << late;
    }
    EXPECT_GE(host.now(), vt::retraceStart(139)) << "late by " << late;
  }
}

TEST_F(ClockTest, DelayTakesItsTimeAndPresentsEveryRetraceOnTheWay) {
  host.setCaptureFrames(true);
  const Nanos before = pc.now();
  pc.delay(2000);
  EXPECT_EQ(pc.now() - before, milliseconds(2000));
  EXPECT_EQ(host.presentCount(), 140u);  // 2 s at 70.086 Hz
  EXPECT_EQ(host.frames().size(), 1u) << "an unchanged screen is recorded once";
}

TEST_F(ClockTest, HeadlessRunGivesUpNamingWhatItWaitsFor) {
  host.setTimeLimit(seconds(5));
  try {
    pc.console().readKey();
    FAIL() << "the key read should have ended the run";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), kHeadlessGaveUp);
    EXPECT_NE(stop.message().find("a key"), std::string::npos) << stop.message();
    EXPECT_NE(stop.message().find("no more input"), std::string::npos) << stop.message();
  }
  EXPECT_LE(pc.now(), seconds(5));
}

TEST_F(ClockTest, ScriptedInputArrivesAtItsTime) {
  host.key(milliseconds(500), 0x1E, 'a');
  EXPECT_EQ(pc.console().readKey(), 'a');
  EXPECT_GE(pc.now(), milliseconds(500));
  EXPECT_LT(pc.now(), milliseconds(500) + vt::frameStart(1));
}

}  // namespace
}  // namespace mag::testing
