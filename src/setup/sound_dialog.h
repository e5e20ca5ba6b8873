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

struct DialogBox {
  std::int16_t x1, y1, x2, y2;  // the frame's corners
  std::uint16_t titleX, titleY;
  std::string_view title;
  std::uint16_t entryX, firstEntryY;  // one entry a row from here down
  std::uint16_t promptX, promptY;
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

inline constexpr DialogBox kDeviceBox{10,
                                      4,
                                      50,
                                      20,
                                      11,
                                      5,
                                      "Auswahl des Soundtreibers:",
                                      12,
                                      6,
                                      15,
                                      19,
                                      kDeviceEntries,
                                      &SoundSettingsRecord::DeviceCode};
inline constexpr DialogBox kPortBox{
    4, 2, 22, 23, 5, 3, "Portadresse:", 6, 4, 9, 22, kPortEntries, &SoundSettingsRecord::PortBase};
inline constexpr DialogBox kIrqBox{23,
                                   2,
                                   43,
                                   12,
                                   24,
                                   3,
                                   "IRQ-Auswahl:",
                                   25,
                                   4,
                                   27,
                                   11,
                                   kIrqEntries,
                                   &SoundSettingsRecord::IrqLine};
inline constexpr DialogBox kDmaBox{23,
                                   13,
                                   43,
                                   23,
                                   24,
                                   14,
                                   "DMA-Auswahl:",
                                   25,
                                   15,
                                   27,
                                   22,
                                   kDmaEntries,
                                   &SoundSettingsRecord::DmaChannel};
inline constexpr DialogBox kRateBox{44,
                                    2,
                                    74,
                                    23,
                                    45,
                                    3,
                                    "Auswahl Replay-Rate:",
                                    46,
                                    4,
                                    50,
                                    22,
                                    kRateEntries,
                                    &SoundSettingsRecord::RateDivisor};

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
