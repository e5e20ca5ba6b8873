// libxmp's side of the music worker: a module loaded from memory, and the song rendered once
// through. Linked only into the worker and the fuzz target, never into the reader or magkit,
// which reach libxmp only through the worker process.
#pragma once

#include <xmp.h>

#include <cstdint>
#include <span>

#include "format/playable_module.h"

namespace mag::decoder {

// Loads `bytes` into `context`. Nothing touches the file system: a format libxmp would unpack
// through a temporary file is refused.
ModuleVerdict loadModuleFromMemory(xmp_context context, std::span<const std::uint8_t> bytes);

struct RenderOutcome {
  bool ended = false;        // the song came to its end or to its first loop
  bool failed = false;       // the player would not start, or a frame failed
  std::uint64_t millis = 0;  // music rendered
};

// Plays the loaded module from the start at `rate` until it ends or loops, or `maxMillis` of
// music have been made, as fast as the CPU allows.
RenderOutcome renderThrough(xmp_context context, int rate, int channels, std::uint64_t maxMillis);

}  // namespace mag::decoder
