// Whole runs in graphics on the headless machine: the start-up display states step by step,
// the title kept on screen, the pointer following the mouse, the quit cells, and a reader
// going through every description and every article of the built sample issue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "display/planar.h"
#include "format/article.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "host/headless/headless_host.h"
#include "input/pointer.h"
#include "music/player.h"
#include "reader_issue.h"
#include "temp_dir.h"
#include "watched_host.h"

namespace mag::testing {
namespace {

constexpr const char* kDialogKeys = "ah";  // PC speaker, then a replay rate

struct ReaderRun {
  WatchedHost host;
  Pc pc;
  State st;
  explicit ReaderRun(const std::filesystem::path& dir) : pc(host, dir) { st.TitleMs = 0; }
  int start() { return RunProgram(pc, st); }
};

// The 320x200 page shown: where it is, which page, what is drawn there.
int shownPage(Pc& pc) { return pc.vga().crtc(kCrtcStartHigh) / 0x40; }

std::vector<std::uint8_t> pagePixels(Pc& pc, int page) {
  std::vector<std::uint8_t> out(kPixelCount);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const auto offset =
          static_cast<std::uint16_t>(page * kPageBytes + pixelOffset(static_cast<std::int16_t>(x),
                                                                     static_cast<std::int16_t>(y)));
      out[static_cast<std::size_t>(y * kScreenWidth + x)] = pc.vga().plane(x & 3, offset);
    }
  }
  return out;
}

// --- Start-up, step by step -------------------------------------------------------------------

struct StepState {
  int step;
  int shown;
  int drawing;
  int current;
};

// The display state after each start-up step in graphics.
constexpr StepState kStartupStates[] = {
    {13, 0, 0, 0}, {14, 2, 0, 2}, {15, 2, 1, 1}, {16, 1, 1, 1}, {17, 1, 0, 0},
    {18, 1, 0, 0}, {19, 1, 0, 0}, {20, 1, 2, 0}, {21, 1, 2, 0}, {22, 2, 2, 0},
    {23, 2, 3, 2}, {24, 3, 3, 2}, {25, 3, 1, 2}, {26, 3, 1, 2}, {27, 3, 2, 2},
};

class StartupTest : public ::testing::Test {
 protected:
  TempDir dir;
  ReaderIssue issue;
  HeadlessHost host;
  Pc pc{host, dir.path()};
  State st;

  void SetUp() override {
    issue.write(dir);
    LoadPlayer(pc, st, kOverlayFile);
    st.SoundSettings = {4, 43, 0, 0, 0};
    ConfigurePlayer(pc, st, 4, 43, 0, 0, 0);
    InitPlayer(pc, st);
    LoadModule(pc, st, kModuleFile);
    ASSERT_EQ(st.PlayerError, 0);
    st.PictureBuffer = pc.getMem(kPictureFileSize);
    st.PaletteLoaded = 0;
    st.TitleMs = 0;
    host.mouseMove(0, 2 * 150, 60);
  }
};

