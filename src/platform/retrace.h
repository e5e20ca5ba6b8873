// The vertical retrace as the program waits for it: polling bit 3 of input status 1. Each read
// goes through Pc::in, which keeps the clock and lets a poll that sees nothing new sleep.
#pragma once

#include "platform/pc.h"
#include "platform/vga.h"

namespace mag {

inline bool inRetrace(Pc& pc) { return (pc.in(kInputStatus1) & kStatusRetrace) != 0; }

}  // namespace mag
