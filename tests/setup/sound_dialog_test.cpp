// The German sound dialog: key scripts against the settings they give and the screens the
// user sees.
#include "setup/sound_dialog.h"

#include <string>
#include <vector>

#include "setup/text_screen.h"
#include "text_screen_model.h"

namespace mag::testing {
namespace {

// The boxes as the user must see them, written out here on their own so a slip in the
// program's tables shows.
struct Place {
  // A screen position as a column and a row, both zero-based, as the model's Screen takes them.
  int x, y;
};
// Everything one dialog box leaves on screen, laid out by hand so the tests do not read the
// dialog's own tables.
struct BoxLook {
  struct {
    int x1, y1, x2, y2;
  } frame;
  Place titleAt;
  std::string title;
  // Entries go one per row downward: the seven port entries start at row 4 and end at row 10.
  Place entryAt;  // the first entry; one a row from there down
  std::vector<std::string> entries;
  // Where the "Auswahl:" prompt and the echoed key are written.
  Place promptAt;
};

const BoxLook kDevice{
    .frame = {.x1 = 10, .y1 = 4, .x2 = 50, .y2 = 20},
    .titleAt = {.x = 11, .y = 5},
    .title = "Auswahl des Soundtreibers:",
    .entryAt = {.x = 12, .y = 6},
    .entries = {"A: PC-Qu\x84ker", "B: Soundblaster", "C: Soundblaster Pro"},
    .promptAt = {.x = 15, .y = 19},
};
const BoxLook kPort{
    .frame = {.x1 = 4, .y1 = 2, .x2 = 22, .y2 = 23},
    .titleAt = {.x = 5, .y = 3},
    .title = "Portadresse:",
    .entryAt = {.x = 6, .y = 4},
    .entries = {"A: 210", "B: 220", "C: 230", "D: 240", "E: 250", "F: 260", "G: 270"},
    .promptAt = {.x = 9, .y = 22},
};
const BoxLook kIrq{
    .frame = {.x1 = 23, .y1 = 2, .x2 = 43, .y2 = 12},
    .titleAt = {.x = 24, .y = 3},
    .title = "IRQ-Auswahl:",
    .entryAt = {.x = 25, .y = 4},
    .entries = {"A: 5", "B: 7"},
    .promptAt = {.x = 27, .y = 11},
};
const BoxLook kDma{
    .frame = {.x1 = 23, .y1 = 13, .x2 = 43, .y2 = 23},
    .titleAt = {.x = 24, .y = 14},
    .title = "DMA-Auswahl:",
    .entryAt = {.x = 25, .y = 15},
    .entries = {"A: 0", "B: 1"},
    .promptAt = {.x = 27, .y = 22},
};
const BoxLook kRate{
    .frame = {.x1 = 44, .y1 = 2, .x2 = 74, .y2 = 23},
    .titleAt = {.x = 45, .y = 3},
    .title = "Auswahl Replay-Rate:",
    .entryAt = {.x = 46, .y = 4},
    .entries = {"A:  4000 kHz", "B:  8000 kHz", "C: 12000 kHz", "D: 16000 kHz", "E: 20000 kHz",
                "F: 22000 kHz", "G: 24000 kHz", "H: 28000 kHz", "I: 32000 kHz", "J: 36000 kHz"},
    .promptAt = {.x = 50, .y = 22},
};

// A box drawn over the screen, answered with `echo` (nothing when it is still asking).
void paint(Screen& s, const BoxLook& box, const std::string& echo) {
  s.box(box.frame.x1, box.frame.y1, box.frame.x2, box.frame.y2);
  s.text(box.titleAt.x, box.titleAt.y, box.title);
  for (std::size_t i = 0; i < box.entries.size(); ++i) {
    s.text(box.entryAt.x, box.entryAt.y + static_cast<int>(i), box.entries[i]);
  }
  s.text(box.promptAt.x, box.promptAt.y, "Auswahl:" + echo);
}

// The page CurtainFill with character 176 should leave, with every cell in the helpers' bright
// attribute.
Screen curtain() {
  Screen s;
  s.fill({176, kBright});
  return s;
}

// Positional aggregate initialization, so the arguments fill the record's members in their
// declaration order; the cases below rely on this order.
SoundSettingsRecord settings(std::uint16_t device, std::uint16_t rate, std::uint16_t dma,
                             std::uint16_t irq, std::uint16_t port) {
  return {device, rate, dma, irq, port};
}

// Turns the record into text so a failing comparison names every field, not just "not equal".
std::string describe(const SoundSettingsRecord& s) {
  return "device " + std::to_string(s.DeviceCode) + ", rate " + std::to_string(s.RateDivisor) +
         ", dma " + std::to_string(s.DmaChannel) + ", irq " + std::to_string(s.IrqLine) +
         ", port " + std::to_string(s.PortBase);
}

// A key as the host receives it: a scan code plus the character code, which is 0 for keys such as
// the up arrow.
struct Key {
  std::uint8_t scan;
  std::uint8_t ch;
};

// Every character is turned into one key press, with its scan code looked up by scanCodeOf.
std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back({scanCodeOf(c), static_cast<std::uint8_t>(c)});
  return keys;
}

// Queues the keys 100 ms apart, starting at 100 ms, so each one arrives after the dialog has begun
// waiting.
void script(HeadlessHost& host, const std::vector<Key>& keys) {
  Nanos at = milliseconds(100);
  for (const Key& k : keys) {
    host.key(at, k.scan, k.ch);
    at += milliseconds(100);
  }
}

struct Answer {
  const BoxLook* box;
  std::string echo;
};

struct DialogCase {
  const char* name;
  std::vector<Key> keys;
  SoundSettingsRecord before;
  SoundSettingsRecord after;
  // For "bbaae" the boxes are device "b", port "b", irq "a", dma "a" and rate "e", giving device
  // 3, port 0x220, irq 5, dma 0 and rate 60.
  std::vector<Answer> boxes;  // the boxes in the order they are drawn, with their echoes
};

// Keys not listed in a box leave that field unchanged but are still echoed. In
// "KeysPastEachTableChangeNothing", 'h' lies past port G, 'c' past irq and dma B, and 'k' past
// rate J, so only the device changes, from 0 to 6. Device keys other than B and C, including an
// unlisted '7', skip the three card boxes unless the record already held a card code, as case
// "HeldSoundBlasterCodeAsksForTheCard" shows with code 3.
std::vector<DialogCase> dialogCases() {
  const Key up{scan::kUp, 0};
  // Only four keys for five boxes: after the up arrow at the DMA box, the rate box receives 'H'
  // with no further key queued, and rate 43 is the same value that 'h' gives.
  std::vector<Key> upAtDma = typed("baa");
  upAtDma.push_back(up);
  return {
      {"SoundBlasterLowerCase",
       typed("bbaae"),
       {},
       settings(3, 60, 0, 5, 0x220),
       {{&kDevice, "b"}, {&kPort, "b"}, {&kIrq, "a"}, {&kDma, "a"}, {&kRate, "e"}}},
      {"SoundBlasterProUpperCase",
       typed("CGBBJ"),
       {},
       settings(6, 33, 1, 7, 0x270),
       {{&kDevice, "C"}, {&kPort, "G"}, {&kIrq, "B"}, {&kDma, "B"}, {&kRate, "J"}}},
      {"PcSpeakerSkipsTheCardBoxes",
       typed("ae"),
       {},
       settings(4, 60, 0, 0, 0),
       {{&kDevice, "a"}, {&kRate, "e"}}},
      {"PcSpeakerKeepsTheCardSettingsItHeld",
       typed("Ad"),
       settings(0, 0, 1, 7, 0x240),
       settings(4, 75, 1, 7, 0x240),
       {{&kDevice, "A"}, {&kRate, "d"}}},
      {"UnlistedDeviceKeyIsEchoedAndIgnored",
       typed("7h"),
       {},
       settings(0, 43, 0, 0, 0),
       {{&kDevice, "7"}, {&kRate, "h"}}},
      {"HeldSoundBlasterCodeAsksForTheCard",
       typed("xgbbi"),
       settings(3, 0, 0, 0, 0),
       settings(3, 37, 1, 7, 0x270),
       {{&kDevice, "x"}, {&kPort, "g"}, {&kIrq, "b"}, {&kDma, "b"}, {&kRate, "i"}}},
      {"KeysPastEachTableChangeNothing",
       typed("chcck"),
       settings(0, 99, 1, 7, 0x230),
       settings(6, 99, 1, 7, 0x230),
       {{&kDevice, "c"}, {&kPort, "h"}, {&kIrq, "c"}, {&kDma, "c"}, {&kRate, "k"}}},
      {"EscapeAndDigitsAreEchoed",
       typed("b\x1b"
             "1 f"),
       {},
       settings(3, 54, 0, 0, 0),
       {{&kDevice, "b"}, {&kPort, "\x1b"}, {&kIrq, "1"}, {&kDma, " "}, {&kRate, "f"}}},
      {"UpArrowAtDmaAnswersTheRateBoxWithH",
       upAtDma,
       {},
       settings(3, 43, 0, 5, 0x210),
       {{&kDevice, "b"},
        {&kPort, "a"},
        {&kIrq, "a"},
        {&kDma, std::string(1, '\0')},
        {&kRate, "H"}}},
  };
}

class DialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogTest, SettingsAndFinalScreen) {
  const DialogCase& c = GetParam();
  Machine m;
  m.st.SoundSettings = c.before;
  script(m.host, c.keys);
  m.run([&] {
    // Page 0, then the curtain, then the dialog. This is the order the expected screen is built
    // in, from curtain() plus the boxes.
    SelectTextPage(m.pc, m.st, 0);
    CurtainFill(m.pc, m.st, 176);
    SoundSetupDialog(m.pc, m.st);
  });
  EXPECT_EQ(describe(m.st.SoundSettings), describe(c.after));

