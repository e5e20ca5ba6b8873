// The DOS error numbers of run-time error stops and their descriptions; the stop itself
// travels as ProgramStop.
#pragma once

#include <string>

#include "host/program_stop.h"

namespace mag {

// DOS and run-time library error numbers the platform reports.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kInvalidPointer = 204;
}  // namespace dos_error

// "file not found" and the like, for run-time error reports.
std::string describeError(int code);

}  // namespace mag
