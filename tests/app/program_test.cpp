// Whole runs of the reader on the headless machine, from the first dialog key to the exit
// code: the screens at the key moments, the player calls and the ways a run ends.
#include "app/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/module.h"
#include "host/headless/headless_host.h"
#include "module_fixture.h"
#include "music/player.h"
#include "reader_issue.h"
#include "temp_dir.h"

namespace mag::testing {
namespace {

constexpr std::uint32_t kOverlayBytes = 3000;
constexpr const char* kWaitLine = "Wait while initializing !!!!!";

enum class ModuleFile { Playable, Missing, Garbage };

// A complete issue directory with a player overlay of kOverlayBytes and, as asked, a module.
struct Issue {
  TempDir dir;
  HeadlessHost host;
  Pc pc{host, dir.path()};
  State st;  // after the host: the player lets go of the host's audio first

  explicit Issue(ModuleFile module = ModuleFile::Playable, bool overlay = true) {
    host.setCaptureFrames(true);
    st.TitleMs = 0;
    ReaderIssue().write(dir);
    std::filesystem::remove(dir.path() / "GoldPlay.ovl");
    std::filesystem::remove(dir.path() / "magissu1.mod");
    if (overlay) dir.write("GoldPlay.ovl", std::vector<std::uint8_t>(kOverlayBytes, 0x90));
    if (module == ModuleFile::Playable) dir.write("magissu1.mod", encodeModule(squareModule()));
    if (module == ModuleFile::Garbage)
      dir.write("magissu1.mod", std::vector<std::uint8_t>(700, 0x55));
  }

  int start() { return RunProgram(pc, st); }

  std::vector<std::string> operations() const {
    std::vector<std::string> names;
    for (const PlayerCall& call : PlayerCallLog(st)) names.push_back(call.operation);
    return names;
  }
  const PlayerCall* call(const std::string& operation) const {
    for (const PlayerCall& c : PlayerCallLog(st)) {
      if (c.operation == operation) return &c;
    }
    return nullptr;
  }
};

std::string rowOf(const Frame& frame, int row) {
  std::string s;
  for (int column = 0; column < 80; ++column)
    s += static_cast<char>(frame.chars[row * 80 + column]);
  return s;
}

std::string rowOf(const Vga& vga, int row) {
  std::string s;
  for (int column = 0; column < 80; ++column) s += static_cast<char>(vga.textChar(0, column, row));
  return s;
}

std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

bool showsAnyOf(const Frame& frame, std::uint8_t ch) {
  for (std::uint8_t c : frame.chars) {
    if (c == ch) return true;
  }
  return false;
}

// The last frame latched before time t.
const Frame* frameBefore(const HeadlessHost& host, Nanos t) {
  const Frame* last = nullptr;
  for (const Frame& f : host.frames()) {
    if (f.time >= t) break;
    last = &f;
  }
  return last;
}

struct Prompt {
  int column, row;
  const char* title;
  int titleColumn, titleRow;
};
const Prompt kDevicePrompt{.column = 15,
                           .row = 19,
                           .title = "Auswahl des Soundtreibers:",
                           .titleColumn = 11,
                           .titleRow = 5};
const Prompt kPortPrompt{
    .column = 9, .row = 22, .title = "Portadresse:", .titleColumn = 5, .titleRow = 3};
const Prompt kIrqPrompt{
    .column = 27, .row = 11, .title = "IRQ-Auswahl:", .titleColumn = 24, .titleRow = 3};
const Prompt kDmaPrompt{
    .column = 27, .row = 22, .title = "DMA-Auswahl:", .titleColumn = 24, .titleRow = 14};
const Prompt kRatePrompt{
    .column = 50, .row = 22, .title = "Auswahl Replay-Rate:", .titleColumn = 45, .titleRow = 3};

struct RunCase {
  const char* name;
  const char* keys;
  std::vector<std::int32_t> configure;  // device, divisor, DMA, IRQ, port
  std::vector<Prompt> prompts;          // the box each key answers
};

class WholeRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(WholeRunTest, FromTheDialogToTheShutdown) {
  const RunCase& c = GetParam();
  Issue run;
  // Leftovers the program must not depend on.
  run.st.ItemIndex = 21;
  run.st.PaletteLoaded = 1;
  run.st.ArticleTop = 7;
  run.st.Regs = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const Nanos firstKey = milliseconds(1000);
  const Nanos gap = milliseconds(400);
  run.host.type(firstKey, c.keys, gap);
  // Out through the left quit cell once the menu is up.
  run.host.click(seconds(8), 2 * 100, 110, 1);