  Screen expected = curtain();
  for (const Answer& a : c.boxes) paint(expected, *a.box, a.echo);
  EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), expected));
  EXPECT_EQ(m.pc.vga().activePage(), 0);
  EXPECT_EQ(m.st.TextPage, 0);
  // A leftover key would mean the dialog asked fewer questions than the case expects.
  EXPECT_TRUE(m.host.scriptDone()) << "every key is taken";
}

INSTANTIATE_TEST_SUITE_P(Scripts, DialogTest, ::testing::ValuesIn(dialogCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// After 'a' only the rate box follows, so most of the device box stays visible around it.
TEST(DialogScreens, PcSpeakerLeavesTheDeviceAnswerInView) {
  Machine m;
  script(m.host, typed("ae"));
  m.run([&] { SoundSetupDialog(m.pc, m.st); });
  const Vga& vga = m.pc.vga();
  auto row = [&](int column, int r, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(vga.textChar(0, column + i, r));
    return s;
  };
  EXPECT_EQ(row(15, 19, 9), "Auswahl:a");
  EXPECT_EQ(row(12, 6, 12), "A: PC-Qu\x84ker");
  // The device box's top-left corner at (10,4) lies left of column 44 and stays uncovered.
  EXPECT_EQ(vga.textChar(0, 10, 4), 201);
  // The rate box covers the device box from column 44 on, its right edge included.
  EXPECT_EQ(vga.textChar(0, 44, 4), 186);
  // (50,20) was the device box's bottom-right corner, but it now falls inside the rate box, whose
  // blank interior spans columns 45 to 73 and rows 3 to 22.
  EXPECT_EQ(vga.textChar(0, 50, 20), ' ');
}

TEST(DialogScreens, SoundBlasterBoxesCoverTheDeviceBox) {
  Machine m;
  script(m.host, typed("bbaae"));
  m.run([&] { SoundSetupDialog(m.pc, m.st); });
  // Only the four later boxes remain between columns 4 and 74 of rows 2 to 23.
  Screen expected = Screen::ofPage(m.pc.vga(), 0);
  paint(expected, kPort, "b");
  paint(expected, kIrq, "a");
  paint(expected, kDma, "a");
  paint(expected, kRate, "e");
  EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), expected));
  for (int r = 2; r <= 23; ++r) {
    for (int column = 4; column <= 74; ++column) {
      const std::uint8_t ch = m.pc.vga().textChar(0, column, r);
      EXPECT_NE(ch, 0x84) << "the device box's umlaut still shows at " << column << "," << r;
    }
  }
}

