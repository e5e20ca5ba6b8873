/*
 * Translates SDL key positions into what the PC's BIOS keyboard service reports. pcScanCode gives
 * the set 1 scan code of a key, nonTextKey builds the scan and character pair for keys whose
 * character does not arrive as SDL text, and isFullscreenHotkey picks out the keys the host keeps
 * for itself. In SdlHost::handle the hotkey test comes first, then nonTextKey, and any other key
 * only leaves its pcScanCode waiting for the SDL text event that carries its character.
 */
#include "host/sdl/keymap.h"

namespace mag {

// Several host keys share one code: Backslash and the non-US hash key both give 0x2B, keypad
// divide gives the slash's 0x35, keypad Enter gives Return's 0x1C, and each navigation key gives
// the code of the keypad digit in its place, such as Home and keypad 7 both 0x47. Keys with no
// case here, among them F11, F12 and the modifier keys, fall to the default and give 0.
std::uint8_t pcScanCode(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_1: return 0x02;
    case SDL_SCANCODE_2: return 0x03;
    case SDL_SCANCODE_3: return 0x04;
    case SDL_SCANCODE_4: return 0x05;
    case SDL_SCANCODE_5: return 0x06;
    case SDL_SCANCODE_6: return 0x07;
    case SDL_SCANCODE_7: return 0x08;
    case SDL_SCANCODE_8: return 0x09;
    case SDL_SCANCODE_9: return 0x0A;
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_Q: return 0x10;
    case SDL_SCANCODE_W: return 0x11;
    case SDL_SCANCODE_E: return 0x12;
    case SDL_SCANCODE_R: return 0x13;
    case SDL_SCANCODE_T: return 0x14;
    case SDL_SCANCODE_Y: return 0x15;
    case SDL_SCANCODE_U: return 0x16;
    case SDL_SCANCODE_I: return 0x17;
    case SDL_SCANCODE_O: return 0x18;
    case SDL_SCANCODE_P: return 0x19;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_A: return 0x1E;
    case SDL_SCANCODE_S: return 0x1F;
    case SDL_SCANCODE_D: return 0x20;
    case SDL_SCANCODE_F: return 0x21;
    case SDL_SCANCODE_G: return 0x22;
    case SDL_SCANCODE_H: return 0x23;
    case SDL_SCANCODE_J: return 0x24;
    case SDL_SCANCODE_K: return 0x25;
    case SDL_SCANCODE_L: return 0x26;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_Z: return 0x2C;
    case SDL_SCANCODE_X: return 0x2D;
    case SDL_SCANCODE_C: return 0x2E;
    case SDL_SCANCODE_V: return 0x2F;
    case SDL_SCANCODE_B: return 0x30;
    case SDL_SCANCODE_N: return 0x31;
    case SDL_SCANCODE_M: return 0x32;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_F1: return 0x3B;
    case SDL_SCANCODE_F2: return 0x3C;
    case SDL_SCANCODE_F3: return 0x3D;
    case SDL_SCANCODE_F4: return 0x3E;
    case SDL_SCANCODE_F5: return 0x3F;
    case SDL_SCANCODE_F6: return 0x40;
    case SDL_SCANCODE_F7: return 0x41;
    case SDL_SCANCODE_F8: return 0x42;
    case SDL_SCANCODE_F9: return 0x43;
    case SDL_SCANCODE_F10: return 0x44;
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;  // the key left of Z on European keyboards
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    default: return 0;
  }
}

// A pair comes back only for the keys listed below or in the F1 to F10 range; everything else,
// letters and digits included, gives nothing, so the caller waits for the text event.
std::optional<BiosKey> nonTextKey(SDL_Scancode key, std::uint16_t modifiers) {
  switch (key) {
    case SDL_SCANCODE_ESCAPE: return BiosKey{0x01, 0x1B};
    // Keypad Enter reports the same pair as Return, so the program cannot tell them apart.
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return BiosKey{0x1C, 0x0D};
    case SDL_SCANCODE_BACKSPACE: return BiosKey{0x0E, 0x08};
    case SDL_SCANCODE_TAB: return BiosKey{0x0F, 0x09};
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_INSERT:
    // These report character 0 and are told apart by scan code alone; Up, for example, gives
    // {0x48, 0}.
    case SDL_SCANCODE_DELETE: return BiosKey{pcScanCode(key), 0};
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_KP_PERIOD:
      // With Num Lock the keypad types digits, which arrive as text.
      if (modifiers & KMOD_NUM) return std::nullopt;
      // Without Num Lock a keypad digit acts as its navigation key: keypad 8 gives {0x48, 0}, the
      // same pair as Up.
      return BiosKey{pcScanCode(key), 0};
    default: break;
  }
  // This relies on SDL numbering F1 to F10 one after another. F5 gives {0x3F, 0}, while F11 and
  // F12 lie outside the range and give nothing.
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return BiosKey{pcScanCode(key), 0};
  return std::nullopt;
}

// F11 counts with any modifiers. Return or keypad Enter count only with an Alt key held, since
// KMOD_ALT covers both left and right Alt.
bool isFullscreenHotkey(SDL_Scancode key, std::uint16_t modifiers) {
  if (key == SDL_SCANCODE_F11) return true;
  return (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && (modifiers & KMOD_ALT);
}

}  // namespace mag
