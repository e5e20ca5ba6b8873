// The real window on the X display the test command provides (xvfb-run): size, pixel-exact
// screenshots, keys and clicks sent through the X server, hotkeys, endings.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "host/frame_clock.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/text_font.h"
#include "platform/pc.h"
#include "test_support.h"

namespace mag {
namespace {

using test::Image;

// The standard text colours, written out independently of the renderer's table.
constexpr std::uint32_t kCga[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Maps a 6-bit DAC value to 8 bits on its own, apart from the renderer. E.g. 63 gives (16317 + 33)
// >> 6 = 255, 32 gives 8321 >> 6 = 130, and 1 gives 292 >> 6 = 4.
std::uint32_t level(int six) { return static_cast<std::uint32_t>((six * 259 + 33) >> 6); }

// The window is named after the running test. pc_ is declared after host_, so it is destroyed
// first; the Pc is built on *host_.
class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    title_ = std::string("magreader-test-") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // The title from the fixture replaces any title given. Three frames let the window map and be
  // presented before its native id is read. An id of 0 means there is no X window to drive with
  // xdotool.
  void open(SdlHostOptions options) {
    options.title = title_;
    host_ = std::make_unique<SdlHost>(options);
    pc_ = std::make_unique<Pc>(*host_, std::filesystem::temp_directory_path());
    frames(3);
    id_ = std::to_string(host_->nativeWindowId());
    ASSERT_NE(id_, "0");
  }
  void openExact() {
    SdlHostOptions options;
    options.pixelExact = true;
    open(options);
  }

  // Lets n frames of the emulated VGA pass: each one is latched, presented, and the window's
  // events are handled.
  void frames(int n) {
    // frameStart(1) is one frame of emulated time. Sleeping n of them runs the frame clock, and
    // pump then handles the window's events into the Pc's input.
    pc_->sleepUntil(pc_->now() + n * vga_timing::frameStart(1), WaitReason::Delay);
    host_->pump(pc_->input());
  }

  // Screenshots the --pixel-exact window and compares every pixel with want(x, y), reporting
  // the first difference.
  template <typename Want>
  void expectWindowPixels(Want want) {
    // A pixel-exact window is 640x400, each graphics pixel 2x2 and each text cell 8x16.
    const Image shot = test::screenshot(host_->nativeWindowId());
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 400);
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::uint32_t expected = want(x, y);
        // wrong++ == 0 reports only the first mismatch but counts them all, so the final check
        // fails on any count.
        if (shot.at(x, y) != expected && wrong++ == 0) {
          ADD_FAILURE() << "first difference at window pixel " << x << "," << y << ": " << std::hex
                        << shot.at(x, y) << " instead of " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  void xdo(const std::string& args) { ASSERT_EQ(test::run("xdotool " + args), 0) << args; }
  void focus() { xdo("windowfocus --sync " + id_); }

  // Sets mode 13h through int 10h, then changes it into unchained planar 320x200 with byte
  // addressing: chain-4 and odd/even off, doubleword mode off, byte mode on. In that layout
  // several pages fit in video memory. change() does a read-modify-write through the index port
  // and the data port at index + 1.
  void setGraphicsPage() {
    Registers r;
    r.ax = 0x0013;
    pc_->intr(0x10, r);
    const auto change = [&](std::uint16_t index, std::uint8_t reg, std::uint8_t andMask,
                            std::uint8_t orMask) {
      pc_->out(index, reg);
      const std::uint8_t v = pc_->in(static_cast<std::uint16_t>(index + 1));
      pc_->out(static_cast<std::uint16_t>(index + 1),
               static_cast<std::uint8_t>((v & andMask) | orMask));
    };
    change(kGraphicsIndex, kGcMode, 0xEF, 0);
    change(kGraphicsIndex, kGcMiscellaneous, 0xFD, 0);
    change(kSequencerIndex, kSeqMemoryMode, 0xF7, 0x04);
    change(kCrtcIndex, kCrtcUnderline, 0xBF, 0);
    change(kCrtcIndex, kCrtcModeControl, 0xFF, 0x40);
    // Each DAC entry gets a different mix of (i, 7i, 13i + 5) & 63, so a wrong palette index or
    // page shows as a wrong colour.
    for (int i = 0; i < 256; ++i) {
      pc_->vga().setDac(i, static_cast<std::uint8_t>(i & 63),
                        static_cast<std::uint8_t>((i * 7) & 63),
                        static_cast<std::uint8_t>((i * 13 + 5) & 63));
    }
  }
  // The 17 * page term makes each page's picture different at every pixel.
  static std::uint8_t patternAt(int x, int y, int page) {
    return static_cast<std::uint8_t>((x + 3 * y + 17 * page) & 255);
  }
  // Unchained, pixel x lives in plane x % 4 at byte y * 80 + x / 4. The map mask selects one plane
  // per pass. A page is 80 * 200 = 16000 bytes, placed at 400h-paragraph (16 KB) steps from
  // segment A000h.
  void drawPattern(int page) {
    for (int plane = 0; plane < 4; ++plane) {
      pc_->outw(kSequencerIndex, static_cast<std::uint16_t>(kSeqMapMask | ((1 << plane) << 8)));
      for (int y = 0; y < 200; ++y) {
        for (int x = plane; x < 320; x += 4) {
          pc_->pokeVideo(static_cast<std::uint16_t>(0xA000 + page * 0x400),
                         static_cast<std::uint16_t>(y * 80 + x / 4), patternAt(x, y, page));
        }
      }
    }
  }
  // outw sends the register index in the low byte and its value in the high byte. A start high
  // byte of page * 40h puts the start address at page * 4000h, the same 16 KB steps that
  // drawPattern uses.
  void showPage(int page) {
    pc_->outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartHigh | ((page * 0x40) << 8)));
  }

