#include "app/program.h"

#include <cstdint>
#include <string_view>

#include "app/menu.h"
#include "display/picture.h"
#include "display/planar.h"
#include "format/font_sheet.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "input/loops.h"
#include "input/pointer.h"
#include "music/player.h"
#include "platform/bios.h"
#include "setup/sound_dialog.h"
#include "text/description.h"
#include "text/glyphs.h"

namespace mag {

namespace {

constexpr std::uint16_t kInitialWaitMs = 2000;
constexpr std::uint32_t kPictureBufferBytes = kPictureFileSize;

// Exit code of a run whose module could not be loaded: the run failed, so it says so.
constexpr int kModuleNotFoundExit = 1;

// The title is shown from the article pair's twin page, and the font sheet is loaded onto the
// other page, while neither is needed for an article yet.
constexpr std::uint8_t kTitlePage = kArticleTwinPage;
constexpr std::uint8_t kSheetPage = kArticlePage;

// Picture names as LoadPicture takes them, without ".pac".
std::string_view pictureName(std::string_view fileName) {
  return fileName.substr(0, fileName.size() - std::string_view(".pac").size());
}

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

void setVideoMode(Pc& pc, State& st, std::uint8_t mode) {
  // The whole word: AH selects the function, whatever it held before.
  st.Regs.ax = static_cast<std::uint16_t>(bios::kSetMode << 8 | mode);
  pc.intr(bios::kVideo, st.Regs);
}

// The pointer drawn on menu page 2 while page 3 is displayed: at start-up and after an article.
void drawPointerOnMenuPage(Pc& pc, State& st) {
  SetPages(pc, st, kMenuPage, kMenuTwinPage);
  ReadMouse(pc, st);
  WaitRetraceEnd(pc);
  DrawPointer(pc, st);
  st.PointerX[kMenuPage] = st.MouseX;
  st.PointerY[kMenuPage] = st.MouseY;
}

// Whatever is left of the title's time on screen.
void keepTitleShown(Pc& pc, State& st) {
  const Nanos shown = pc.now() - st.TitleShownAt;
  const Nanos wanted = milliseconds(st.TitleMs);
  if (shown < wanted) {
    pc.delay(static_cast<std::uint16_t>(millisecondsCovering(wanted - shown)));
  }
}

}  // namespace

void RunStartupStep(Pc& pc, State& st, int step) {
  switch (step) {
    case 13: InitPlanarMode(pc, st); return;
    case 14:
      st.CurrentPage = kMenuPage;
      ShowPage(pc, kMenuPage);
      return;
    case 15:
      // The title goes on page 1 while the blank page 2 is shown; as the first picture it sets
      // the palette of the whole run.
      st.CurrentPage = kTitlePage;
      SetDrawPage(st, kTitlePage);
      LoadPicture(pc, st, pictureName(kTitlePictureFile), 199);
      return;
    case 16:
      ShowPage(pc, kTitlePage);
      st.TitleShownAt = pc.now();
      return;
    case 17:
      st.CurrentPage = kSheetPage;
      SetDrawPage(st, kSheetPage);
      LoadPicture(pc, st, pictureName(kFontSheetFile), kSheetLastRow);
      return;
    case 18:
      // The font and the pointer come from the sheet on page 0 before mag3 covers it.
      CaptureFont(pc, st);
      CapturePointer(pc, st);
      return;
    case 19: LoadPicture(pc, st, pictureName(kArticlePictureFile), 199); return;
    case 20:
      SetDrawPage(st, kMenuPage);
      LoadPicture(pc, st, pictureName(kMenuPictureFile), 199);
      return;
    case 21: pc.freeMem(st.PictureBuffer, kPictureBufferBytes); return;
    case 22:
      keepTitleShown(pc, st);
      StartMusic(pc, st);
      ShowPage(pc, kMenuPage);
      return;
    case 23:
      st.CurrentPage = kMenuPage;
      st.SourcePage = kMenuPage;
      st.TargetPage = kMenuTwinPage;
      CopyPage(pc, st);
      return;
    case 24: ShowPage(pc, kMenuTwinPage); return;
    case 25:
      st.SourcePage = kArticlePage;
      st.TargetPage = kArticleTwinPage;
      CopyPage(pc, st);
      return;
    case 26:
      st.CurrentPage = kMenuPage;
      // The driver is entered once more with the register block as the palette call left it;
      // that names no function the driver knows, and nothing reads what comes back.
      pc.intr(bios::kMouse, st.Regs);
      return;
    case 27:
      // The first pointer, before the first menu pass.
      drawPointerOnMenuPage(pc, st);
      return;
    default: return;
  }
}

namespace {

// Back from an article: the pointer on page 2 again, and the description panel cleared on both
// menu pages, each while the other one is displayed.
void redrawMenu(Pc& pc, State& st) {
  drawPointerOnMenuPage(pc, st);
  st.ArticleClosed = 0;
  ShowPage(pc, kMenuTwinPage);
  st.ClearRect = kDescriptionPanelRect;
  ClearRectangle(pc, st, kMenuPage);
  ShowPage(pc, kMenuPage);
  ClearRectangle(pc, st, kMenuTwinPage);
}

}  // namespace

void RunGraphicsAndMenu(Pc& pc, State& st) {
  for (int step = kFirstGraphicsStep; step <= kLastStartupStep; ++step)
    RunStartupStep(pc, st, step);
  do {
    MenuInputLoop(pc, st);
    HandleMenuClick(pc, st);
    if (st.ArticleClosed == 1) redrawMenu(pc, st);
  } while (!isQuitItem(st.ItemIndex));
}

void ProgramEntry(Pc& pc, State& st) {
  st.ItemIndex = 0;
  // The player comes first, before the user is asked anything: without it there is no run.
  LoadPlayer(pc, st, kOverlayFile);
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

  // Shutdown: the pointer comes off the page the last menu pass drew on, then the music fades
  // with the menu on screen, then through the standard 320x200 mode back to text for DOS.
  RestorePointer(pc, st);
  FadeOutMusic(pc, st);
  setVideoMode(pc, st, bios::kMode13h);
  setVideoMode(pc, st, bios::kModeText80);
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