TEST_F(StartupTest, EachStepLeavesTheDisplayAsTheStartUpOrderSays) {
  for (const StepState& s : kStartupStates) {
    SCOPED_TRACE(::testing::Message() << "after step " << s.step);
    RunStartupStep(pc, st, s.step);
    EXPECT_EQ(shownPage(pc), s.shown);
    EXPECT_EQ(drawPageOf(st), s.drawing);
    EXPECT_EQ(st.CurrentPage, s.current);
  }
  // What the pages hold once the menu is ready: the article picture on 0 and 1, the menu on
  // 2 and 3, the pointer on page 2 only, at the mouse.
  EXPECT_EQ(pagePixels(pc, 0), issue.article.pixels);
  EXPECT_EQ(pagePixels(pc, 1), issue.article.pixels);
  EXPECT_EQ(pagePixels(pc, 3), issue.menu.pixels);
  std::vector<std::uint8_t> withPointer = issue.menu.pixels;
  for (int r = 0; r < kPointerHeight; ++r) {
    for (int c = 0; c < kPointerWidth; ++c) {
      const std::uint8_t v = issue.pointer[static_cast<std::size_t>(r * kPointerWidth + c)];
      if (v != 0) withPointer[static_cast<std::size_t>((60 + r) * kScreenWidth + 150 + c)] = v;
    }
  }
  EXPECT_EQ(pagePixels(pc, 2), withPointer);
  EXPECT_EQ(st.PointerSaved, (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
  EXPECT_EQ(st.PointerX[2], 150);
  EXPECT_EQ(st.PointerY[2], 60);
  // The title's palette is the run's; register 255 keeps the BIOS colour.
  for (int reg = 0; reg < 255; ++reg) {
    const Rgb6 c = issue.title.palette[static_cast<std::size_t>(reg)];
    EXPECT_EQ(pc.vga().dac(reg), (std::array<std::uint8_t, 3>{c.r, c.g, c.b})) << reg;
  }
  EXPECT_EQ(pc.vga().dac(255), (std::array<std::uint8_t, 3>{0, 0, 0}));
  // The font and the pointer came from the sheet.
  for (std::uint8_t code : fontCodes()) {
    const auto& cell = st.GlyphTable[code];
    EXPECT_TRUE(
        std::equal(issue.font.glyphs[code].begin(), issue.font.glyphs[code].end(), cell.begin()))
        << int(code);
  }
  EXPECT_TRUE(std::equal(issue.pointer.begin(), issue.pointer.end(), st.PointerSprite.begin()));
  EXPECT_EQ(pc.vga().unmodelledWrites(), 0u);
}

// Pictures load in well under a frame here: the title stays up for TitleMs of the clock.
TEST_F(StartupTest, TheTitleStaysOnScreenForTitleMsThenTheMenuFollows) {
  for (const std::uint16_t ms : {std::uint16_t{0}, std::uint16_t{1500}, std::uint16_t{40}}) {
    SCOPED_TRACE(ms);
    TempDir d;
    issue.write(d);
    HeadlessHost h;
    h.setCaptureFrames(true);
    Pc p(h, d.path());
    State s;
    s.TitleMs = ms;
    s.PictureBuffer = p.getMem(kPictureFileSize);
    for (int step = kFirstGraphicsStep; step <= 22; ++step) RunStartupStep(p, s, step);
    const Frame* title = nullptr;
    const Frame* menu = nullptr;
    for (const Frame& f : h.frames()) {
      const std::vector<std::uint8_t> shown(f.pixels.begin(), f.pixels.end());
      if (title == nullptr && shown == issue.title.pixels) title = &f;
      if (title != nullptr && menu == nullptr && shown != issue.title.pixels) {
        menu = &f;
        EXPECT_EQ(shown, issue.menu.pixels) << "nothing but the menu follows the title";
      }
    }
    ASSERT_NE(title, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->time - title->time, milliseconds(ms));
    EXPECT_LT(menu->time - title->time, milliseconds(ms) + milliseconds(30));
  }
}

TEST_F(StartupTest, AMissingOrShortTitleStopsInGraphicsModeNamingTheFile) {
  struct Case {
    const char* name;
    std::size_t bytes;  // 0: no file at all
    int exitCode;
  } cases[] = {{"missing", 0, 2}, {"short", kPictureFileSize - 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    issue.write(d);
    std::filesystem::remove(d.path() / kTitlePictureFile);
    if (c.bytes != 0) {
      std::vector<std::uint8_t> bytes = encodePicture(issue.title);
      bytes.resize(c.bytes);
      d.write(std::string(kTitlePictureFile), bytes);
    }
    ReaderRun run(d.path());
    run.host.type(milliseconds(100), kDialogKeys, milliseconds(100));
    EXPECT_EQ(run.start(), c.exitCode);
    EXPECT_TRUE(run.pc.vga().isGraphics()) << "nothing restores the text mode on this path";
    EXPECT_EQ(PlayerCallLog(run.st).back().operation, "LoadModule") << "the music never started";
  }
}

// --- A whole run of the sample issue ----------------------------------------------------------

const std::filesystem::path kSample = SAMPLE_ISSUE_DIR;

struct SampleFiles {
  Font font;
  PointerImage pointer{};
  DescriptionFile descriptions;
  std::vector<std::uint8_t> menu;
  SampleFiles() {
    const PictureFile sheet =
        decodePicture(readFileBytes(kSample / kFontSheetFile), "magalpha.pac");
    font = captureFont(sheet.pixels);
    pointer = capturePointer(sheet.pixels);
    descriptions = decodeDescriptions(readFileBytes(kSample / kDescriptionFileName), "sprkg.pac");
    menu = decodePicture(readFileBytes(kSample / kMenuPictureFile), "mag2.pac").pixels;
  }
  std::vector<ArticleLine> article(int item) const {
    const std::string name = articleFileName(articleLetter(item));
    return decodeArticle(readFileBytes(kSample / name), name);
  }
};

// Does the frame show the pointer with its top-left pixel at (x, y)?
bool showsPointerAt(const Frame& f, const PointerImage& pointer, int x, int y) {
  for (int r = 0; r < kPointerHeight; ++r) {
    for (int c = 0; c < kPointerWidth; ++c) {
      const std::uint8_t v = pointer[static_cast<std::size_t>(r * kPointerWidth + c)];
      if (v != 0 && f.pixels[static_cast<std::size_t>((y + r) * kScreenWidth + x + c)] != v)
        return false;
    }
  }
  return true;
}

// The article text area as the reader draws 16 lines from `top`: glyphs opaque, the rest 0.
std::vector<std::uint8_t> expectedTextArea(const Font& font, const std::vector<ArticleLine>& lines,
                                           std::size_t firstLine) {
  std::vector<std::uint8_t> area(kPixelCount, 0);
  for (std::size_t n = 0; n < kArticleLinesPerScreen && firstLine + n < lines.size(); ++n) {
    ArticleLine line = lines[firstLine + n];
    line.resize(kArticleLineLength, ' ');
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Glyph& g = font.glyphs[line[i]];
      for (int r = 0; r < kGlyphHeight; ++r) {
        for (int c = 0; c < kGlyphWidth; ++c) {
          const int x = 10 + 5 * static_cast<int>(i) + c;
          const int y = 42 + 8 * static_cast<int>(n) + r;
          area[static_cast<std::size_t>(y * kScreenWidth + x)] =
              g[static_cast<std::size_t>(r * kGlyphWidth + c)];
        }
      }
    }
  }
  return area;
}

// The pointer's ink over a region image, where the region holds it (inclusive bounds).
std::vector<std::uint8_t> withPointer(std::vector<std::uint8_t> image, const PointerImage& pointer,
                                      int x, int y, PanelRect region) {
  for (int r = 0; r < kPointerHeight; ++r) {
    for (int c = 0; c < kPointerWidth; ++c) {
      const std::uint8_t v = pointer[static_cast<std::size_t>(r * kPointerWidth + c)];
      const int px = x + c;
      const int py = y + r;
      if (v != 0 && px >= region.x1 && px <= region.x2 && py >= region.y1 && py <= region.y2) {
        image[static_cast<std::size_t>(py * kScreenWidth + px)] = v;
      }
    }
  }
  return image;
}
constexpr PanelRect kTextArea{1, 319, 42, 170};

std::vector<std::uint8_t> textAreaOf(const Frame& f) {
  std::vector<std::uint8_t> area(kPixelCount, 0);
  for (int y = 42; y <= 170; ++y) {
    for (int x = 1; x <= 319; ++x) {
      area[static_cast<std::size_t>(y * kScreenWidth + x)] =
          f.pixels[static_cast<std::size_t>(y * kScreenWidth + x)];
    }
  }
  return area;
}

// The description panel: the menu picture's panel cleared, the laid-out glyphs' ink on it.
std::vector<std::uint8_t> expectedPanel(const Font& font, const std::vector<std::uint8_t>& text) {
  std::vector<std::uint8_t> panel(kPixelCount, 0);
  for (const PlacedGlyph& g : layoutDescription(text)) {
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        const std::uint8_t v = font.glyphs[g.code][static_cast<std::size_t>(r * kGlyphWidth + c)];
        const int x = g.x + c;
        const int y = g.y + r;
        if (v != 0 && y < kScreenHeight) panel[static_cast<std::size_t>(y * kScreenWidth + x)] = v;
      }
    }
  }
  return panel;
}

