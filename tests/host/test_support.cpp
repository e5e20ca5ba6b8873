/*
 * Shell helpers for the window tests: run and capture execute commands through the shell, and
 * findDialog, pressReturn and screenshot build X tool command lines on top of capture. screenshot
 * turns the binary PPM that ImageMagick's import writes into 0xFFRRGGBB pixels. ScopedEnv saves a
 * variable in its constructor and restores or removes it in its destructor.
 */
#include "test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace mag::test {

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal gives -1 instead of an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string capture(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  // Reads 64 KiB at a time until fread returns 0, so output of any length, a whole PPM image
  // included, gathers in out.
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int raw = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

unsigned long findDialog(const std::string& title) {
  // The program's own window may carry the same title: the box is the one of type dialog.
  const std::string find =
      "for i in $(seq 200); do "
      "for w in $(xwininfo -root -tree | awk -v t='\"" +
      title +
      "\"' 'index($0, t) {print $1}'); do "
      "xprop -id $w _NET_WM_WINDOW_TYPE | grep -q DIALOG && echo $w && exit; done; sleep 0.1; done";
  const std::string id = capture(find);
  // The shell loop tries 200 times with 0.1 s sleeps, hence the 20 s limit; base 0 lets stoul read
  // the 0x-prefixed ids xwininfo prints.
  return id.empty() ? 0 : std::stoul(id, nullptr, 0);
}

void pressReturn(unsigned long windowId) {
  capture("xdotool key --window " + std::to_string(windowId) + " Return");
}

Image screenshot(unsigned long windowId) {
  int status = 0;
  const std::string ppm = capture(
      "import -window " + std::to_string(windowId) + " -depth 8 ppm:- 2>/dev/null", &status);
  if (status != 0) throw std::runtime_error("import failed");
  // P6, width, height, maxval, one whitespace, then RGB bytes.
  std::istringstream header(ppm);
  std::string magic;
  int width = 0;
  int height = 0;
  int maxval = 0;
  header >> magic >> width >> height >> maxval;
  if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
    throw std::runtime_error("not a PPM");
  // tellg stops right after maxval; the +1 skips the single whitespace byte before the raster. For
  // "P6\n640 400\n255\n", tellg is 14 and the pixels start at 15.
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  const auto bytes = static_cast<std::size_t>(width * height * 3);
  if (ppm.size() < start + bytes) throw std::runtime_error("short PPM");
  Image image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width * height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
    image.pixels[i] = 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return image;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied now, since the setenv or unsetenv below may invalidate the pointer
  // getenv returned.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    // A variable absent before ends absent again, whatever value the constructor set.
    unsetenv(name_.c_str());
  }
}

}  // namespace mag::test
