// Whether a module file is one the reader can play: its size bound and the load through the
// player library from memory, shared by the reader's player and `magkit check`, so both judge a
// module the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mag {

// A module far beyond anything the PCs of the time could hold in memory is refused unread.
// (The largest 4-channel module, 128 patterns and 31 samples of 128 KB, is about 4 MB.)
inline constexpr std::uint64_t kModuleMaxBytes = std::uint64_t{16} << 20;

struct ModuleVerdict {
  bool playable = false;
  std::string why;  // when not playable: what libxmp made of it, for people
};

// Loads `bytes` into `context`, an xmp_context (kept opaque so callers need no xmp.h). Nothing
// touches the file system: a format libxmp would unpack through a temporary file is refused.
ModuleVerdict loadModuleFromMemory(char* context, std::span<const std::uint8_t> bytes);

// The same judgement in a context of its own, released again.
ModuleVerdict judgeModule(std::span<const std::uint8_t> bytes);

}  // namespace mag
