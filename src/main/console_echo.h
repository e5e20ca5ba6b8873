// Text the program leaves on the emulated text screen when it ends ("Module Not Found" and
// the like) vanishes with the window; this writes a copy to the terminal.
#pragma once

#include <ostream>

#include "platform/pc.h"

namespace mag {

// The displayed text page's lines from the first to the last that holds text, trailing blanks
// cut, as UTF-8. Nothing in graphics mode or on a blank screen.
void EchoTextScreen(Pc& pc, std::ostream& out);

}  // namespace mag
