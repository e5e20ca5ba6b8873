// Whether a module file is one the reader can play: its size bound, and the verdict that the
// music worker (src/decoder) gives, shared by the reader's player and `magkit check`, so both
// judge a module the same way.
#pragma once

#include <cstdint>
#include <string>

namespace mag {

// A module far beyond anything the PCs of the time could hold in memory is refused unread.
// (The largest 4-channel module, 128 patterns and 31 samples of 128 KB, is about 4 MB.)
inline constexpr std::uint64_t kModuleMaxBytes = std::uint64_t{16} << 20;

struct ModuleVerdict {
  bool playable = false;
  std::string why;  // when not playable: what became of it, for people
};

}  // namespace mag
