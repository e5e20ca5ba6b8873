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

// The control bar under the article text: a field takes a click on its columns from the bar's
// top row down. The rows the article picture draws it on end at kBarBottomRow; the reader never
// looks at a click's row past the top.
struct BarField {
  std::int16_t left, right;  // first and last column, on the 320-pixel screen
};
inline constexpr std::int16_t kBarTopRow = 175;
inline constexpr std::int16_t kBarBottomRow = 189;
inline constexpr BarField kBackField{38, 59};
inline constexpr BarField kForwardField{79, 99};
inline constexpr BarField kExitField{120, 146};

// The command the last input wait asked for, from the key taken or the buttons at ClickX,
// ClickY. Keyboard page moves also take the pointer off both article pages first.
ArticleCommand articleCommandOf(const InputSection& st);
// ArticleTop after a move, in signed 16-bit arithmetic; a forward move stands only while a
// whole line remains from the new top.
std::int16_t movedArticleTop(ArticleCommand command, std::int16_t top, std::int16_t size);

void HandleArticleCommand(Pc& pc, State& st);

}  // namespace mag
