// Helpers for the tests that open a real window on the X display the test command provides.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mag::test {

inline bool haveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

// Runs a shell command; its exit status.
int run(const std::string& command);

// Runs a shell command and returns what it wrote to stdout; status gets its exit status.
std::string capture(const std::string& command, int* status = nullptr);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The window's contents as the X server holds them, through ImageMagick's import.
Image screenshot(unsigned long windowId);

// Waits up to 20 s for a dialog window (as a message box is) titled exactly `title`: its id, or
// 0 when none came.
unsigned long findDialog(const std::string& title);
// Presses Return in a window, as a user closing a message box does.
void pressReturn(unsigned long windowId);

// Sets an environment variable for the lifetime of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace mag::test
