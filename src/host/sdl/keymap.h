// The host's keys as the PC's BIOS reports them: scan codes by key position (set 1, as
// function 16h/00h returns them), the keys that type no text, and the host's own hotkeys.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace mag {

// The scan code of the key at this position; 0 for keys the BIOS does not report.
std::uint8_t pcScanCode(SDL_Scancode key);

struct BiosKey {
  std::uint8_t scan = 0;
  std::uint8_t character = 0;
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// Keys that type no text, as function 00h reports them (character 0 where the key has
// none). Nothing for keys that type text: those come with the text input that follows.
std::optional<BiosKey> nonTextKey(SDL_Scancode key, std::uint16_t modifiers);

// Alt+Enter and F11 switch between window and fullscreen; the program never sees them.
bool isFullscreenHotkey(SDL_Scancode key, std::uint16_t modifiers);

}  // namespace mag