  // Each character takes two int 10h calls. AH=02h puts the cursor at DH = row, DL = column on
  // page BH = 0. AH=09h then writes AL with attribute BL, CX = 1 time.
  void writeText(int column, int row, std::string_view text, std::uint8_t attr) {
    Registers r;
    for (char c : text) {
      r.ax = 0x0200;
      r.bx = 0;
      r.dx = static_cast<std::uint16_t>(row << 8 | column++);
      pc_->intr(0x10, r);
      r.ax = static_cast<std::uint16_t>(0x0900 | static_cast<std::uint8_t>(c));
      r.bx = attr;
      r.cx = 1;
      pc_->intr(0x10, r);
    }
  }
  void parkCursor(int column, int row) {
    Registers r;
    r.ax = 0x0200;
    r.dx = static_cast<std::uint16_t>(row << 8 | column);
    pc_->intr(0x10, r);
  }

  std::optional<KeyStroke> takeKey() { return pc_->keyboard().take(); }

  std::string title_;
  std::string id_;
  std::unique_ptr<SdlHost> host_;
  std::unique_ptr<Pc> pc_;
};

// With aspect the height is stretched to 4:3, so 320x240 per scale step: scale 3 gives 960x720.
// Without aspect it is 320x200 per step. Pixel-exact ignores the scale and gives 640x400. The size
// is checked both through SDL and through the X server's geometry.
TEST_F(SdlWindow, OpensAtTheRequestedSize) {
  struct Case {
    int scale;
    bool aspect;
    bool exact;
    int w;
    int h;
  };
  for (const Case c : {Case{3, true, false, 960, 720}, Case{2, true, false, 640, 480},
                       Case{2, false, false, 640, 400}, Case{3, true, true, 640, 400}}) {
    SdlHostOptions options;
    options.scale = c.scale;
    options.aspect = c.aspect;
    options.pixelExact = c.exact;
    open(options);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(host_->window(), &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    const std::string geometry = test::capture("xdotool getwindowgeometry " + id_);
    EXPECT_NE(geometry.find(std::to_string(c.w) + "x" + std::to_string(c.h)), std::string::npos)
        << geometry;
    EXPECT_EQ(SDL_GetWindowTitle(host_->window()), title_);
    // pc_ goes before host_, and both are cleared, so the next case's open() builds a fresh host
    // and window.
    pc_.reset();
    host_.reset();
  }
}

// Page 0 holds a different picture from page 1. A match therefore proves the window shows the page
// the CRTC start address points to.
TEST_F(SdlWindow, PixelExactGraphicsScreenshotMatchesTheLatchedPage) {
  openExact();
  setGraphicsPage();
  drawPattern(0);
  drawPattern(1);
  showPage(1);
  frames(3);
  expectWindowPixels([&](int x, int y) {
    // Each graphics pixel covers 2x2 window pixels, and its colour is the DAC entry set by
    // setGraphicsPage, widened with level().
    const int c = patternAt(x / 2, y / 2, 1);
    return 0xFF000000u | level(c & 63) << 16 | level((c * 7) & 63) << 8 | level((c * 13 + 5) & 63);
  });
}

// The test covers box-drawing characters, umlauts, all 256 codes on rows 10 to 13, and a row of
// light shade. Attribute code & 7Fh never sets the blink bit, so every cell stays steady.
TEST_F(SdlWindow, PixelExactTextScreenshotMatchesTheTextPage) {
  openExact();
  writeText(0, 0, "Auswahl des Soundtreibers:", 0x0F);
  writeText(10, 2, "\xC9\xCD\xCD\xCD\xBB", 0x1E);
  writeText(10, 3, "\xBA\x84\x94\x81\xBA", 0x1E);
  writeText(10, 4, "\xC8\xCD\xCD\xCD\xBC", 0x1E);
  writeText(0, 6, "A: PC-Qu\x84ker  \xE1 \x8E\x99\x9A", 0x4A);
  // Code n goes to column n % 80 of row 10 + n / 80: code 255 lands at column 15 of row 13.
  for (int code = 0; code < 256; ++code) {
    writeText(code % 80, 10 + code / 80, std::string(1, static_cast<char>(code)),
              static_cast<std::uint8_t>(code & 0x7F));
  }
  for (int i = 0; i < 80; ++i) writeText(i, 24, "\xB0", 0x07);
  parkCursor(0, 25);  // off the screen: nothing blinks
  frames(3);
  expectWindowPixels([&](int x, int y) {
    // The expected picture is built from video memory itself: 8 window pixels per column, 16 per
    // row. The background uses only three bits of the attribute.
    const std::uint8_t ch = pc_->vga().textChar(0, x / 8, y / 16);
    const std::uint8_t attr = pc_->vga().textAttr(0, x / 8, y / 16);
    const bool dot =
        (text_font::kGlyphs[ch][static_cast<std::size_t>(y % 16)] & (0x80 >> (x % 8))) != 0;
    return dot ? kCga[attr & 15] : kCga[(attr >> 4) & 7];
  });
}

// 800x480 is wider than 4:3. The picture stays 640x480 and is centred, leaving (800 - 640) / 2 =
// 80 black columns on each side: x 0-79 and 720-799.
TEST_F(SdlWindow, DefaultWindowShowsTheFourByThreePictureWithBars) {
  SdlHostOptions options;
  options.scale = 2;  // 640x480
  open(options);
  setGraphicsPage();
  for (int i = 0; i < 256; ++i) pc_->vga().setDac(i, 63, 63, 63);  // everything white
  frames(3);
  SDL_SetWindowSize(host_->window(), 800, 480);  // wider than 4:3: bars at the sides
  frames(5);
  const Image shot = test::screenshot(host_->nativeWindowId());
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 480);
  EXPECT_EQ(host_->viewport(), (Rect{80, 0, 640, 480}));
  EXPECT_EQ(shot.at(79, 240), 0xFF000000u);
  EXPECT_EQ(shot.at(80, 240), 0xFFFFFFFFu);
  EXPECT_EQ(shot.at(719, 0), 0xFFFFFFFFu);
  EXPECT_EQ(shot.at(719, 479), 0xFFFFFFFFu);
  EXPECT_EQ(shot.at(720, 240), 0xFF000000u);

  // Over a bar the host's cursor shows and the driver holds the nearest edge; over the
  // picture the cursor hides.
  xdo("mousemove --window " + id_ + " 40 240");
  // The left bar is 40 pixels outside the picture, so x is held at 0. y 240 of 480 gives 100 of
  // 200.
  frames(3);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  MouseReport report = pc_->mouse().poll();
  EXPECT_EQ(report.x, 0);
  EXPECT_EQ(report.y, 100);
  // x 400 is 320 into the picture, half its width. The driver reports x over 0-639, so 320. y 479
  // of 480 gives 199.
  xdo("mousemove --window " + id_ + " 400 479");
  frames(3);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  report = pc_->mouse().poll();
  EXPECT_EQ(report.x, 320);
  EXPECT_EQ(report.y, 199);
}

TEST_F(SdlWindow, StartsInFullscreenWhenAsked) {
  SdlHostOptions options;
  options.fullscreen = true;
  open(options);
  EXPECT_TRUE(host_->isFullscreen());
}

// The test compares pictures, not start addresses. Two pages with identical content flipped every
// frame must cause no drawing, while the stats still count each change.
TEST_F(SdlWindow, IdenticalFramesAreNotDrawnAgain) {
  openExact();
  setGraphicsPage();
  drawPattern(2);
  drawPattern(3);
  // Pages 2 and 3 now hold different pictures; make page 3 equal to page 2.
  for (int plane = 0; plane < 4; ++plane) {
    pc_->outw(kSequencerIndex, static_cast<std::uint16_t>(kSeqMapMask | ((1 << plane) << 8)));
    for (int y = 0; y < 200; ++y) {
      for (int x = plane; x < 320; x += 4) {
        // Segment ACh00 is page 3 (A000h + 3 * 400h). It gets page 2's pattern, so the two pages
        // end up equal.
        pc_->pokeVideo(0xAC00, static_cast<std::uint16_t>(y * 80 + x / 4), patternAt(x, y, 2));
      }
    }
  }
  showPage(2);
  frames(3);
  // Flip between the two identical pages every frame, as the menu loop does.
  const auto before = host_->stats();
  for (int i = 0; i < 20; ++i) {
    showPage(3 - (i & 1));
    frames(1);
  }
  const auto after = host_->stats();
  EXPECT_GE(after.changed - before.changed, 20u);
  EXPECT_EQ(after.rendered, before.rendered);
  // A real change is drawn.
  pc_->outw(kSequencerIndex, static_cast<std::uint16_t>(kSeqMapMask | (1 << 8)));
  // Byte 0 of plane 0 at A800h (page 2) is pixel 0,0. After a write there, showing page 2 must
  // draw exactly once.
  pc_->pokeVideo(0xA800, 0, 0x55);
  showPage(2);
  frames(2);
  EXPECT_EQ(host_->stats().rendered, after.rendered + 1);
}

// The text is 8 characters, so the cursor waits right after it. The first 20 frames pass before
// counting starts.
TEST_F(SdlWindow, TextCursorBlinksEverySixteenFrames) {
  openExact();
  writeText(0, 0, "Auswahl:", 0x07);
  parkCursor(8, 0);
  frames(20);
  const auto before = host_->stats();
  frames(64);
  const auto after = host_->stats();
  // One drawing per phase change: the cursor shows for 8 frames, then hides for 8.
  const auto toggles = after.presents / 8 - before.presents / 8;
  EXPECT_EQ(after.rendered - before.rendered, toggles);
  EXPECT_GE(toggles, 7u);
  // Off the screen there is nothing to blink.
  parkCursor(0, 25);
  frames(2);
  const auto parked = host_->stats();
  frames(40);
  EXPECT_EQ(host_->stats().rendered, parked.rendered);
}

// Keys are stored as scan code and character. Cursor and function keys carry character 0, and
// keypad Enter gives the same pair as Return.
TEST_F(SdlWindow, KeysArriveInTheBiosBufferWithTheirScanCodes) {
  openExact();
  focus();
  xdo("key --clearmodifiers a shift+a space Escape Return BackSpace Tab Up Left Right Down Home "
      "End "
      "Prior Next Insert Delete F1 F10 KP_Enter");
  frames(10);
  const KeyStroke expected[] = {
      {0x1E, 'a'}, {0x1E, 'A'}, {0x39, ' '}, {0x01, 0x1B}, {0x1C, 0x0D}, {0x0E, 0x08}, {0x0F, 0x09},
      {0x48, 0},   {0x4B, 0},   {0x4D, 0},   {0x50, 0},    {0x47, 0},    {0x4F, 0},    {0x49, 0},
      {0x51, 0},   {0x52, 0},   {0x53, 0},   {0x3B, 0},    {0x44, 0},    {0x1C, 0x0D},
  };
  // The BIOS buffer holds 15 keys; the rest were dropped as on the PC. Take them in two goes.
  std::vector<KeyStroke> got;
  while (auto k = takeKey()) got.push_back(*k);
  // Of the 20 keys sent, only the first 15 (a to Next) are kept. The second send repeats Prior to
  // KP_Enter, which are expected[13] to expected[19].
  ASSERT_EQ(got.size(), 15u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << "key " << i << ": " << std::hex << got[i].word();
  }
  xdo("key --clearmodifiers Prior Next Insert Delete F1 F10 KP_Enter");
  frames(10);
  got.clear();
  while (auto k = takeKey()) got.push_back(*k);
  ASSERT_EQ(got.size(), 7u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[13 + i]) << i;
}

// Alt+Enter and F11 are taken by the host: each switches fullscreen and leaves the BIOS buffer
// empty.
TEST_F(SdlWindow, HotkeysToggleFullscreenAndNeverReachTheProgram) {
  openExact();
  focus();
  ASSERT_FALSE(host_->isFullscreen());
  xdo("key --clearmodifiers alt+Return");
  frames(10);
  EXPECT_TRUE(host_->isFullscreen());
  EXPECT_FALSE(takeKey().has_value());
  xdo("key --clearmodifiers F11");
  frames(10);
  EXPECT_FALSE(host_->isFullscreen());
  EXPECT_FALSE(takeKey().has_value());
  // Enter alone is a key for the program.
  xdo("key --clearmodifiers Return");
  frames(5);
  const auto key = takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, (KeyStroke{0x1C, 0x0D}));
}

