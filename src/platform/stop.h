// Every end of a run travels to main as one exception: the normal end, "Module Not Found",
// a run-time error stop, a closed window or a signal, and a headless run that gave up.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mag {

// DOS and run-time library error numbers the platform reports.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSeekError = 25;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kInvalidPointer = 204;
}  // namespace dos_error

// Exit code of a headless run that waited for input its script never gives.
inline constexpr int kHeadlessGaveUp = 124;

class ProgramStop : public std::runtime_error {
 public:
  ProgramStop(int exitCode, std::string message, bool runtimeError = false)
      : std::runtime_error(message.empty() ? "program ended" : message),
        exitCode_(exitCode),
        message_(std::move(message)),
        runtimeError_(runtimeError) {}

  int exitCode() const { return exitCode_; }
  // The text the stop reports ("" for a normal end).
  const std::string& message() const { return message_; }
  // True for a run-time error stop: its message is already on the console and on stderr.
  bool isRuntimeError() const { return runtimeError_; }

 private:
  int exitCode_;
  std::string message_;
  bool runtimeError_;
};

// "file not found" and the like, for run-time error reports.
std::string describeError(int code);

}  // namespace mag
