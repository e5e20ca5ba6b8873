// A stand-in for the reader's waits on the real SDL host, for the idle benchmark
// (idle_cpu.sh --demo) and for looking at the window by hand:
//   host_input_loop [--text] [--pixel-exact]
// Graphics: the menu loop's pattern, a software pointer on two flipping pages, paced by the
// retrace, one mouse poll a pass. Text: a dialog box waiting in the BIOS key read, echoing keys.
// Runs until the window is closed or a signal arrives.
#include <cstring>
#include <iostream>

#include "host/sdl/sdl_host.h"
#include "platform/pc.h"

namespace {

using namespace mag;

// Read-modify-write of an indexed register: the register has to be selected at the index port
// before its data port at index+1 is read. The bits that andMask keeps are then ORed with orMask,
// so (v & 0xF7) | 0x04 clears bit 3 and sets bit 2.
void changeRegister(Pc& pc, std::uint16_t index, std::uint8_t reg, std::uint8_t andMask,
                    std::uint8_t orMask) {
  pc.out(index, reg);
  const std::uint8_t v = pc.in(static_cast<std::uint16_t>(index + 1));
  pc.out(static_cast<std::uint16_t>(index + 1), static_cast<std::uint8_t>((v & andMask) | orMask));
}

// The map mask enables only plane x&3 for the write. The byte sits at 80*y + x/4 in a page that
// starts page*0x400 paragraphs (16 KiB) above 0xA000, so x=7, y=1, page 2 writes plane 3 at
// 0xA800:0051.
void putPixel(Pc& pc, int page, int x, int y, std::uint8_t colour) {
  pc.outw(kSequencerIndex, static_cast<std::uint16_t>(kSeqMapMask | (1 << (x & 3)) << 8));
  pc.pokeVideo(static_cast<std::uint16_t>(0xA000 + page * 0x400),
               static_cast<std::uint16_t>(80 * y + (x >> 2)), colour);
}

// Uses the same addressing as putPixel, but the read map select picks the one plane the read
// returns.
std::uint8_t getPixel(Pc& pc, int page, int x, int y) {
  pc.outw(kGraphicsIndex, static_cast<std::uint16_t>(kGcReadMapSelect | (x & 3) << 8));
  return pc.peekVideo(static_cast<std::uint16_t>(0xA000 + page * 0x400),
                      static_cast<std::uint16_t>(80 * y + (x >> 2)));
}

// A start-address high byte of page*0x40 puts page 2 at byte 0x8000, where putPixel's segment
// 0xA800 begins. The waits let any retrace already under way finish, then return as the next one
// begins.
void showPage(Pc& pc, int page) {
  pc.outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartHigh | (page * 0x40) << 8));
  while (pc.in(kInputStatus1)&kStatusRetrace) {
  }
  while (!(pc.in(kInputStatus1)&kStatusRetrace)) {
  }
}

// Returns as a retrace ends. If one is already under way, it returns at the end of that one.
void waitRetraceEnd(Pc& pc) {
  while (!(pc.in(kInputStatus1)&kStatusRetrace)) {
  }
  while (pc.in(kInputStatus1)&kStatusRetrace) {
  }
}

