#include "app/program.h"

namespace mag {

// Placeholder until the start-up sequence lands: ends at once.
void ProgramEntry(Pc& pc, State&) { pc.halt(0); }

int RunProgram(Pc& pc, State& st) {
  try {
    ProgramEntry(pc, st);
  } catch (const ProgramStop& stop) {
    return stop.exitCode();
  }
}

}  // namespace mag
