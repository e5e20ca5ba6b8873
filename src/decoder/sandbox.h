// The walls the music worker puts up around itself before it parses anything.
#pragma once

#include <cstdint>
#include <string>

namespace mag::decoder {

// Address space, CPU time, no core file, no file growth, no ptrace or /proc access from
// others. Empty when all
// are in place, else what failed.
std::string limitSelf(std::uint64_t addressSpaceBytes, std::uint32_t cpuSeconds);

// A seccomp filter that leaves only what loading and rendering need: memory, the descriptors
// already open, futexes, the clock, and the way out. Anything else (open, exec, socket,
// ptrace …) ends the process with SIGSYS. Empty when in place, else what failed.
std::string installFilter();

}  // namespace mag::decoder
