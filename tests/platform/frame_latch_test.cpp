// The frames the host is shown while a loop flips two pages and draws a pointer on the hidden
// one, as the reader's input loops do: each is the page on the screen at its retrace, exactly
// as a latch from scratch reads it, and two frames with one picture number show one picture.
#include <functional>
#include <random>
#include <vector>

#include "host/frame_clock.h"
#include "test_machine.h"

namespace mag::testing {
namespace {

namespace vt = vga_timing;

// Checks every frame it is shown against a latch from scratch of the machine's VGA.
class CheckingHost : public HeadlessHost {
 public:
  void present(const Frame& frame) override {
    HeadlessHost::present(frame);
    Frame fresh;
    pc->vga().latchInto(fresh);
    if (frame.kind != fresh.kind ||
        (frame.kind == Frame::Kind::Graphics &&
         (frame.pixels != fresh.pixels || frame.palette != fresh.palette))) {
      ++wrong;
    }
    if (frame.kind == Frame::Kind::Graphics && previous.kind == Frame::Kind::Graphics &&
        frame.picture != 0 && frame.picture == previous.picture) {
      ++sameNumber;
      if (frame.pixels != previous.pixels || frame.palette != previous.palette) ++falselySame;
    }
    previous = frame;
  }
  Pc* pc = nullptr;
  int wrong = 0;
  int sameNumber = 0;
  int falselySame = 0;
  Frame previous;
};

struct Machine {
  TempDir dir;
  CheckingHost host;
  Pc pc{host, dir.path()};
  Machine() { host.pc = &pc; }

  void setMode(std::uint8_t mode) {
    Registers r;
    r.ax = mode;
    pc.intr(0x10, r);
  }
  void unchain() {
    pc.out(kSequencerIndex, kSeqMemoryMode);
    pc.out(kSequencerData, static_cast<std::uint8_t>((pc.in(kSequencerData)&0xF7) | 0x04));
  }
  void putPixel(int page, int x, int y, std::uint8_t colour) {
    pc.outw(kSequencerIndex, static_cast<std::uint16_t>(kSeqMapMask | (1 << (x & 3)) << 8));
    pc.pokeVideo(static_cast<std::uint16_t>(kVideoSegment + page * 0x400),
                 static_cast<std::uint16_t>(80 * y + x / 4), colour);
  }
  void show(std::uint16_t start) {
    pc.outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartHigh | (start & 0xFF00)));
    pc.outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartLow | (start & 0xFF) << 8));
  }
  void nextRetrace() { pc.sleepUntil(vt::nextRetraceStartAfter(pc.now()) + 1, WaitReason::Delay); }
};

std::uint8_t background(int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 7) % 200); }

TEST(FrameLatch, EveryFrameIsTheShownPageAndOnePictureNumberIsOnePicture) {
  Machine m;
  m.setMode(0x13);
  m.unchain();
  for (int page : {2, 3}) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) m.putPixel(page, x, y, background(x, y));
    }
  }
  // A pointer of 10x11 that walks, rests, and is restored and drawn again on the hidden page.
  std::mt19937 random(22);
  int x = 100;
  int y = 80;
  int drawnX[4] = {};
  int drawnY[4] = {};
  bool drawn[4] = {};
  int page = 2;
  for (int pass = 0; pass < 600; ++pass) {
    m.show(static_cast<std::uint16_t>((5 - page) * 0x4000));
    m.nextRetrace();
    if (drawn[page]) {
      for (int i = 0; i < 110; ++i) {
        m.putPixel(page, drawnX[page] + i % 10, drawnY[page] + i / 10,
                   background(drawnX[page] + i % 10, drawnY[page] + i / 10));
      }
    }
    if (pass % 40 < 15) {  // walks for a while, then rests
      x = std::clamp(x + static_cast<int>(random() % 9) - 4, 0, 309);
      y = std::clamp(y + static_cast<int>(random() % 9) - 4, 0, 188);
    }
    for (int i = 0; i < 110; ++i) {
      if (i % 10 <= i / 10) m.putPixel(page, x + i % 10, y + i / 10, 255);
    }
    drawnX[page] = x;
    drawnY[page] = y;
    drawn[page] = true;
    if (pass == 300) m.pc.vga().setDac(255, 63, 0, 0);  // the pointer turns red
    page = 5 - page;
  }
  // Pages the loop does not keep: one that runs past the planes' end, then the text mode and
  // back.
  m.show(0xF000);
  m.nextRetrace();
  m.setMode(0x03);
  m.nextRetrace();
  m.setMode(0x13);
  m.nextRetrace();

  EXPECT_EQ(m.host.wrong, 0);
  EXPECT_EQ(m.host.falselySame, 0);
  // Every pass at rest flips between pages showing one picture, and is known to.
  EXPECT_GT(m.host.sameNumber, 300);
}

}  // namespace
}  // namespace mag::testing
