// The window host's wait on the X display the test command provides: input that came while it
// was busy elsewhere is handled at its next look, wherever Xlib has put it by then.
#include <SDL.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "host/frame_clock.h"
#include "host/sdl/sdl_host.h"
#include "platform/pc.h"
#include "test_support.h"

// Last: Xlib (SDL_syswm.h includes it) defines None, which SdlHost::Ending spells too.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "close_request.h"

namespace mag {
namespace {

struct XWindow {
  Display* display = nullptr;
  Window window = 0;
};

XWindow xWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

TEST(SdlWait, ACloseRequestXlibHasReadAlreadyEndsTheRunFromTheNextWait) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  SdlHostOptions options;
  options.title = "magreader-test-queued-close";
  options.pixelExact = true;
  SdlHost host(options);
  Pc pc(host, std::filesystem::temp_directory_path());
  pc.sleepUntil(pc.now() + 3 * vga_timing::frameStart(1), WaitReason::Delay);
  host.pump(pc.input());
  const XWindow x = xWindowOf(host.window());
  if (x.display == nullptr) GTEST_SKIP() << "the window is not on X11";

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XEvent close = test::closeRequest(other, x.window);
  XSendEvent(other, x.window, False, NoEventMask, &close);
  XSync(other, False);
  XCloseDisplay(other);
  // A round trip on the host's connection, as drawing makes, reads the request off the
  // connection into Xlib's queues: nothing is left there to wake a wait that watches it.
  XSync(x.display, False);
  pollfd connection{ConnectionNumber(x.display), POLLIN, 0};
  ASSERT_EQ(poll(&connection, 1, 0), 0);

  const std::uint64_t before = pc.lastFrame().number;
  try {
    // Long enough to be a hang, not a slow answer, when the request is overlooked.
    pc.sleepUntil(pc.now() + 600 * vga_timing::frameStart(1), WaitReason::Key);
    FAIL() << "the run went on";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), 0);
  }
  EXPECT_EQ(host.ending(), SdlHost::Ending::WindowClosed);
  // Seen by the wait itself, within a few frames, not by the host's look at SDL once a second
  // (70 frames), which is all that finds a request the wait overlooked.
  EXPECT_LT(pc.lastFrame().number - before, 35u);
}

}  // namespace
}  // namespace mag
