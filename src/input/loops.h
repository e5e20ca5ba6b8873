// The two input waits, one pass per displayed frame: each pass shows the page the previous
// pass prepared and moves the pointer on the other page of the pair. Also the keyboard poll
// of the article reader.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// KeyKind values.
inline constexpr std::uint8_t kKeyAscii = 0;
inline constexpr std::uint8_t kKeyExtended = 1;
inline constexpr std::uint8_t kKeyNone = 2;

void PollKeyboard(Pc& pc, State& st);
// Pages 0 and 1; returns after the pass in which a button is down or a key was taken.
void ArticleInputLoop(Pc& pc, State& st);
// Pages 2 and 3; returns after the pass in which a button is down.
void MenuInputLoop(Pc& pc, State& st);

}  // namespace mag
