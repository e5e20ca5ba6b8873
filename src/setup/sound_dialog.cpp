#include "setup/sound_dialog.h"

#include "setup/text_screen.h"

namespace mag {

namespace {

bool selects(const DialogEntry& entry, std::uint8_t key) {
  const auto upper = static_cast<std::uint8_t>(entry.letter);
  const auto lower = static_cast<std::uint8_t>(upper - 'A' + 'a');
  return key == upper || key == lower;
}

// Draws the box over whatever the screen holds, asks, and takes the answer through the
// box's table. A key that selects nothing leaves the setting alone; nobody asks again.
void askBox(Pc& pc, State& st, const DialogBox& box) {
  DrawFrame(pc, st, box.frame.x1, box.frame.y1, box.frame.x2, box.frame.y2);
  WriteAt(pc, st, box.titleAt.x, box.titleAt.y, box.title);
  std::uint16_t row = box.firstEntryAt.y;
  for (const DialogEntry& entry : box.entries)
    WriteAt(pc, st, box.firstEntryAt.x, row++, entry.text);
  PromptChoice(pc, st, box.promptAt.x, box.promptAt.y);
  for (const DialogEntry& entry : box.entries) {
    if (selects(entry, st.DialogKey)) st.SoundSettings.*box.setting = entry.value;
  }
}

}  // namespace

void PromptChoice(Pc& pc, State& st, std::uint16_t x, std::uint16_t y) {
  WriteAt(pc, st, x, y, "Auswahl:");
  Console& console = pc.console();
  st.DialogKey = console.readKey();
  // Every key is echoed, whether it selects anything or not.
  const char echo = static_cast<char>(st.DialogKey);
  console.write(std::string_view(&echo, 1));
}

void SoundSetupDialog(Pc& pc, State& st) {
  SelectTextPage(pc, st, 0);
  askBox(pc, st, kDeviceBox);
  // Tested on the setting, not on this run's key: a Sound Blaster code held from before
  // asks for the card's resources too.
  const std::uint16_t device = st.SoundSettings.DeviceCode;
  if (device == sound_device::kSoundBlaster || device == sound_device::kSoundBlasterPro) {
    askBox(pc, st, kPortBox);
    askBox(pc, st, kIrqBox);
    askBox(pc, st, kDmaBox);
  }
  askBox(pc, st, kRateBox);
}

void RunSoundSetup(Pc& pc, State& st) {
  SelectTextPage(pc, st, 0);
  pc.console().clearScreen();
  CurtainFill(pc, st, box_char::kShade);
  SoundSetupDialog(pc, st);
  pc.console().clearScreen();
  // A stray key answers a box as surely as a letter does, and the run is then silent without
  // a word on the screen: the user hears of it beside the screen.
  if (const std::string why = silentSettingsReason(st.SoundSettings); !why.empty())
    pc.notice("no sound: " + why);
}

std::string silentSettingsReason(const SoundSettingsRecord& settings) {
  if (settings.DeviceCode == 0) return "no device chosen in the dialog";
  if (settings.RateDivisor == 0) return "no replay rate chosen in the dialog";
  return {};
}

}  // namespace mag
