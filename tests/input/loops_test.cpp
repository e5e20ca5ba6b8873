// The input waits and the keyboard poll: one pass per return while a button is held, keys taken
// one a pass in the article loop and left waiting in the menu loop, and what a poll sets.
#include "input/loops.h"

#include "host/frame_clock.h"
#include "host/scan_codes.h"
#include "reader_machine.h"

namespace mag::testing {
namespace {

// Values no poll would leave, to see what a poll keeps.
void markKeyState(State& st) {
  st.KeyChar = 0x55;
  st.KeyScan = 0x66;
  st.KeyKind = 0x77;
  // PollKeyTest expects MouseButtons to be 1 once a key is taken, while with no key waiting the 9
  // stays.
  st.MouseButtons = 9;
}

TEST(PollKeyboardTest, NoKeyWaitingChangesOnlyKeyKind) {
  ReaderMachine m;
  markKeyState(m.st);
  // A read of the key would wait for one that never comes: the headless run would give up.
  PollKeyboard(m.pc, m.st);
  // With no key waiting, only KeyKind changes, to kKeyNone, and the queue stays empty.
  EXPECT_EQ(m.st.KeyKind, kKeyNone);
  EXPECT_EQ(m.st.KeyChar, 0x55);
  EXPECT_EQ(m.st.KeyScan, 0x66);
  EXPECT_EQ(m.st.MouseButtons, 9);
  EXPECT_TRUE(m.pc.keyboard().empty());
}

struct KeyCase {
  const char* name;
  KeyStroke key;
  std::uint8_t ch, scanCode, kind;  // KeyChar, KeyScan and KeyKind after the poll
};

class PollKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PollKeyTest, TakesExactlyTheKeyExamined) {
  const KeyCase& c = GetParam();
  ReaderMachine m;
  markKeyState(m.st);
  m.pc.keyboard().push(c.key);
  // A space waits behind the examined key, so the test can show that the poll took one key and no
  // more.
  m.pc.keyboard().push({scan::kSpace, ' '});
  PollKeyboard(m.pc, m.st);
  EXPECT_EQ(m.st.KeyChar, c.ch);
  EXPECT_EQ(m.st.KeyScan, c.scanCode);
  EXPECT_EQ(m.st.KeyKind, c.kind);
  EXPECT_EQ(m.st.MouseButtons, 1);
  ASSERT_EQ(m.pc.keyboard().size(), 1);
  EXPECT_EQ(m.pc.keyboard().peek()->character, ' ');
}

// An ordinary key sets KeyChar and leaves KeyScan at 0; a key with character 0 sets KeyScan and
// leaves KeyChar at 0. Example: {0x1E, 0x61} gives KeyChar 0x61 and KeyScan 0.
const KeyCase kKeyCases[] = {
    {.name = "LetterA", .key = {0x1E, 0x61}, .ch = 0x61, .scanCode = 0, .kind = kKeyAscii},
    {.name = "Escape", .key = {scan::kEscape, 0x1B}, .ch = 0x1B, .scanCode = 0, .kind = kKeyAscii},
    {.name = "UpArrow", .key = {scan::kUp, 0}, .ch = 0, .scanCode = 0x48, .kind = kKeyExtended},
    {.name = "DownArrow", .key = {scan::kDown, 0}, .ch = 0, .scanCode = 0x50, .kind = kKeyExtended},
    {.name = "F1", .key = {scan::kF1, 0}, .ch = 0, .scanCode = scan::kF1, .kind = kKeyExtended},
};
INSTANTIATE_TEST_SUITE_P(Keys, PollKeyTest, ::testing::ValuesIn(kKeyCases), CaseName());

class LoopTest : public ::testing::Test {
 protected:
  ReaderMachine m;
  // Every loop test starts from the planar mode the loops draw in.
  void SetUp() override { InitPlanarMode(m.pc, m.st); }
};

TEST_F(LoopTest, HeldButtonRunsExactlyOnePassInEitherLoop) {
  m.st.CurrentPage = 1;
  // Right button held at (30, 40): the article loop returns after one frame, with the click
  // position recorded and no key.
  m.holdMouse({30, 40}, 2);
  std::uint64_t retraces = m.pc.retraceCount();
  ArticleInputLoop(m.pc, m.st);
  EXPECT_EQ(m.pc.retraceCount() - retraces, 1u);
  // The article loop works on pages 0 and 1: entered on page 1, it shows page 0 and sets the
  // pointer flag for page 1.
  EXPECT_EQ(m.st.CurrentPage, 0);
  EXPECT_EQ(m.st.MouseButtons, 2);
  EXPECT_EQ(m.st.PointerSaved, (std::array<std::uint8_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(m.st.KeyKind, kKeyNone);
  EXPECT_EQ(m.st.ClickX, 30);
  EXPECT_EQ(m.st.ClickY, 40);

  m.st.CurrentPage = 2;
  retraces = m.pc.retraceCount();
  MenuInputLoop(m.pc, m.st);
  EXPECT_EQ(m.pc.retraceCount() - retraces, 1u);
  EXPECT_EQ(m.shownPage(), 3) << "entered on page 2, page 3 is shown first";
  EXPECT_EQ(m.st.CurrentPage, 3);
  // The menu loop works on pages 2 and 3; after the article pass this leaves the flags for pages 1
  // and 2 set.
  EXPECT_EQ(m.st.PointerSaved, (std::array<std::uint8_t, 4>{0, 1, 1, 0}));
}

TEST_F(LoopTest, ButtonsUpKeepTheLoopGoingOneFrameAPass) {
  // Released now, pressed again five frames later: the loop passes every frame until then.
  m.st.CurrentPage = 2;
  // The press lands five frames after the start, so the loop runs 5 or 6 passes, depending on
  // where the press falls within a frame.
  const Nanos press = m.pc.now() + 5 * vga_timing::timeOf(vga_timing::kClocksPerFrame);
  m.host.mouseButtons(press, 1);
  const std::uint64_t retraces = m.pc.retraceCount();
  MenuInputLoop(m.pc, m.st);
  const auto passes = m.pc.retraceCount() - retraces;
  EXPECT_GE(passes, 5u);
  EXPECT_LE(passes, 6u);
  // Each pass flips between pages 2 and 3, so an odd number of passes ends on page 3.
  EXPECT_EQ(m.st.CurrentPage, passes % 2 == 1 ? 3 : 2);
  EXPECT_EQ(m.st.MouseButtons, 1);
}

TEST_F(LoopTest, KeyWithTheRightButtonHeldIsALeftPressAtThePointer) {
  m.st.CurrentPage = 1;
  m.holdMouse({77, 88}, 2);
  m.pc.keyboard().push({0x1E, 'a'});
  ArticleInputLoop(m.pc, m.st);
  // A waiting key with the right button held ends the pass as a left press, with the click at the
  // pointer.
  EXPECT_EQ(m.st.MouseButtons, 1);
  EXPECT_EQ(m.st.KeyKind, kKeyAscii);
  EXPECT_EQ(m.st.KeyChar, 'a');
  EXPECT_EQ(m.st.ClickX, 77);
  EXPECT_EQ(m.st.ClickY, 88);
  EXPECT_EQ(m.st.CurrentPage, 0);
}

TEST_F(LoopTest, ThreeKeysThreeOnePassReturns) {
  m.st.CurrentPage = 1;
  m.holdMouse({10, 10}, 0);
  const KeyStroke keys[] = {{scan::kUp, 0}, {0x1F, 's'}, {scan::kDown, 0}};
  for (const KeyStroke& k : keys) m.pc.keyboard().push(k);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(::testing::Message() << "key " << i + 1);
    const std::uint64_t retraces = m.pc.retraceCount();
    ArticleInputLoop(m.pc, m.st);
    EXPECT_EQ(m.pc.retraceCount() - retraces, 1u);
    EXPECT_EQ(m.pc.keyboard().size(), 2 - i);
    EXPECT_EQ(m.st.KeyChar, keys[i].character);
    // The 's' key has a character, so its KeyScan is expected to be 0; the arrows have character 0
    // and keep their scan code.
    EXPECT_EQ(m.st.KeyScan, keys[i].character == 0 ? keys[i].scan : 0);
    EXPECT_EQ(m.st.MouseButtons, 1);
    // One key per call, and each call flips the page: 0, 1, then 0.
    EXPECT_EQ(m.st.CurrentPage, i % 2 == 0 ? 0 : 1);
  }
}

TEST_F(LoopTest, KeysTypedAtTheMenuWaitForTheArticle) {
  markKeyState(m.st);
  m.pc.keyboard().push({scan::kDown, 0});
  m.pc.keyboard().push({0x10, 'q'});
  m.st.CurrentPage = 2;
  m.holdMouse({50, 50}, 1);
  MenuInputLoop(m.pc, m.st);
  // The menu loop takes no key: the queue and the marked key state stay as they were.
  EXPECT_EQ(m.pc.keyboard().size(), 2);
  EXPECT_EQ(m.st.KeyChar, 0x55);
  EXPECT_EQ(m.st.KeyScan, 0x66);
  EXPECT_EQ(m.st.KeyKind, 0x77);
  EXPECT_EQ(m.st.ClickX, 0) << "the menu loop leaves the click position alone";

  // No button is held, so the article loop returns only because a key is waiting, and it takes the
  // keys in the order they were typed.
  m.holdMouse({50, 50}, 0);
  m.st.CurrentPage = 1;
  ArticleInputLoop(m.pc, m.st);
  EXPECT_EQ(m.st.KeyKind, kKeyExtended);
  EXPECT_EQ(m.st.KeyScan, scan::kDown);
  ArticleInputLoop(m.pc, m.st);
  EXPECT_EQ(m.st.KeyKind, kKeyAscii);
  EXPECT_EQ(m.st.KeyChar, 'q');
  EXPECT_TRUE(m.pc.keyboard().empty());
}

}  // namespace
}  // namespace mag::testing
