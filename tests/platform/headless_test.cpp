// The headless machine: recorded frames, script order, typed keys and rendered audio.
#include <functional>

#include "host/frame_clock.h"
#include "test_machine.h"

namespace mag::testing {
namespace {

using HeadlessTest = PcTest;

// gotoXY counts from 1: (3, 2) puts 'H' at row index 1, column index 2, and after "Hi" the cursor
// stands at column index 4.
TEST_F(HeadlessTest, RecordsTextFramesWithTheCursorOnlyWhenTheyChange) {
  host.setCaptureFrames(true);
  pc.console().gotoXY(3, 2);
  pc.console().write("Hi");
  pc.delay(100);
  pc.console().write("!");
  pc.delay(100);
  // Three writes give only two captured frames: the two writes before the first delay share one
  // frame, and a frame with no change is not recorded.
  ASSERT_EQ(host.frames().size(), 2u);
  const Frame& first = host.frames()[0];
  EXPECT_EQ(first.kind, Frame::Kind::Text);
  EXPECT_EQ(first.chars[kTextColumns + 2], 'H');
  EXPECT_EQ(first.attrs[kTextColumns + 2], 0x07);
  EXPECT_EQ(first.cursorColumn, 4);
  EXPECT_EQ(first.cursorRow, 1);
  EXPECT_EQ(host.frames()[1].cursorColumn, 5);
  EXPECT_GT(host.frames()[1].number, first.number);
  // presentCount counts every frame presented during the 200 ms of delays, 14 in all, while the
  // capture keeps only the two that changed.
  EXPECT_EQ(host.presentCount(), 14u);
}

TEST_F(HeadlessTest, RecordsGraphicsFramesAsPageIndicesWithTheirPalette) {
  host.setCaptureFrames(true);
  Registers mode;
  mode.ax = 0x0013;
  pc.intr(0x10, mode);
  pc.pokeVideo(0xA000, 80 * 10 + 2, 9);  // chain-4: offset picks the plane, as in mode 13h
  pc.delay(20);
  ASSERT_FALSE(host.frames().empty());
  const Frame& frame = host.frames().back();
  EXPECT_EQ(frame.kind, Frame::Kind::Graphics);
  // Offset 802 in chain-4 is plane 2, byte 200: pixel (2 + 4 * (200 % 80), 200 / 80).
  EXPECT_EQ(frame.pixels[2 * kScreenWidth + 2 + 4 * 40], 9);
  EXPECT_EQ(frame.palette[9 * 3 + 2], 63);  // light blue of the BIOS palette
}

// The events are scripted out of time order, and they come back ordered by time: the key at 5 ms
// comes before the text typed at 10 ms, so readKey gives 0 and then scan::kUp.
TEST_F(HeadlessTest, ScriptedEventsKeepTheirOrderAtEqualTimes) {
  host.type(milliseconds(10), "bB", 0);
  host.key(milliseconds(5), scan::kUp, 0);
  EXPECT_EQ(pc.console().readKey(), 0);
  EXPECT_EQ(pc.console().readKey(), scan::kUp);
  const Registers b = [&] {
    Registers r;
    r.setAh(0);
    pc.intr(0x16, r);
    return r;
  }();
  // The BIOS read puts the scan code in AH and the character in AL, 0x62 being 'b'. 'b' is taken
  // through int 16h and 'B' through readKey, so both paths read one queue.
  EXPECT_EQ(b.ax, 0x3062);
  EXPECT_EQ(pc.console().readKey(), 'B');
  EXPECT_TRUE(host.scriptDone());
}

TEST(ScanCodes, FollowTheUsKeyboard) {
  struct Case {
    char c;
    std::uint8_t scan;
  } cases[] = {{'a', 0x1E}, {'A', 0x1E}, {'e', 0x12},  {'h', 0x23},    {'j', 0x24}, {'1', 0x02},
               {'0', 0x0B}, {' ', 0x39}, {'\r', 0x1C}, {'\x1b', 0x01}, {'z', 0x2C}, {'?', 0x35}};
  // A shifted letter has the same scan code as the plain one, as 'a' and 'A' show.
  for (const auto& c : cases) EXPECT_EQ(scanCodeOf(c.c), c.scan) << c.c;
}

class Ramp : public AudioSource {
 public:
  void render(std::int16_t* out, int frames) override {
    // Each call writes two interleaved samples per frame and counts up from where the last call
    // stopped.
    for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<std::int16_t>(next_++);
  }
  int next_ = 0;
};

TEST(HeadlessAudioTest, RendersFromTheSourceOnlyWhileStarted) {
  HeadlessAudio audio;
  EXPECT_EQ(audio.render(4), std::vector<std::int16_t>(4, 0));
  Ramp ramp;
  ASSERT_TRUE(audio.start({22050, 2}, &ramp));
  // With two channels, two frames are four samples taken in order from the ramp.
  EXPECT_EQ(audio.render(2), (std::vector<std::int16_t>{0, 1, 2, 3}));
  audio.stop();
  // After stop, one frame renders as two zeros.
  EXPECT_EQ(audio.render(1), (std::vector<std::int16_t>{0, 0}));
  audio.setDeviceAvailable(false);
  // With no device, start returns false.
  EXPECT_FALSE(audio.start({22050, 2}, &ramp));
}

// The one rule both hosts draw and keep frames by.
TEST(SamePicture, IsTheSamePixelsAndPaletteOrTheSameTextPageAndCursor) {
  Frame graphics;
  graphics.kind = Frame::Kind::Graphics;
  graphics.pixels.fill(7);
  Frame text;
  text.chars.fill('x');
  struct Case {
    const char* what;
    Frame base;
    std::function<void(Frame&)> change;
    bool same;
  };
  const Case cases[] = {
      {"the same pixels on another page of the pair", graphics,
       [](Frame& f) {
         // number and time differ, but samePicture ignores both, so two flips between identical
         // pages count as one picture.
         f.number += 1;
         f.time += milliseconds(14);
       },
       true},
      {"one pixel", graphics, [](Frame& f) { f.pixels[31999] = 8; }, false},
      {"one palette register", graphics, [](Frame& f) { f.palette[767] = 1; }, false},
      {"text instead of graphics", graphics, [](Frame& f) { f.kind = Frame::Kind::Text; }, false},
      {"the same text", text, [](Frame&) {}, true},
      {"a character", text, [](Frame& f) { f.chars[0] = 'y'; }, false},
      {"an attribute", text, [](Frame& f) { f.attrs[1999] = 0x70; }, false},
      {"another text page reading the same", text, [](Frame& f) { f.textPage = 1; }, false},
      {"the cursor's column", text, [](Frame& f) { f.cursorColumn = 1; }, false},
      {"the cursor's row", text, [](Frame& f) { f.cursorRow = 25; }, false},
  };
  // Each case is checked both ways round, so the answer must not depend on argument order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame changed = c.base;
    c.change(changed);
    EXPECT_EQ(samePicture(c.base, changed), c.same);
    EXPECT_EQ(samePicture(changed, c.base), c.same);
  }
}

// A host that takes every line the default way, as the window host does.
class StderrHost : public HeadlessHost {
 public:
  // These call the Host base versions, not HeadlessHost's, so each line goes to stderr after
  // "magreader: " and ends with a newline.
  void warn(const std::string& line) override { Host::warn(line); }
  void notice(const std::string& line) override { Host::notice(line); }
};

TEST(HostWarnings, GoToStderrWithTheProgramsNameOrStayWithTheHeadlessHost) {
  StderrHost window;
  ::testing::internal::CaptureStderr();
  window.warn("magissu1.mod: not a module");
  window.notice("no sound: none chosen");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "magreader: magissu1.mod: not a module\nmagreader: no sound: none chosen\n");

  // The headless host keeps its warnings in a list and prints nothing.
  HeadlessHost headless;
  ::testing::internal::CaptureStderr();
  headless.warn("one");
  headless.warn("two");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(headless.warnings(), (std::vector<std::string>{"one", "two"}));
  std::vector<std::string> handed;
  headless.setWarningSink([&](const std::string& line) { handed.push_back(line); });
  headless.warn("three");
  // Once a sink is set, new lines go to it and not to warnings(), which stays at two.
  EXPECT_EQ(handed, std::vector<std::string>{"three"});
  EXPECT_EQ(headless.warnings().size(), 2u);
}

}  // namespace
}  // namespace mag::testing
