// The score: a small text from which magkit writes a module, its samples synthesised, so an
// issue can have music of its own without a tracker. For authors only; the reader plays the
// module it is given.
#pragma once

#include <string>
#include <string_view>

#include "format/module.h"

namespace magkit {

// Parses a score (syntax in docs/magkit.md) into a module with synthesised samples. Throws
// mag::SourceError naming fileName, line and column.
mag::Module parseScore(std::string_view text, const std::string& fileName);

}  // namespace magkit
