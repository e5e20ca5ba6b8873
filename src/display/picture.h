// Picture files: 65000 bytes, a palette for registers 0..254 and one 320x200 screen. The first
// picture of a run sets the palette for the whole run.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// Reads name + ".pac" whole into PictureBuffer and draws rows 0..lastRow on the drawing page;
// sets the palette first when PaletteLoaded is 0. A missing or short file is a run-time error
// stop (2, 100).
void LoadPicture(Pc& pc, State& st, std::string_view name, std::int16_t lastRow);

}  // namespace mag
