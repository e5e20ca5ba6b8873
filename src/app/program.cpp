#include "app/program.h"

#include <cstdint>
#include <string_view>

#include "music/player.h"
#include "setup/sound_dialog.h"

namespace mag {

namespace {

constexpr std::string_view kPlayerFile = "GoldPlay.ovl";
constexpr std::string_view kModuleFile = "magissu1.mod";
constexpr std::uint32_t kPictureBufferBytes = 65000;
constexpr std::uint16_t kInitialWaitMs = 2000;

constexpr std::uint8_t kVideoInterrupt = 0x10;
constexpr std::uint16_t kSetMode13h = 0x0013;  // AH = 00h set mode, AL = 13h
constexpr std::uint16_t kSetMode02h = 0x0002;  // AH = 00h set mode, AL = 02h: 80x25 text

// Exit code of a run whose module could not be loaded: the run failed, so it says so.
constexpr int kModuleNotFoundExit = 1;

// A failed module load: the line on the text screen, the player given back, a failing end.
[[noreturn]] void moduleNotFound(Pc& pc, State& st) {
  pc.console().writeLine("Module Not Found");
  // Nothing plays yet: stop and close find no module and do nothing; unloading frees the
  // player's memory, which nothing else would give back on this path.
  StopMusic(pc, st);
  ClosePlayer(pc, st);
  UnloadPlayer(pc, st);
  throw ProgramStop(kModuleNotFoundExit, "Module Not Found");
}

void setVideoMode(Pc& pc, State& st, std::uint16_t ax) {
  st.Regs.ax = ax;  // the whole word: AH selects the function, whatever it held before
  pc.intr(kVideoInterrupt, st.Regs);
}

}  // namespace

void RunGraphicsAndMenu(Pc& pc, State& st) {
  // The reader has no graphics display yet: the pictures, the font, the pointer and the menu
  // come with it. Until then the run goes from the wait straight to the music, which starts
  // once the last picture is in, and on to the shutdown.
  pc.freeMem(st.PictureBuffer, kPictureBufferBytes);
  StartMusic(pc, st);
}

void ProgramEntry(Pc& pc, State& st) {
  st.ItemIndex = 0;
  // The player comes first, before the user is asked anything: without it there is no run.
  LoadPlayer(pc, st, kPlayerFile);
  RunSoundSetup(pc, st);
  const SoundSettingsRecord& sound = st.SoundSettings;
  ConfigurePlayer(pc, st, sound.DeviceCode, sound.RateDivisor, sound.DmaChannel, sound.IrqLine,
                  sound.PortBase);
  InitPlayer(pc, st);
  LoadModule(pc, st, kModuleFile);
  if (st.PlayerError != 0) moduleNotFound(pc, st);

  st.PictureBuffer = pc.getMem(kPictureBufferBytes);
  // The first picture loaded sets the palette for the whole run.
  st.PaletteLoaded = 0;
  // Top-left of the screen the sound setup left cleared.
  pc.console().writeLine("Wait while initializing !!!!!");
  pc.delay(kInitialWaitMs);
  st.ArticleTop = 0;

  RunGraphicsAndMenu(pc, st);

  // Shutdown. Once the menu has a pointer, it is taken off the page first.
  FadeOutMusic(pc, st);
  // Through the standard 320x200 mode back to 80x25 text for DOS.
  setVideoMode(pc, st, kSetMode13h);
  setVideoMode(pc, st, kSetMode02h);
  pc.halt(0);
}

int RunProgram(Pc& pc, State& st) {
  try {
    ProgramEntry(pc, st);
  } catch (const ProgramStop& stop) {
    return stop.exitCode();
  }
}

}  // namespace mag
