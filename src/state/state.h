// The reader's shared state: one plain record in sections, fields named as the program names
// them. It starts all zero, as the program's globals did; a test makes a fresh one for every
// case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "format/font_sheet.h"
#include "format/text_byte_offset.h"
#include "host/host.h"
#include "platform/dos_file.h"
#include "platform/memory.h"
#include "platform/registers.h"

namespace mag {

class ModulePlayer;  // the music backend (src/music)

// Short strings hold at most this many characters.
inline constexpr std::size_t kShortStringMax = 255;

// The sound devices' codes: what the dialog sets DeviceCode to and what the player knows.
namespace sound_device {
inline constexpr std::uint16_t kSoundBlaster = 3;     // 8-bit mono
inline constexpr std::uint16_t kPcSpeaker = 4;        // mono, 6-bit pulse-width levels
inline constexpr std::uint16_t kSoundBlasterPro = 6;  // 8-bit stereo
}  // namespace sound_device

struct SoundSettingsRecord {
  std::uint16_t DeviceCode = 0;   // a sound_device code, or 0 when none was chosen
  std::uint16_t RateDivisor = 0;  // 1193182 / divisor = replay rate
  std::uint16_t DmaChannel = 0;
  std::uint16_t IrqLine = 0;
  std::uint16_t PortBase = 0;
};

// Inclusive bounds, in this order.
struct ClearRectRecord {
  std::int16_t x1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y1 = 0;
  std::int16_t y2 = 0;
};

inline constexpr int kGlyphCellBytes = 31;
inline constexpr int kPointerBytes = kPointerWidth * kPointerHeight;

// The sections of the state, each a record of its own that State is made of. A field is
// still reached as the program names it (st.CurrentPage, st.PointerX), and a function that
// works on one section only takes just that section, so the compiler sees what it may touch.

// The four-page display: the drawing page and the page of the pair being worked on, the
// arguments of the copy and the clear, the pictures and the title's time on screen.
struct DisplaySection {
  std::uint16_t VideoSegment = 0;
  std::uint8_t CurrentPage = 0;
  std::uint8_t SourcePage = 0;
  std::uint8_t TargetPage = 0;
  ClearRectRecord ClearRect;
  DosFile PictureFile;
  FarPtr PictureBuffer;
  std::uint8_t PaletteLoaded = 0;
  // The PCs of the day took seconds to load the pictures behind the title; natively the
  // reader waits for what is left of TitleMs once they are in.
  std::uint16_t TitleMs = 1500;
  Nanos TitleShownAt = 0;
};

// The bitmap text: the captured font, the pen (each glyph drawn moves it on for the next), and
// the line of stored characters being drawn.
struct TextSection {
  std::array<std::array<std::uint8_t, kGlyphCellBytes>, 256> GlyphTable{};
  std::int16_t PenX = 0;
  std::int16_t PenY = 0;
  std::string LineText;
};

// The software pointer: its sprite, and per page the block saved under it and where it stands.
struct PointerSection {
  std::array<std::uint8_t, kPointerBytes> PointerSprite{};
  std::array<std::array<std::uint8_t, kPointerBytes>, 4> PointerBackground{};
  std::array<std::uint8_t, 4> PointerSaved{};
  std::array<std::int16_t, 4> PointerX{};
  std::array<std::int16_t, 4> PointerY{};
  std::uint16_t RestoreMode = 0;
};

// What the input waits read: the mouse, the click the article reader acts on, the key taken.
struct InputSection {
  std::int16_t MouseButtons = 0;
  std::int16_t MouseX = 0;
  std::int16_t MouseY = 0;
  std::int16_t ClickX = 0;
  std::int16_t ClickY = 0;
  std::uint8_t KeyChar = 0;
  std::uint8_t KeyScan = 0;
  std::uint8_t KeyKind = 0;
  // A held mouse button in the article reader: 1 from the press until a pass sees the buttons
  // up, and when its command repeats next.
  std::uint8_t MouseHeld = 0;
  Nanos NextMouseRepeat = 0;
};

// The menu: the cell last clicked and its item, and the description file.
struct MenuSection {
  std::int16_t ItemIndex = 0;
  std::int16_t MenuColumn = 0;
  std::int16_t MenuRow = 0;
  DosFile DescriptionFile;
};

// The article open in the reader.
struct ArticleSection {
  std::uint8_t ArticleClosed = 0;
  std::uint8_t ArticleMissing = 0;
  std::string ArticleFileName;
  DosFile ArticleFile;
  std::int16_t ArticleTop = 0;
  std::int16_t ArticleSize = 0;
};

// The music player.
struct MusicSection {
  bool PlayerLoaded = false;
  std::uint16_t PlayerError = 0;
  std::shared_ptr<ModulePlayer> Player;
};

// The sound dialog on the text screen, and the settings it answers with.
struct DialogSection {
  Registers TextRegs;  // the text-mode helpers' register record
  std::uint16_t TextPage = 0;
  std::uint8_t DialogKey = 0;
  SoundSettingsRecord SoundSettings;
};

struct State : DisplaySection,
               TextSection,
               PointerSection,
               InputSection,
               MenuSection,
               ArticleSection,
               MusicSection,
               DialogSection {
  // The graphics side's register record: every BIOS and mouse-driver call goes through it, and
  // what one call leaves in it the next one finds.
  Registers Regs;
};

}  // namespace mag