std::vector<std::uint8_t> panelOf(const Frame& f) {
  std::vector<std::uint8_t> panel(kPixelCount, 0);
  for (int y = kDescriptionPanel.y1; y <= kDescriptionPanel.y2; ++y) {
    for (int x = kDescriptionPanel.x1; x <= kDescriptionPanel.x2; ++x) {
      panel[static_cast<std::size_t>(y * kScreenWidth + x)] =
          f.pixels[static_cast<std::size_t>(y * kScreenWidth + x)];
    }
  }
  return panel;
}

// A scripted reader: every action at its own time, checks at the end of each pause.
struct Script {
  HeadlessHost& host;
  Nanos t;
  static constexpr Nanos kPause = milliseconds(200);
  void click(int x, int y, std::uint16_t buttons) {
    host.mouseMove(t, 2 * x, y);
    host.click(t + milliseconds(20), 2 * x, y, buttons, milliseconds(50));
    t += kPause;
  }
  void key(std::uint8_t scan) {
    host.key(t, scan, 0);
    t += kPause;
  }
  void move(int x, int y) {
    host.mouseMove(t, 2 * x, y);
    t += kPause;
  }
  // The moment to look: just before the next action.
  Nanos now() const { return t - milliseconds(10); }
};

// Control bar fields and cell centres.
constexpr int kBarY = 180;
constexpr int kForwardX = 89;
constexpr int kExitX = 133;
int cellX(int item) { return 80 * (item % 4) + 40; }
int cellY(int item) { return 21 * (item / 4) + 10; }

