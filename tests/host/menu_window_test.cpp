// The reader's menu in a real window: a --pixel-exact screenshot of the menu with the pointer
// equals, pixel for pixel, the frame the headless machine latches for the same start-up and
// the same mouse position.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/program.h"
#include "display/planar.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "host/frame_clock.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"
#include "music/player.h"
#include "test_support.h"

namespace mag {
namespace {

const std::filesystem::path kSample = SAMPLE_ISSUE_DIR;

// The start-up up to the first pointer on the menu, then page 2 with that pointer shown.
void startUpToMenu(Pc& pc, State& st) {
  st.TitleMs = 0;
  LoadPlayer(pc, st, kOverlayFile);
  ConfigurePlayer(pc, st, 4, 43, 0, 0, 0);
  InitPlayer(pc, st);
  LoadModule(pc, st, kModuleFile);
  ASSERT_EQ(st.PlayerError, 0);
  st.PictureBuffer = pc.getMem(kPictureFileSize);
  for (int step = kFirstGraphicsStep; step <= kLastStartupStep; ++step)
    RunStartupStep(pc, st, step);
  ShowPage(pc, 2);
}

TEST(MenuWindow, PixelExactScreenshotOfTheMenuWithThePointerEqualsTheHeadlessFrame) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  SdlHostOptions options;
  options.pixelExact = true;
  options.title = "magreader-test-menu-window";
  SdlHost host(options);
  const std::string id = std::to_string(host.nativeWindowId());
  // The pointer over graphics pixel (150, 60): window pixels 300..301, 120..121.
  ASSERT_EQ(test::run("xdotool mousemove --sync --window " + id + " 301 121"), 0);
  Pc pc(host, kSample);
  State st;
  startUpToMenu(pc, st);
  pc.sleepUntil(pc.now() + 5 * vga_timing::frameStart(1), WaitReason::Delay);
  ASSERT_EQ(st.MouseX, 150);
  ASSERT_EQ(st.MouseY, 60);
  const test::Image shot = test::screenshot(host.nativeWindowId());
  StopMusic(pc, st);
  ClosePlayer(pc, st);
  UnloadPlayer(pc, st);
  host.audio().stop();

  HeadlessHost headless;
  headless.mouseMove(0, 2 * st.MouseX, st.MouseY);
  Pc twin(headless, kSample);
  State twinState;
  startUpToMenu(twin, twinState);
  twin.delay(20);
  const Frame& frame = headless.lastPresented();

  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 400);
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t index =
          frame.pixels[static_cast<std::size_t>((y / 2) * kScreenWidth + x / 2)];
      const std::uint8_t* c = &frame.palette[3 * index];
      const std::uint32_t want = 0xFF000000u | std::uint32_t{dacTo8Bit(c[0])} << 16 |
                                 std::uint32_t{dacTo8Bit(c[1])} << 8 | dacTo8Bit(c[2]);
      if (shot.at(x, y) != want && wrong++ == 0) {
        ADD_FAILURE() << "first difference at window pixel " << x << "," << y << ": " << std::hex
                      << shot.at(x, y) << " instead of " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  StopMusic(twin, twinState);
  ClosePlayer(twin, twinState);
  UnloadPlayer(twin, twinState);
}

}  // namespace
}  // namespace mag
