/*
 * Checks how SDL keys become what a PC BIOS keyboard read reports. nonTextKey gives a scan code
 * and ASCII pair for keys that type no text, and nothing for keys that type text. pcScanCode gives
 * a key's scan code by its position. isFullscreenHotkey tells which presses toggle fullscreen.
 * Each test calls these functions directly, with no window and no events.
 */
#include <gtest/gtest.h>

#include "host/sdl/keymap.h"

namespace mag {
namespace {

// One row: a key, the SDL modifier mask it is pressed with, and the pair the BIOS reports, scan
// code first and ASCII second.
struct NonTextCase {
  SDL_Scancode key;
  std::uint16_t modifiers;
  BiosKey expected;
};

TEST(Keys, KeysWithoutTextAsTheBiosReportsThem) {
  const NonTextCase cases[] = {
      {SDL_SCANCODE_ESCAPE, 0, {0x01, 0x1B}},
      {SDL_SCANCODE_RETURN, 0, {0x1C, 0x0D}},
      {SDL_SCANCODE_KP_ENTER, 0, {0x1C, 0x0D}},
      {SDL_SCANCODE_BACKSPACE, 0, {0x0E, 0x08}},
      {SDL_SCANCODE_TAB, 0, {0x0F, 0x09}},
      {SDL_SCANCODE_UP, 0, {0x48, 0}},
      {SDL_SCANCODE_LEFT, 0, {0x4B, 0}},
      {SDL_SCANCODE_RIGHT, 0, {0x4D, 0}},
      {SDL_SCANCODE_DOWN, 0, {0x50, 0}},
      {SDL_SCANCODE_HOME, 0, {0x47, 0}},
      {SDL_SCANCODE_END, 0, {0x4F, 0}},
      {SDL_SCANCODE_PAGEUP, 0, {0x49, 0}},
      {SDL_SCANCODE_PAGEDOWN, 0, {0x51, 0}},
      {SDL_SCANCODE_INSERT, 0, {0x52, 0}},
      {SDL_SCANCODE_DELETE, 0, {0x53, 0}},
      {SDL_SCANCODE_F1, 0, {0x3B, 0}},
      {SDL_SCANCODE_F5, 0, {0x3F, 0}},
      {SDL_SCANCODE_F10, 0, {0x44, 0}},
      // The keypad's arrows without Num Lock are the arrows: ASCII 0 and the same scan codes.
      {SDL_SCANCODE_KP_8, 0, {0x48, 0}},
      {SDL_SCANCODE_KP_2, 0, {0x50, 0}},
      {SDL_SCANCODE_KP_PERIOD, 0, {0x53, 0}},
  };
  // ASSERT rather than EXPECT on has_value, because the next line dereferences the optional, which
  // must not be empty; a failing row names its key through SDL.
  for (const auto& c : cases) {
    const auto got = nonTextKey(c.key, c.modifiers);
    ASSERT_TRUE(got.has_value()) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(*got, c.expected) << SDL_GetScancodeName(c.key);
  }
}

TEST(Keys, KeysThatTypeTextWaitForTheirText) {
  for (SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_SPACE, SDL_SCANCODE_APOSTROPHE,
                           SDL_SCANCODE_MINUS, SDL_SCANCODE_1}) {
    EXPECT_FALSE(nonTextKey(key, 0).has_value()) << SDL_GetScancodeName(key);
  }
  // With Num Lock the keypad types digits.
  EXPECT_FALSE(nonTextKey(SDL_SCANCODE_KP_8, KMOD_NUM).has_value());
  // F11 and F12 have no code in function 00h.
  EXPECT_FALSE(nonTextKey(SDL_SCANCODE_F12, 0).has_value());
}

// SDL scancodes name physical positions, so Y stays 0x15 and Z 0x2C whatever character the layout
// puts on those keys.
TEST(Keys, ScanCodesFollowTheKeyPosition) {
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_A), 0x1E);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_Q), 0x10);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_Z), 0x2C);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_Y), 0x15);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_SPACE), 0x39);
  // Where a German keyboard has its umlauts and sharp s.
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_SEMICOLON), 0x27);    // ö
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_APOSTROPHE), 0x28);   // ä
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_LEFTBRACKET), 0x1A);  // ü
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_MINUS), 0x0C);        // ß
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_NONUSBACKSLASH), 0x56);
  // F12 yields 0 here, matching nonTextKey's empty result for it.
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_F12), 0);
}

// Alt with either Enter key, or F11 alone, is the hotkey; Enter alone, Ctrl with Enter, and Alt
// with another key are not.
TEST(Keys, FullscreenHotkeys) {
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_F11, 0));
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_RETURN, KMOD_RALT));
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_KP_ENTER, KMOD_LALT));
  EXPECT_FALSE(isFullscreenHotkey(SDL_SCANCODE_RETURN, 0));
  EXPECT_FALSE(isFullscreenHotkey(SDL_SCANCODE_RETURN, KMOD_LCTRL));
  EXPECT_FALSE(isFullscreenHotkey(SDL_SCANCODE_F10, KMOD_LALT));
}

}  // namespace
}  // namespace mag
