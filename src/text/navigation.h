// Article navigation: the arrow keys page; the control bar's back, forward and exit fields
// page or move a line with the left or right button, go back to the start, or leave.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

enum class ArticleCommand : std::uint8_t {
  None,
  PageBack,
  PageForward,
  LineBack,
  LineForward,
  ToStart,
  Leave,
};

// The command the last input wait asked for, from the key taken or the buttons at ClickX,
// ClickY. Keyboard page moves also take the pointer off both article pages first.
ArticleCommand articleCommandOf(const InputSection& st);
// ArticleTop after a move, in signed 16-bit arithmetic; a forward move stands only while a
// whole line remains from the new top.
std::int16_t movedArticleTop(ArticleCommand command, std::int16_t top, std::int16_t size);

void HandleArticleCommand(Pc& pc, State& st);

}  // namespace mag
