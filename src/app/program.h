// The reader's program: start-up, main loop and shutdown, in the DOS program's order.
#pragma once

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// Runs the whole program on pc. Every end, the normal one included, leaves by ProgramStop
// (exit code and message).
[[noreturn]] void ProgramEntry(Pc& pc, State& st);

// Runs ProgramEntry and returns its exit code: for tests and batch hosts.
int RunProgram(Pc& pc, State& st);

// The start-up steps in graphics, from the switch to the four-page display to the first
// pointer on the menu, numbered as the program's start-up order counts them (13..27).
inline constexpr int kFirstGraphicsStep = 13;
inline constexpr int kLastStartupStep = 27;
void RunStartupStep(Pc& pc, State& st, int step);

// The graphics part of a run, between the wait in text mode and the shutdown: the four-page
// display, the pictures, the font and pointer capture, the title kept for TitleMs, the start
// of the music, the page copies, the first pointer and the menu loop. Returns when a quit cell
// was clicked.
void RunGraphicsAndMenu(Pc& pc, State& st);

}  // namespace mag
