#include <gtest/gtest.h>

#include "format/cp437_table.h"
#include "host/sdl/keymap.h"
#include "host/sdl/text_codec.h"

namespace mag {
namespace {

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
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_F12), 0);
}

TEST(Keys, FullscreenHotkeys) {
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_F11, 0));
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_RETURN, KMOD_RALT));
  EXPECT_TRUE(isFullscreenHotkey(SDL_SCANCODE_KP_ENTER, KMOD_LALT));
  EXPECT_FALSE(isFullscreenHotkey(SDL_SCANCODE_RETURN, 0));
  EXPECT_FALSE(isFullscreenHotkey(SDL_SCANCODE_RETURN, KMOD_LCTRL));
  EXPECT_FALSE(isFullscreenHotkey(SDL_SCANCODE_F10, KMOD_LALT));
}

TEST(Cp437, TypedCharactersBecomeCodePage437) {
  const std::pair<char32_t, int> cases[] = {
      {U'a', 0x61}, {U'A', 0x41}, {U' ', 0x20}, {U'~', 0x7E},  {U'ä', 0x84}, {U'Ä', 0x8E},
      {U'ö', 0x94}, {U'Ö', 0x99}, {U'ü', 0x81}, {U'Ü', 0x9A},  {U'ß', 0xE1}, {U'é', 0x82},
      {U'§', -1},   {U'€', -1},   {U'\n', -1},  {U'\x7F', -1}, {U'☺', -1},
  };
  for (const auto& [c, code] : cases) {
    const auto got = cp437::fromUnicode(c);
    if (code < 0) {
      EXPECT_FALSE(got.has_value()) << static_cast<unsigned>(c);
    } else {
      ASSERT_TRUE(got.has_value()) << static_cast<unsigned>(c);
      EXPECT_EQ(*got, code) << static_cast<unsigned>(c);
    }
  }
}

TEST(Cp437, EveryUpperCodeRoundTrips) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    const auto back = cp437::fromUnicode(cp437::kToUnicode[static_cast<std::size_t>(code)]);
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
}

TEST(Cp437, Utf8Decoding) {
  EXPECT_EQ(cp437::decodeUtf8("a\xC3\xA4\xC3\x9F"), U"aäß");
  EXPECT_EQ(cp437::decodeUtf8("\xE2\x94\x80"), U"─");
  // A cut-off sequence and a stray continuation byte are replaced, not read past.
  EXPECT_EQ(cp437::decodeUtf8("x\xC3"), U"x\uFFFD");
  EXPECT_EQ(cp437::decodeUtf8("\x80y"), U"\uFFFDy");
}

TEST(Cp437, ScreenTextAsUtf8) {
  EXPECT_EQ(cp437::toUtf8("Module Not Found"), "Module Not Found");
  EXPECT_EQ(cp437::toUtf8("\x84\x94\x81\xE1 \xC9\xCD\xBB"), "äöüß ╔═╗");
  EXPECT_EQ(cp437::toUtf8(std::string_view("a\0b", 3)), "a b");
}

}  // namespace
}  // namespace mag