  ASSERT_EQ(run.start(), 0);

  // Each key answers the box on screen when it was typed, asked and not yet answered.
  for (std::size_t i = 0; i < c.prompts.size(); ++i) {
    const Prompt& p = c.prompts[i];
    SCOPED_TRACE(::testing::Message() << "before key " << i + 1 << ", " << p.title);
    const Frame* f = frameBefore(run.host, firstKey + static_cast<Nanos>(i) * gap);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, Frame::Kind::Text);
    EXPECT_EQ(f->textPage, 0);
    EXPECT_EQ(rowOf(*f, p.titleRow)
                  .substr(static_cast<std::size_t>(p.titleColumn), std::string(p.title).size()),
              p.title);
    EXPECT_EQ(rowOf(*f, p.row).substr(static_cast<std::size_t>(p.column), 9), "Auswahl: ");
  }

  // The player's calls in their order, each acting, with the answers of the dialog.
  std::vector<std::string> expected = {"LoadPlayer", "ConfigurePlayer", "InitPlayer", "LoadModule",
                                       "StartMusic"};
  expected.insert(expected.end(), 65, "SetVolume");
  expected.insert(expected.end(), {"StopMusic", "ClosePlayer", "UnloadPlayer"});
  EXPECT_EQ(run.operations(), expected);
  for (const PlayerCall& call : PlayerCallLog(run.st)) EXPECT_TRUE(call.acted) << call.operation;
  const PlayerCall* load = run.call("LoadPlayer");
  const PlayerCall* configure = run.call("ConfigurePlayer");
  const PlayerCall* module = run.call("LoadModule");
  const PlayerCall* start = run.call("StartMusic");
  ASSERT_TRUE(load && configure && module && start);
  EXPECT_EQ(load->text, "GoldPlay.ovl");
  EXPECT_EQ(load->at, 0) << "the player is loaded before anything is drawn";
  EXPECT_EQ(configure->numbers, c.configure);
  EXPECT_GE(configure->at, firstKey + static_cast<Nanos>(c.prompts.size() - 1) * gap);
  EXPECT_EQ(module->text, "magissu1.mod");

  // The wait: the line alone at the top-left of a blank screen for 2000 ms, then the pictures
  // (all loaded within a frame on this machine) and the music.
  EXPECT_GE(start->at - module->at, milliseconds(2000));
  EXPECT_LT(start->at - module->at, milliseconds(2000 + 50));
  const Frame* waiting = nullptr;
  for (const Frame& f : run.host.frames()) {
    if (f.time > module->at) {
      waiting = &f;
      break;
    }
  }
  ASSERT_NE(waiting, nullptr);
  EXPECT_LT(waiting->time, module->at + milliseconds(15));
  EXPECT_EQ(rowOf(*waiting, 0), padded(kWaitLine));
  for (int row = 1; row < 25; ++row) EXPECT_EQ(rowOf(*waiting, row), padded("")) << "row " << row;
  const Frame* lastWaiting = frameBefore(run.host, start->at);
  ASSERT_NE(lastWaiting, nullptr);
  EXPECT_EQ(rowOf(*lastWaiting, 0), padded(kWaitLine));

  // Shutdown: through mode 13h (its palette is left in the DAC) to text mode 02h, set with
  // the whole AX word; all memory given back.
  EXPECT_EQ(run.pc.vga().mode(), Vga::Mode::Text02);
  EXPECT_EQ(run.st.Regs.ax, 0x0002);
  EXPECT_EQ(run.pc.vga().dac(1), (std::array<std::uint8_t, 3>{0, 0, 42}));
  EXPECT_EQ(run.pc.heap().bytesInUse(), 0u);
  EXPECT_FALSE(run.st.PlayerLoaded);
  EXPECT_EQ(run.pc.vga().unmodelledWrites(), 0u);

