// Endings that come from the X server rather than from the user: another client destroys our
// window, or the connection to the display breaks. Xlib's own handlers print a raw error and
// exit the process on the spot. These note a destroyed window instead, so the run ends through
// the host like a closed window does; a lost display ends the run at once with one line.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/host.h"

namespace mag::x11 {

enum class Loss : std::uint8_t { Nothing, WindowGone, DisplayGone };

// The exit status of a run whose display went away.
inline constexpr int kDisplayLostStatus = 1;

// The handlers, for the life of the object. Made before SDL starts: SDL keeps the handler it
// finds as the one to call after its own and puts it back at SDL_Quit, so ours stay in charge
// through the whole teardown; gone after SDL_Quit, it puts back the handlers there were. What
// the X server reports and the run survives is told through host.warn.
class Handlers {
 public:
  explicit Handlers(Host& host);
  ~Handlers();
  Handlers(const Handlers&) = delete;
  Handlers& operator=(const Handlers&) = delete;
};

// Watches `window` and the X connection it lives on; does nothing on any other video driver.
// One window at a time.
void watchWindow(SDL_Window* window);
// Waits for the server's answer to everything sent so far, so that the errors a window taken
// down after another client destroyed it raises reach these handlers: SDL_Quit puts back
// Xlib's default handler, which would print them and exit.
void settle();
// What was lost since the handlers came; the display counts before the window.
Loss loss();
// The one line a lost display is told with: "lost the connection to the display :0".
std::string lostDisplayMessage();

}  // namespace mag::x11