TEST(SampleRun, QuitCellsEndTheRunWithTheFadeAndTextMode) {
  for (const int item : {21, 22}) {
    for (const std::uint16_t buttons : {std::uint16_t{1}, std::uint16_t{2}}) {
      SCOPED_TRACE(::testing::Message() << "cell " << item << ", buttons " << buttons);
      ReaderRun run(kSample);
      run.host.type(milliseconds(100), kDialogKeys, milliseconds(100));
      Script s{run.host, seconds(3)};
      s.click(cellX(item), cellY(item), buttons);
      EXPECT_EQ(run.start(), 0);
      EXPECT_EQ(run.st.ItemIndex, item);
      EXPECT_EQ(run.pc.vga().mode(), Vga::Mode::Text02);
      std::vector<std::string> tail;
      for (const PlayerCall& c : PlayerCallLog(run.st)) tail.push_back(c.operation);
      ASSERT_GE(tail.size(), 3u);
      EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
                (std::vector<std::string>{"StopMusic", "ClosePlayer", "UnloadPlayer"}));
      EXPECT_GE(std::count(tail.begin(), tail.end(), "SetVolume"), 60) << "the music faded";
      EXPECT_EQ(run.pc.vga().unmodelledWrites(), 0u);
    }
  }
}

TEST(SampleRun, ThePointerFollowsTheMouseAFrameLateAndIsClampedAtTheEdges) {
  const SampleFiles files;
  ReaderRun run(kSample);
  run.host.setCaptureFrames(true);
  run.host.type(milliseconds(100), kDialogKeys, milliseconds(100));
  Script s{run.host, seconds(3)};
  struct Look {
    Nanos at;
    int x, y;
  };
  std::vector<Look> looks;
  // Driver positions 0..639 x 0..199; the sprite stops at x 309 and y 189.
  const int moves[][4] = {{300, 60, 150, 60},   {0, 0, 0, 0},         {639, 199, 309, 189},
                          {618, 190, 309, 189}, {617, 150, 308, 150}, {400, 100, 200, 100}};
  for (const auto& m : moves) {
    run.host.mouseMove(s.t, m[0], m[1]);
    s.t += milliseconds(100);
    looks.push_back({s.now(), m[2], m[3]});
  }
  s.click(cellX(21), cellY(21), 1);
  ASSERT_EQ(run.start(), 0);
  for (const Look& look : looks) {
    SCOPED_TRACE(::testing::Message() << "pointer at " << look.x << "," << look.y);
    const Frame* f = nullptr;
    for (const Frame& frame : run.host.frames()) {
      if (frame.time <= look.at) f = &frame;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(showsPointerAt(*f, files.pointer, look.x, look.y));
    // Only one pointer on the screen: the page shown was drawn in the pass before.
    std::vector<std::uint8_t> rest(f->pixels.begin(), f->pixels.end());
    for (int r = 0; r < kPointerHeight; ++r) {
      for (int c = 0; c < kPointerWidth; ++c) {
        rest[static_cast<std::size_t>((look.y + r) * kScreenWidth + look.x + c)] =
            files.menu[static_cast<std::size_t>((look.y + r) * kScreenWidth + look.x + c)];
      }
    }
    EXPECT_EQ(rest, files.menu);
  }
}

// Every description, every article paged to its end with the bar and the arrows and back, and
// out again: what the screen shows at the end of each step.
TEST(SampleRun, EveryDescriptionAndEveryArticleReadsAsItsFilesSay) {
  const SampleFiles files;
  ReaderRun run(kSample);
  run.host.type(milliseconds(100), kDialogKeys, milliseconds(100));
  Script s{run.host, seconds(3)};

  struct ScreenCheck {
    Nanos at;
    std::string what;
    std::function<void(const Frame&, const State&)> check;
  };
  std::vector<ScreenCheck> checks;

  for (int item : kArticleItems) {
    const std::string name(1, articleLetter(item));
    const std::vector<ArticleLine> lines = files.article(item);
    const auto lastTop =
        static_cast<std::size_t>(((lines.size() * kArticleLineLength - kArticleLineLength) /
                                  (kArticleLinesPerScreen * kArticleLineLength)) *
                                 kArticleLinesPerScreen);
    const std::size_t pages = lastTop / kArticleLinesPerScreen;

    s.click(cellX(item), cellY(item), 2);
    const std::vector<std::uint8_t> panel =
        expectedPanel(files.font, files.descriptions.texts[static_cast<std::size_t>(item)]);
    checks.push_back({s.now(), "description " + name,
                      [panel](const Frame& f, const State&) { EXPECT_EQ(panelOf(f), panel); }});

    s.click(cellX(item), cellY(item), 1);
    const auto screen = [&files, lines](std::size_t first) {
      return expectedTextArea(files.font, lines, first);
    };
    // The pointer stays where the click was, over the text when the cell lies low enough.
    checks.push_back({s.now(), name + " opened",
                      [first = withPointer(screen(0), files.pointer, cellX(item), cellY(item),
                                           kTextArea)](const Frame& f, const State& st) {
                        EXPECT_EQ(textAreaOf(f), first);
                        EXPECT_EQ(st.ArticleTop, 0);
                      }});
    // Forward with the bar to the last screen, and once more: it stays there.
    for (std::size_t p = 0; p <= pages; ++p) s.click(kForwardX, kBarY, 1);
    checks.push_back({s.now(), name + " last screen by the bar",
                      [last = screen(lastTop), lastTop](const Frame& f, const State& st) {
                        EXPECT_EQ(textAreaOf(f), last);
                        EXPECT_EQ(st.ArticleTop,
                                  static_cast<std::int16_t>(lastTop * kArticleLineLength));
                      }});
    for (std::size_t p = 0; p <= pages; ++p) s.key(scan::kUp);
    checks.push_back(
        {s.now(), name + " back to the top by the arrows",
         [first = screen(0)](const Frame& f, const State&) { EXPECT_EQ(textAreaOf(f), first); }});
    for (std::size_t p = 0; p <= pages; ++p) s.key(scan::kDown);
    checks.push_back({s.now(), name + " last screen by the arrows",
                      [last = screen(lastTop)](const Frame& f, const State&) {
                        EXPECT_EQ(textAreaOf(f), last);
                      }});
    // A line back with the right button, then to the start with the right button on exit.
    s.click(38 + 5, kBarY, 2);
    if (lastTop > 0) {
      checks.push_back({s.now(), name + " a line back",
                        [prev = screen(lastTop - 1)](const Frame& f, const State&) {
                          EXPECT_EQ(textAreaOf(f), prev);
                        }});
    }
    s.click(kExitX, kBarY, 2);
    checks.push_back(
        {s.now(), name + " back to the start",
         [first = screen(0)](const Frame& f, const State&) { EXPECT_EQ(textAreaOf(f), first); }});
    s.click(kExitX, kBarY, 1);
    checks.push_back({s.now(), name + " left", [&files](const Frame& f, const State& st) {
                        // The panel is cleared, and the menu's pointer stands on it at the mouse.
                        EXPECT_EQ(panelOf(f),
                                  withPointer(std::vector<std::uint8_t>(kPixelCount, 0),
                                              files.pointer, kExitX, kBarY, kDescriptionPanel));
                        EXPECT_TRUE(showsPointerAt(f, files.pointer, kExitX, kBarY));
                        EXPECT_EQ(st.ArticleClosed, 0);
                        EXPECT_TRUE(st.CurrentPage == 2 || st.CurrentPage == 3);
                      }});
  }
  s.click(cellX(22), cellY(22), 1);

  std::size_t next = 0;
  Frame latest;
  run.host.watch = [&](const Frame& f) {
    if (f.changed) latest = f;
    while (next < checks.size() && f.time >= checks[next].at) {
      SCOPED_TRACE(checks[next].what);
      checks[next].check(latest, run.st);
      ++next;
    }
  };
  ASSERT_EQ(run.start(), 0);
  EXPECT_EQ(next, checks.size()) << "every step was looked at";
  EXPECT_EQ(run.pc.vga().unmodelledWrites(), 0u);
  EXPECT_EQ(run.pc.heap().bytesInUse(), 0u);
}

}  // namespace
}  // namespace mag::testing