  EXPECT_EQ(run.st.ItemIndex, 21);
  EXPECT_EQ(run.st.PaletteLoaded, 1);
  EXPECT_EQ(run.st.ArticleTop, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WholeRunTest,
    ::testing::Values(RunCase{"SoundBlaster",
                              "bbaae",
                              {3, 60, 0, 5, 0x220},
                              {kDevicePrompt, kPortPrompt, kIrqPrompt, kDmaPrompt, kRatePrompt}},
                      RunCase{"SoundBlasterProUpperCase",
                              "CGBBJ",
                              {6, 33, 1, 7, 0x270},
                              {kDevicePrompt, kPortPrompt, kIrqPrompt, kDmaPrompt, kRatePrompt}},
                      RunCase{"PcSpeaker", "ah", {4, 43, 0, 0, 0}, {kDevicePrompt, kRatePrompt}}),
    [](const auto& p) { return std::string(p.param.name); });

class ModuleNotFoundTest : public ::testing::TestWithParam<ModuleFile> {};

TEST_P(ModuleNotFoundTest, EndsInTextModeWithTheLineAndAFailingExitCode) {
  Issue run(GetParam());
  run.host.type(milliseconds(1000), "bbaae", milliseconds(200));
  EXPECT_EQ(run.start(), 1);

  EXPECT_EQ(rowOf(run.pc.vga(), 0), padded("Module Not Found"));
  for (int row = 1; row < 25; ++row) EXPECT_EQ(rowOf(run.pc.vga(), row), padded(""));
  // No mode was ever set: still the text mode DOS left, the DAC never loaded.
  EXPECT_EQ(run.pc.vga().mode(), Vga::Mode::Text03);
  EXPECT_EQ(run.pc.vga().dac(1), (std::array<std::uint8_t, 3>{0, 0, 0}));
  for (const Frame& f : run.host.frames()) {
    EXPECT_EQ(f.kind, Frame::Kind::Text);
    EXPECT_NE(rowOf(f, 0), padded(kWaitLine));
  }

  // The player is released: stop and close find no module and do nothing, unload frees it.
  EXPECT_EQ(run.operations(),
            (std::vector<std::string>{"LoadPlayer", "ConfigurePlayer", "InitPlayer", "LoadModule",
                                      "StopMusic", "ClosePlayer", "UnloadPlayer"}));
  EXPECT_NE(run.st.PlayerError, 0);
  EXPECT_FALSE(run.call("StopMusic")->acted);
  EXPECT_FALSE(run.call("ClosePlayer")->acted);
  EXPECT_FALSE(run.st.PlayerLoaded);
  EXPECT_EQ(run.pc.heap().bytesInUse(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleNotFoundTest,
                         ::testing::Values(ModuleFile::Missing, ModuleFile::Garbage),
                         [](const auto& p) {
                           return std::string(p.param == ModuleFile::Missing ? "Missing"
                                                                             : "Garbage");
                         });

TEST(ProgramEnds, MissingPlayerStopsBeforeTheFirstBox) {
  Issue run(ModuleFile::Playable, /*overlay=*/false);
  run.host.type(milliseconds(1000), "bbaae");
  EXPECT_EQ(run.start(), 2);
  EXPECT_EQ(rowOf(run.pc.vga(), 0).substr(0, 16), "Runtime error 2:");
  EXPECT_NE(rowOf(run.pc.vga(), 0).find("GoldPlay.ovl"), std::string::npos);
  for (const Frame& f : run.host.frames()) {
    EXPECT_FALSE(showsAnyOf(f, 176)) << "the curtain came down";
    EXPECT_FALSE(showsAnyOf(f, 201)) << "a box was drawn";
  }
  EXPECT_EQ(run.operations(), std::vector<std::string>{"LoadPlayer"});
  EXPECT_FALSE(run.host.scriptDone()) << "no key was read";
}

TEST(ProgramEnds, NoRoomForThePictureBufferStopsBeforeTheWait) {
  Issue run;
  // Room for the player's overlay, not for the 65000-byte picture buffer as well.
  run.pc.heap().setHeapLimit(kOverlayBytes + 60000);
  run.host.type(milliseconds(1000), "ae");
  EXPECT_EQ(run.start(), 203);
  EXPECT_EQ(rowOf(run.pc.vga(), 0).substr(0, 18), "Runtime error 203:");
  EXPECT_EQ(run.operations(), (std::vector<std::string>{"LoadPlayer", "ConfigurePlayer",
                                                        "InitPlayer", "LoadModule"}));
  EXPECT_EQ(run.st.PlayerError, 0);
  for (const Frame& f : run.host.frames()) EXPECT_NE(rowOf(f, 0), padded(kWaitLine));
}

}  // namespace
}  // namespace mag::testing
