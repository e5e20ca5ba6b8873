// The BIOS keyboard service and the mouse driver as the reader polls them.
#include <functional>

#include "test_machine.h"

namespace mag::testing {
namespace {

using InputTest = PcTest;

// The int 16h function number goes in AH; the other registers keep their defaults.
Registers keyboardCall(std::uint8_t function) {
  Registers r;
  r.setAh(function);
  return r;
}

// Function 01h clears the zero flag and shows the key in AX without taking it, so two peeks see
// the same key. Function 00h takes the key, and a peek after that sets the zero flag.
TEST_F(InputTest, StatusLeavesTheKeyAndReadTakesIt) {
  struct Case {
    const char* what;
    std::uint8_t scan, character;
  } cases[] = {{"letter", 0x1E, 'a'},
               {"umlaut", 0x28, 0x84},
               {"up arrow", 0x48, 0},
               {"F1", 0x3B, 0},
               {"escape", 0x01, 0x1B}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Extended keys such as the arrows and F1 are queued with character 0.
    pc.input().keyStroke(c.scan, c.character);
    for (int twice = 0; twice < 2; ++twice) {
      const Registers status = call(0x16, keyboardCall(0x01));
      EXPECT_FALSE(status.zeroFlag());
      EXPECT_EQ(status.al(), c.character);
      EXPECT_EQ(status.ah(), c.scan);
    }
    const Registers read = call(0x16, keyboardCall(0x00));
    // AX packs the scan code in the high byte and the character in the low byte: 'a' reads as
    // 0x1E61.
    EXPECT_EQ(read.ax, (c.scan << 8) | c.character);
    EXPECT_TRUE(call(0x16, keyboardCall(0x01)).zeroFlag());
  }
}

TEST_F(InputTest, EmptyStatusSetsOnlyTheZeroFlag) {
  Registers r = keyboardCall(0x01);
  r.setAl(0x55);
  r.bx = 0x1234;
  r.flags = 0x0001;
  pc.intr(0x16, r);
  // With no key, only the zero flag (0x40) is added: flags go from 0x0001 to 0x0041, and AH's 0x01
  // and AL's 0x55 stay as sent.
  EXPECT_EQ(r.flags, 0x0041);
  EXPECT_EQ(r.ax, 0x0155);
  EXPECT_EQ(r.bx, 0x1234);
  pc.input().keyStroke(0x1E, 'a');
  pc.intr(0x16, r);
  // With a key queued, the same call clears the zero flag again, and the carry bit set by the
  // caller stays.
  EXPECT_EQ(r.flags, 0x0001);
}

// The buffer holds kCapacity keys. Reads return them in the order they were queued, starting from
// 'a', and a stroke that does not fit is lost.
TEST_F(InputTest, FullBufferDropsTheSixteenthKey) {
  for (int i = 0; i < 16; ++i)
    pc.input().keyStroke(static_cast<std::uint8_t>(0x10 + i), static_cast<std::uint8_t>('a' + i));
  EXPECT_EQ(pc.keyboard().size(), KeyboardBuffer::kCapacity);
  for (int i = 0; i < KeyboardBuffer::kCapacity; ++i) {
    EXPECT_EQ(call(0x16, keyboardCall(0x00)).al(), 'a' + i);
  }
  EXPECT_TRUE(call(0x16, keyboardCall(0x01)).zeroFlag()) << "the 16th key was dropped";
}

// Function 00h with an empty buffer waits until the key scripted at 300 ms arrives; scan 0x50 with
// character 0 reads as 0x5000.
TEST_F(InputTest, ReadWaitsForAKey) {
  host.key(milliseconds(300), 0x50, 0);
  const Registers read = call(0x16, keyboardCall(0x00));
  EXPECT_EQ(read.ax, 0x5000);
  EXPECT_GE(pc.now(), milliseconds(300));
}

TEST_F(InputTest, RepeatedEmptyPollsSleepInsteadOfSpinning) {
  host.setTimeLimit(seconds(2));
  host.key(seconds(1), 0x1E, 'a');
  int polls = 0;
  while (call(0x16, keyboardCall(0x01)).zeroFlag()) ++polls;
  // One edge per poll at most: two edges a frame for one second.
  EXPECT_LE(polls, 2 * 71 + 1);
  // The loop ends only once the clock has reached the key's time of one second.
  EXPECT_GE(pc.now(), seconds(1));
}

// Mouse functions take their number in the whole of AX, not just AH.
Registers mouseCall(std::uint16_t function) {
  Registers r;
  r.ax = function;
  return r;
}

// Function 0003h returns the buttons in BX and clamps the position to 0..639 and 0..199: (700,
// 250) reads as (639, 199) and (-5, -1) as (0, 0). AX and ES come back as they were sent.
TEST_F(InputTest, MouseReportsButtonsAndPositionInDriverRange) {
  struct Case {
    int x, y;
    std::uint16_t buttons;
    std::uint16_t cx, dx;
  } cases[] = {{0, 0, 0, 0, 0},
               {639, 199, 1, 639, 199},
               {700, 250, 2, 639, 199},
               {-5, -1, 3, 0, 0},
               {320, 100, 4, 320, 100}};
  for (const auto& c : cases) {
    pc.input().mouseMoved(c.x, c.y);
    pc.input().mouseButtons(c.buttons);
    Registers r = mouseCall(0x0003);
    r.es = 0x1111;
    pc.intr(0x33, r);
    EXPECT_EQ(r.bx, c.buttons);
    EXPECT_EQ(r.cx, c.cx);
    EXPECT_EQ(r.dx, c.dx);
    EXPECT_EQ(r.ax, 0x0003);
    EXPECT_EQ(r.es, 0x1111);
  }
}

// A press and release that both fall between polls still show once as pressed, and the next poll
// sees the release.
TEST_F(InputTest, AQuickClickBetweenPollsIsReportedOnce) {
  pc.input().mouseButtons(1);
  pc.input().mouseButtons(0);
  EXPECT_EQ(call(0x33, mouseCall(0x0003)).bx, 1);
  EXPECT_EQ(call(0x33, mouseCall(0x0003)).bx, 0);
  // A button still held keeps being reported.
  pc.input().mouseButtons(2);
  EXPECT_EQ(call(0x33, mouseCall(0x0003)).bx, 2);
  EXPECT_EQ(call(0x33, mouseCall(0x0003)).bx, 2);
}

TEST_F(InputTest, UnknownMouseFunctionIsIgnored) {
  pc.input().mouseButtons(1);
  Registers r = mouseCall(0x1012);  // the register block left by a palette call
  r.bx = 0;
  r.cx = 255;
  r.dx = 0x10;
  const Registers sent = r;
  pc.intr(0x33, r);
  // An unknown function returns every register as sent and leaves the pending press for the next
  // real poll.
  EXPECT_EQ(r, sent);
  EXPECT_EQ(call(0x33, mouseCall(0x0003)).bx, 1) << "the press is still there for a real poll";
}

// A poll repeated with nothing new sleeps to the next edge; any other call of the program's in
// between ends that run, so the poll after it answers at once.
TEST(PollingRule, AnyOtherCallBetweenIdlePollsLetsTheNextPollAnswerAtOnce) {
  struct Case {
    const char* what;
    std::function<void(Pc&)> call;
    bool answersAtOnce;
  };
  const Case cases[] = {
      {"nothing: the poll repeats", [](Pc&) {}, false},
      {"a port write", [](Pc& p) { p.out(kSequencerIndex, kSeqMapMask); }, true},
      {"a port read", [](Pc& p) { p.in(kSequencerData); }, true},
      {"the retrace status, another poll", [](Pc& p) { p.in(kInputStatus1); }, true},
      {"a video write", [](Pc& p) { p.pokeVideo(0xA000, 0, 1); }, true},
      {"a video read", [](Pc& p) { p.peekVideo(0xA000, 0); }, true},
      {"a video interrupt",
       [](Pc& p) {
         Registers r;
         r.ax = 0x0200;
         p.intr(0x10, r);
       },
       true},
      {"an interrupt nobody answers",
       [](Pc& p) {
         Registers r;
         p.intr(0x21, r);
       },
       true},
      {"another mouse function",
       [](Pc& p) {
         Registers r;
         r.ax = 0x0001;
         p.intr(0x33, r);
       },
       true},
      {"a key read",
       [](Pc& p) {
         p.input().keyStroke(0x1E, 'a');
         Registers r;
         p.intr(0x16, r);
       },
       true},
      {"the heap", [](Pc& p) { p.freeMem(p.getMem(16), 16); }, true},
      {"a file",
       [](Pc& p) {
         DosFile f;
         p.tryOpen(f, "none.pac", 1);
       },
       true},
      {"a delay of nothing", [](Pc& p) { p.delay(0); }, true},
  };
  // Each case runs on a fresh machine, so the first two polls form a repeated idle pair in every
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HeadlessHost host;
    Pc pc(host, dir.path());
    Registers r = mouseCall(0x0003);
    pc.intr(0x33, r);
    r = mouseCall(0x0003);
    pc.intr(0x33, r);  // repeated and idle: slept to an edge
    c.call(pc);
    // The clock is read after the call in between, so only the wait of the third poll is measured.
    const Nanos before = host.now();
    r = mouseCall(0x0003);
    pc.intr(0x33, r);
    // An unchanged clock means the poll answered without sleeping.
    EXPECT_EQ(host.now() == before, c.answersAtOnce);
  }
}

}  // namespace
}  // namespace mag::testing