// The German layout must give code page 437 characters: ä 84h, Ä 8Eh, ö 94h, ü 81h, ß E1h. Z and Y
// are swapped against US scan codes.
TEST_F(SdlWindow, GermanLayoutTypesCodePage437Letters) {
  openExact();
  if (test::run("setxkbmap de 2>/dev/null") != 0)
    GTEST_SKIP() << "setxkbmap cannot switch layouts here";
  // Switches the X server back to the US layout when the test leaves the scope, on a failed
  // assertion as well. Otherwise later tests would run on the German layout.
  struct Restore {
    ~Restore() { test::run("setxkbmap us 2>/dev/null"); }
  } restore;
  frames(3);
  focus();
  xdo("key --clearmodifiers adiaeresis Adiaeresis odiaeresis udiaeresis ssharp z y");
  frames(10);
  const KeyStroke expected[] = {
      {0x28, 0x84}, {0x28, 0x8E}, {0x27, 0x94},
      {0x1A, 0x81}, {0x0C, 0xE1}, {0x15, 'z'},  // the German Z sits where the US keyboard has its Y
      {0x2C, 'y'},
  };
  std::vector<KeyStroke> got;
  while (auto k = takeKey()) got.push_back(*k);
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << "key " << i << ": " << std::hex << got[i].word();
  }
}

