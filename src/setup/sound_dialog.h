// The German sound-device dialog on the text screen: the device, for a Sound Blaster card
// also its port, IRQ and DMA channel, and the replay rate, each one box answered by one key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// One line of a box: the key's letter (upper case; its lower case selects it as well), the
// text shown, and the value the setting takes.
struct DialogEntry {
  char letter;
  std::string_view text;  // code page 437
  std::uint16_t value;
};

// A place on the text screen and a frame's corners, 0-based as the text helpers take them.
struct TextAt {
  std::uint16_t x, y;
};
struct TextFrame {
  std::int16_t x1, y1, x2, y2;
};

struct DialogBox {
  TextFrame frame;
  TextAt titleAt;
  std::string_view title;
  TextAt firstEntryAt;  // one entry a row from here down
  TextAt promptAt;
  std::span<const DialogEntry> entries;
  std::uint16_t SoundSettingsRecord::*setting;
};

inline constexpr std::array kDeviceEntries{
    DialogEntry{'A',
                "A: PC-Qu\x84"
                "ker",
                sound_device::kPcSpeaker},
    DialogEntry{'B', "B: Soundblaster", sound_device::kSoundBlaster},
    DialogEntry{'C', "C: Soundblaster Pro", sound_device::kSoundBlasterPro},
};
inline constexpr std::array kPortEntries{
    DialogEntry{'A', "A: 210", 0x210}, DialogEntry{'B', "B: 220", 0x220},
    DialogEntry{'C', "C: 230", 0x230}, DialogEntry{'D', "D: 240", 0x240},
    DialogEntry{'E', "E: 250", 0x250}, DialogEntry{'F', "F: 260", 0x260},
    DialogEntry{'G', "G: 270", 0x270},
};
inline constexpr std::array kIrqEntries{
    DialogEntry{'A', "A: 5", 5},
    DialogEntry{'B', "B: 7", 7},
};
inline constexpr std::array kDmaEntries{
    DialogEntry{'A', "A: 0", 0},
    DialogEntry{'B', "B: 1", 1},
};
// The timer divisor of each rate: 1193182 Hz over the rate, rounded to the nearest. The
// texts say kHz where Hz is meant; that is how the program has always shown them.
inline constexpr std::array kRateEntries{
    DialogEntry{'A', "A:  4000 kHz", 298}, DialogEntry{'B', "B:  8000 kHz", 149},
    DialogEntry{'C', "C: 12000 kHz", 99},  DialogEntry{'D', "D: 16000 kHz", 75},
    DialogEntry{'E', "E: 20000 kHz", 60},  DialogEntry{'F', "F: 22000 kHz", 54},
    DialogEntry{'G', "G: 24000 kHz", 50},  DialogEntry{'H', "H: 28000 kHz", 43},
    DialogEntry{'I', "I: 32000 kHz", 37},  DialogEntry{'J', "J: 36000 kHz", 33},
};

inline constexpr DialogBox kDeviceBox{
    .frame = {.x1 = 10, .y1 = 4, .x2 = 50, .y2 = 20},
    .titleAt = {.x = 11, .y = 5},
    .title = "Auswahl des Soundtreibers:",
    .firstEntryAt = {.x = 12, .y = 6},
    .promptAt = {.x = 15, .y = 19},
    .entries = kDeviceEntries,
    .setting = &SoundSettingsRecord::DeviceCode,
};
inline constexpr DialogBox kPortBox{
    .frame = {.x1 = 4, .y1 = 2, .x2 = 22, .y2 = 23},
    .titleAt = {.x = 5, .y = 3},
    .title = "Portadresse:",
    .firstEntryAt = {.x = 6, .y = 4},
    .promptAt = {.x = 9, .y = 22},
    .entries = kPortEntries,
    .setting = &SoundSettingsRecord::PortBase,
};
inline constexpr DialogBox kIrqBox{
    .frame = {.x1 = 23, .y1 = 2, .x2 = 43, .y2 = 12},
    .titleAt = {.x = 24, .y = 3},
    .title = "IRQ-Auswahl:",
    .firstEntryAt = {.x = 25, .y = 4},
    .promptAt = {.x = 27, .y = 11},
    .entries = kIrqEntries,
    .setting = &SoundSettingsRecord::IrqLine,
};
inline constexpr DialogBox kDmaBox{
    .frame = {.x1 = 23, .y1 = 13, .x2 = 43, .y2 = 23},
    .titleAt = {.x = 24, .y = 14},
    .title = "DMA-Auswahl:",
    .firstEntryAt = {.x = 25, .y = 15},
    .promptAt = {.x = 27, .y = 22},
    .entries = kDmaEntries,
    .setting = &SoundSettingsRecord::DmaChannel,
};
inline constexpr DialogBox kRateBox{
    .frame = {.x1 = 44, .y1 = 2, .x2 = 74, .y2 = 23},
    .titleAt = {.x = 45, .y = 3},
    .title = "Auswahl Replay-Rate:",
    .firstEntryAt = {.x = 46, .y = 4},
    .promptAt = {.x = 50, .y = 22},
    .entries = kRateEntries,
    .setting = &SoundSettingsRecord::RateDivisor,
};

// The whole setup: the curtain, the dialog, and a cleared screen with page 0 displayed,
// TextPage 0 and the console cursor top-left.
void RunSoundSetup(Pc& pc, State& st);

// Why the settings leave the run silent (no device, or no replay rate, chosen: the dialog
// takes any other key and asks nothing again); empty when they play.
std::string silentSettingsReason(const SoundSettingsRecord& settings);
// The boxes in their order; a setting changes only through its box's entries.
void SoundSetupDialog(Pc& pc, State& st);
// "Auswahl:" at (x, y), one key read without echo into DialogKey, then the key written
// behind the colon. An extended key gives 0 here and its scan code to the next read.
void PromptChoice(Pc& pc, State& st, std::uint16_t x, std::uint16_t y);

}  // namespace mag
