// The SDL host's counters for the benchmarks (MAG_HOST_STATS): the one file the reader ever
// writes, and only when asked for.
#pragma once

#include <cstdio>
#include <string>

namespace mag {

// The file at `path` opened for appending when it is an existing regular file; else nullptr,
// and *why (when given) says why. Nothing is created, and a pipe or a device is never opened
// for writing.
std::FILE* openStatsFile(const char* path, std::string* why = nullptr);

}  // namespace mag