// Every entry of every table, by its lower-case and its upper-case letter.
TEST(DialogKeyTables, EveryEntrySetsItsValue) {
  struct Table {
    const char* name;
    std::string before;  // keys that lead to the box
    std::string after;   // keys that finish the dialog (on the PC-speaker path: its rate)
    std::vector<std::uint16_t> values;
    // A pointer to a member, so one loop can check whichever field a table sets.
    std::uint16_t SoundSettingsRecord::*field;
  };
  const std::vector<Table> tables = {
      {"device", "", "aaaa", {4, 3, 6}, &SoundSettingsRecord::DeviceCode},
      {"port",
       "b",
       "aaa",
       {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270},
       &SoundSettingsRecord::PortBase},
      {"irq", "ba", "aa", {5, 7}, &SoundSettingsRecord::IrqLine},
      {"dma", "baa", "a", {0, 1}, &SoundSettingsRecord::DmaChannel},
      {"rate",
       "a",
       "",
       {298, 149, 99, 75, 60, 54, 50, 43, 37, 33},
       &SoundSettingsRecord::RateDivisor},
  };
  for (const Table& t : tables) {
    for (std::size_t i = 0; i < t.values.size(); ++i) {
      for (char base : {'a', 'A'}) {
        // The i-th entry's letter, for example 'a' + 2 gives 'c', the third entry.
        const char key = static_cast<char>(base + i);
        SCOPED_TRACE(::testing::Message() << t.name << " key " << key);
        Machine m;
        // A value that no table holds, so the check below fails if the key did not write the
        // field.
        m.st.SoundSettings.*t.field = 0xBEEF;
        // Device value 4 (key a) goes straight to the rate box, so it needs one key after it
        // instead of the four that the card path takes.
        const bool speaker = t.field == &SoundSettingsRecord::DeviceCode && t.values[i] == 4;
        script(m.host, typed(t.before + key + (speaker ? "a" : t.after)));
        m.run([&] { SoundSetupDialog(m.pc, m.st); });
        EXPECT_EQ(m.st.SoundSettings.*t.field, t.values[i]);
        EXPECT_TRUE(m.host.scriptDone());
      }
    }
  }
}