// The report's x runs over 0-639 and its y over 0-199. The host cursor stays hidden over the
// picture.
TEST_F(SdlWindow, ClicksAndPointerReachTheMouseDriver) {
  openExact();
  // Pixel-exact: window pixel (2x, 2y) is graphics pixel (x, y); the driver reports 2x, y.
  xdo("mousemove --window " + id_ + " 200 100");
  frames(5);
  MouseReport report = pc_->mouse().poll();
  EXPECT_EQ(report.x, 200);
  EXPECT_EQ(report.y, 50);
  EXPECT_EQ(report.buttons, 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);  // the program draws its own pointer

  // A click that went down and up between two polls is reported once, as down.
  xdo("mousemove --window " + id_ + " 639 399 click 1");
  frames(5);
  report = pc_->mouse().poll();
  EXPECT_EQ(report.buttons, 1);
  EXPECT_EQ(report.x, 639);
  EXPECT_EQ(report.y, 199);
  // A click is reported down once, then up on the next poll.
  EXPECT_EQ(pc_->mouse().poll().buttons, 0);

  xdo("click 3");
  frames(5);
  EXPECT_EQ(pc_->mouse().poll().buttons, 2);
  xdo("mousedown 2");
  frames(5);
  EXPECT_EQ(pc_->mouse().poll().buttons, 4);
  // A held button shows on every poll until it is released.
  EXPECT_EQ(pc_->mouse().poll().buttons, 4);  // still held
  xdo("mouseup 2");
  frames(5);
  EXPECT_EQ(pc_->mouse().poll().buttons, 0);
}

