#include "input/loops.h"

#include "display/planar.h"
#include "input/pointer.h"
#include "platform/bios.h"

namespace mag {

namespace {

// The start of every pass of both loops: the page prepared in the previous pass goes on the
// screen, and the pointer that the pass before last drew on this page comes off; then the mouse.
void showTwinPageAndReadMouse(Pc& pc, State& st) {
  SetDrawPage(st, st.CurrentPage);
  ShowPage(pc, twinPage(st.CurrentPage));
  RestorePointer(pc, st);
  ReadMouse(pc, st);
}

// The end of every pass of both loops: once the retrace has begun and ended, the pointer goes
// on the page being worked on, which the next pass puts on the screen.
void drawPointerAndSwitch(Pc& pc, State& st) {
  WaitRetraceEnd(pc);
  DrawPointer(pc, st);
  st.PointerX[st.CurrentPage & 3] = st.MouseX;
  st.PointerY[st.CurrentPage & 3] = st.MouseY;
  st.CurrentPage = twinPage(st.CurrentPage);
}

}  // namespace

void PollKeyboard(Pc& pc, State& st) {
  st.Regs.setAh(bios::kKeyStatus);
  pc.intr(bios::kKeyboard, st.Regs);
  if (st.Regs.zeroFlag()) {
    st.KeyKind = kKeyNone;
    return;
  }
  if (st.Regs.al() == 0) {
    st.KeyChar = 0;
    st.KeyScan = st.Regs.ah();
    st.KeyKind = kKeyExtended;
  } else {
    st.KeyChar = st.Regs.al();
    st.KeyScan = 0;
    st.KeyKind = kKeyAscii;
  }
  st.MouseButtons = 1;
  // Takes exactly the key just examined out of the buffer.
  st.Regs.setAh(bios::kReadKey);
  pc.intr(bios::kKeyboard, st.Regs);
}

void ArticleInputLoop(Pc& pc, State& st) {
  do {
    showTwinPageAndReadMouse(pc, st);
    // A pass that sees the buttons up ends any held press (see OpenArticle's repeat).
    if (st.MouseButtons <= 0) st.MouseHeld = 0;
    st.ClickY = st.MouseY;
    st.ClickX = st.MouseX;
    PollKeyboard(pc, st);
    drawPointerAndSwitch(pc, st);
  } while (st.MouseButtons <= 0);
}

void MenuInputLoop(Pc& pc, State& st) {
  do {
    showTwinPageAndReadMouse(pc, st);
    drawPointerAndSwitch(pc, st);
  } while (st.MouseButtons <= 0);
}

}  // namespace mag