TEST(PromptChoice, EchoesTheKeyBehindTheColon) {
  // Each key is echoed as its character code, so for the up arrow a 0 byte follows the colon.
  for (Key key : {Key{scanCodeOf('q'), 'q'}, Key{scan::kEscape, 27}, Key{scan::kUp, 0}}) {
    Machine m;
    script(m.host, {key});
    m.run([&] { PromptChoice(m.pc, m.st, 27, 11); });
    EXPECT_EQ(m.st.DialogKey, key.ch);
    Screen expected;
    expected.text(27, 11, "Auswahl:" + std::string(1, static_cast<char>(key.ch)));
    EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), expected));
    // The column after the echo: 27 plus the 8 characters of "Auswahl:" plus 1 gives 36.
    EXPECT_EQ(m.pc.vga().cursorColumn(0), 36);
    EXPECT_EQ(m.pc.vga().cursorRow(0), 11);
  }
}

TEST(RunSoundSetup, CurtainThenBoxesThenABlankScreen) {
  Machine m;
  m.host.setCaptureFrames(true);
  m.st.TextPage = 0x0103;  // whatever the word held, the setup starts on page 0
  // Late enough for the 500 ms curtain and the drawing of the first box to finish before any key
  // arrives.
  const Nanos firstKey = milliseconds(2000);
  m.host.type(firstKey, "bbaae");
  m.run([&] { RunSoundSetup(m.pc, m.st); });
  EXPECT_EQ(describe(m.st.SoundSettings), describe(settings(3, 60, 0, 5, 0x220)));

  // Blank screen, page 0 on display, the console cursor top-left.
  EXPECT_TRUE(SameScreen(Screen::ofPage(m.pc.vga(), 0), Screen{}));
  EXPECT_EQ(m.pc.vga().activePage(), 0);
  EXPECT_EQ(m.st.TextPage, 0);
  EXPECT_EQ(m.pc.console().whereX(), 1);
  EXPECT_EQ(m.pc.console().whereY(), 1);

  // Before the first key: the curtain came down over 500 ms, then the device box asks.
  Screen asking = curtain();
  paint(asking, kDevice, "");
  const Frame* lastBeforeKey = nullptr;
  const Frame* firstFull = nullptr;
  for (const Frame& f : m.host.frames()) {
    if (f.time >= firstKey) break;
    lastBeforeKey = &f;
    // Index 24 * 80 + 79 = 1999 is the last cell of the page, so the first frame with the shade
    // there is the one in which the curtain has reached the bottom row.
    if (firstFull == nullptr && f.chars[24 * 80 + 79] == 176) firstFull = &f;
  }
  ASSERT_NE(lastBeforeKey, nullptr);
  EXPECT_TRUE(SameScreen(Screen::ofFrame(*lastBeforeKey), asking));
  ASSERT_NE(firstFull, nullptr);
  EXPECT_GE(firstFull->time, milliseconds(500));
  // The 20 ms margin allows for the frame that shows the last row arriving a little after that row
  // is written.
  EXPECT_LT(firstFull->time, milliseconds(520));
}

// The dialog takes any key; when its answers leave the run silent, the user is told why, once.
TEST(RunSoundSetup, SaysWhenTheAnswersLeaveTheRunSilent) {
  struct Case {
    const char* keys;
    std::vector<std::string> notices;
  } cases[] = {
      {"ah", {}},
      {"bbaae", {}},
      {"\r\r", {"no sound: no device chosen in the dialog"}},
      {"zzzzz", {"no sound: no device chosen in the dialog"}},
      {"az", {"no sound: no replay rate chosen in the dialog"}},
      {"bzzz\r", {"no sound: no replay rate chosen in the dialog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Machine m;
    // At 600 ms, after the curtain has finished, the first key reaches the device box.
    m.host.type(milliseconds(600), c.keys);
    m.run([&] { RunSoundSetup(m.pc, m.st); });
    EXPECT_EQ(m.host.notices(), c.notices);
  }
}

}  // namespace
}  // namespace mag::testing