// An SDL_QUIT, as closing the window makes, turns the next frame into a ProgramStop with exit code
// 0.
TEST_F(SdlWindow, ClosingTheWindowEndsTheRunWithExitCodeZero) {
  openExact();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  try {
    frames(2);
    FAIL() << "the run went on";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exitCode(), 0);
  }
  EXPECT_EQ(host_->ending(), SdlHost::Ending::WindowClosed);
}

// The process signals itself before a wait of 600 frames. The wait must end early with 128 + sig,
// i.e. 143 for SIGTERM and 130 for SIGINT.
TEST_F(SdlWindow, SignalsEndTheRunFromTheWaitWithTheirExitCode) {
  for (int sig : {SIGTERM, SIGINT}) {
    openExact();
    ASSERT_EQ(kill(getpid(), sig), 0);
    try {
      // A long wait: the signal must cut it short.
      pc_->sleepUntil(pc_->now() + 600 * vga_timing::frameStart(1), WaitReason::Key);
      FAIL() << "the run went on";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.exitCode(), 128 + sig);
    }
    EXPECT_EQ(host_->ending(), SdlHost::Ending::Signal);
    // Each signal gets a host of its own. The previous one is torn down, pc_ first.
    pc_.reset();
    host_.reset();
  }
}

// Each ScopedEnv restores its variable when its block ends. With no display and no driver chosen,
// the constructor throws NoDisplayError. With SDL's offscreen driver named, a window is made
// without any display.
TEST(SdlDisplay, NoDisplayIsReportedUnlessADriverWasChosen) {
  {
    test::ScopedEnv display("DISPLAY", nullptr);
    test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    test::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    EXPECT_THROW(SdlHost{SdlHostOptions{}}, NoDisplayError);
  }
  {
    test::ScopedEnv display("DISPLAY", nullptr);
    test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    test::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    SdlHostOptions options;
    options.pixelExact = true;
    SdlHost host(options);
    EXPECT_NE(host.window(), nullptr);
  }
}

}  // namespace
}  // namespace mag
