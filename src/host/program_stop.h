// Every end of a run travels to main as one exception: the normal end, "Module Not Found",
// a run-time error stop, a closed window or a signal, and a headless run that gave up. It lives
// in the host seam because hosts end runs too (a closed window, a signal, a script run dry).
#pragma once

#include <stdexcept>
#include <string>

namespace mag {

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
  // True for a run-time error stop: its message is already on the console, where graphics
  // modes do not show it, so the caller tells it too.
  bool isRuntimeError() const { return runtimeError_; }

 private:
  int exitCode_;
  std::string message_;
  bool runtimeError_;
};

}  // namespace mag
