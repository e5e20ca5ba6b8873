// Item descriptions: a right click on an article cell shows the item's record from
// "sprkg.pac", word-wrapped into the panel at the bottom of both menu pages.
#pragma once

#include <string>

#include "format/description.h"
#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// The panel as ClearRectangle takes it: cleared on both menu pages before a description, and
// again when the menu comes back from an article.
inline constexpr ClearRectRecord kDescriptionPanelRect{
    static_cast<std::int16_t>(kDescriptionPanel.x1),
    static_cast<std::int16_t>(kDescriptionPanel.x2),
    static_cast<std::int16_t>(kDescriptionPanel.y1),
    static_cast<std::int16_t>(kDescriptionPanel.y2)};

void ShowItemDescription(Pc& pc, State& st);
// Lays text out from the pen with the description word wrap (the one rule magkit checks
// descriptions against) and draws it on both menu pages.
void LayoutWrappedText(Pc& pc, State& st, const std::string& text);

}  // namespace mag
