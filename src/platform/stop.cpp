/*
 * Maps the error numbers the platform raises to their report text. Any other number comes out as
 * "error N", so 42 reads "error 42".
 */
#include "platform/stop.h"

namespace mag {

std::string describeError(int code) {
  switch (code) {
    case dos_error::kFileNotFound: return "file not found";
    case dos_error::kAccessDenied: return "file access denied";
    case dos_error::kReadPastEnd: return "read past end of file";
    case dos_error::kFileNotOpen: return "file not open";
    case dos_error::kHeapOverflow: return "heap overflow error";
    case dos_error::kInvalidPointer: return "invalid pointer operation";
    default: return "error " + std::to_string(code);
  }
}

}  // namespace mag