// Mode 0x13 is set through the BIOS and then unchained: odd/even and chain-4 are turned off and
// the CRTC is switched from double-word to byte addressing. This is what makes putPixel's
// plane-and-offset addressing reach each page.
[[noreturn]] void menuLoop(Pc& pc) {
  Registers regs;
  regs.ax = 0x0013;
  pc.intr(0x10, regs);
  changeRegister(pc, kGraphicsIndex, kGcMode, 0xEF, 0);
  changeRegister(pc, kGraphicsIndex, kGcMiscellaneous, 0xFD, 0);
  changeRegister(pc, kSequencerIndex, kSeqMemoryMode, 0xF7, 0x04);
  changeRegister(pc, kCrtcIndex, kCrtcUnderline, 0xBF, 0);
  changeRegister(pc, kCrtcIndex, kCrtcModeControl, 0xFF, 0x40);
  // The DAC gets a ramp of 6-bit components, with entry 255 set to white. The fill uses (x+y)%254,
  // colours 0 to 253, so 255 appears only on the grid lines and the pointer.
  for (int i = 0; i < 256; ++i) {
    pc.vga().setDac(i, static_cast<std::uint8_t>(i / 4), static_cast<std::uint8_t>((i * 3) & 63),
                    static_cast<std::uint8_t>(63 - i / 4));
  }
  pc.vga().setDac(255, 63, 63, 63);
  for (int page : {2, 3}) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool grid = (x % 80 == 0) || (y % 33 == 0);
        putPixel(pc, page, x, y, grid ? 255 : static_cast<std::uint8_t>((x + y) % 254));
      }
    }
  }
  // A 10x11 arrow, drawn with its background saved per page as the reader does.
  static const char* const kArrow[11] = {"X.........", "XX........", "XXX.......", "XXXX......",
                                         "XXXXX.....", "XXXXXX....", "XXXXXXX...", "XXXXXXXX..",
                                         "XXXXX.....", "XX.XX.....", "X...XX...."};
  // Holds the background under the pointer, indexed by page number, so only entries 2 and 3 are
  // used. haveSaved stays false until a page's first pass, so nothing is restored from an empty
  // copy.
  std::uint8_t saved[4][110] = {};
  int savedX[4] = {};
  int savedY[4] = {};
  bool haveSaved[4] = {};
  int page = 2;
  while (true) {
    // The other page is shown while this one, hidden, is redrawn. Restoring before saving keeps
    // the old arrow out of the new saved copy.
    showPage(pc, 5 - page);
    if (haveSaved[page]) {
      for (int i = 0; i < 110; ++i)
        putPixel(pc, page, savedX[page] + i % 10, savedY[page] + i / 10, saved[page][i]);
    }
    // Mouse function 3 returns the position in cx and dx. Halving cx and clamping to 309 and 189
    // keeps the 10x11 box on screen: 309+9 = 318 and 189+10 = 199.
    regs.ax = 0x0003;
    pc.intr(0x33, regs);
    const int mx = std::min(regs.cx / 2, 309);
    const int my = std::min(static_cast<int>(static_cast<std::int16_t>(regs.dx)), 189);
    waitRetraceEnd(pc);
    for (int i = 0; i < 110; ++i) saved[page][i] = getPixel(pc, page, mx + i % 10, my + i / 10);
    for (int i = 0; i < 110; ++i) {
      if (kArrow[i / 10][i % 10] == 'X') putPixel(pc, page, mx + i % 10, my + i / 10, 255);
    }
    savedX[page] = mx;
    savedY[page] = my;
    haveSaved[page] = true;
    // 5 - page swaps pages 2 and 3.
    page = 5 - page;
  }
}

[[noreturn]] void textWait(Pc& pc) {
  Console& con = pc.console();
  con.setTextAttr(0x0F);
  con.clearScreen();
  con.gotoXY(11, 5);
  con.write("\xC9");
  for (int i = 0; i < 39; ++i) con.write("\xCD");
  con.write("\xBB");
  for (int row = 6; row < 20; ++row) {
    con.gotoXY(11, row);
    con.write("\xBA");
    con.gotoXY(51, row);
    con.write("\xBA");
  }
  con.gotoXY(11, 20);
  con.write("\xC8");
  for (int i = 0; i < 39; ++i) con.write("\xCD");
  con.write("\xBC");
  con.gotoXY(12, 6);
  con.write("Auswahl des Soundtreibers:");
  con.gotoXY(13, 7);
  con.write("A: PC-Qu\x84ker");
  con.gotoXY(13, 8);
  con.write("B: Soundblaster");
  con.gotoXY(13, 9);
  con.write("C: Soundblaster Pro");
  con.gotoXY(1, 23);
  for (int i = 0; i < 80; ++i) con.write("\xB0");
  con.gotoXY(16, 20);
  con.write("Auswahl:");
  while (true) {
    const std::uint8_t key = con.readKey();
    if (key >= 0x20) con.write(std::string(1, static_cast<char>(key)));
  }
}

}  // namespace

// Any argument other than the two flags prints the usage and returns 2. textWait never returns, so
// menuLoop runs only without --text. A ProgramStop ends the run with its own exit code, a
// HostError with 1.
int main(int argc, char** argv) {
  SdlHostOptions options;
  options.title = "magreader - input loop";
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--text") == 0) {
      text = true;
    } else if (std::strcmp(argv[i], "--pixel-exact") == 0) {
      options.pixelExact = true;
    } else {
      std::cerr << "usage: host_input_loop [--text] [--pixel-exact]\n";
      return 2;
    }
  }
  try {
    SdlHost host(options);
    Pc pc(host, ".");
    try {
      if (text) textWait(pc);
      menuLoop(pc);
    } catch (const ProgramStop& stop) {
      return stop.exitCode();
    }
  } catch (const HostError& e) {
    std::cerr << "host_input_loop: " << e.what() << "\n";
    return 1;
  }
}
