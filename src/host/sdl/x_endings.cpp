#include "host/sdl/x_endings.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace mag::x11 {

namespace {

// Xlib calls its handlers without a context pointer; one window is watched at a time.
std::atomic<unsigned long> gWindow{0};
Display* gDisplay = nullptr;
std::atomic<bool> gWindowLost{false};
std::atomic<bool> gDisplayLost{false};
XErrorHandler gSavedErrorHandler = nullptr;
XIOErrorHandler gSavedIoErrorHandler = nullptr;
// Where the lines go; set while the handlers are installed.
Host* gHost = nullptr;

int onError(Display* display, XErrorEvent* event) {
  if ((event->error_code == BadWindow || event->error_code == BadDrawable) &&
      event->resourceid == gWindow.load()) {
    gWindowLost = true;
    return 0;
  }
  // Not fatal for us: say so once and go on, where Xlib would have ended the process.
  char text[128] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  if (gHost != nullptr) {
    gHost->warn(std::string("the X server reported an error, going on: ") + text + " (request " +
                std::to_string(static_cast<int>(event->request_code)) + ")");
  }
  return 0;
}

int onIoError(Display* display) {
  gDisplayLost = true;
  // SDL keeps a second connection of its own. Should that one see the loss first, Xlib ends
  // the process as this returns (only the watched connection has an exit handler of ours), so
  // the line the host would have given is given here.
  if (display != gDisplay && gHost != nullptr) gHost->warn(lostDisplayMessage());
  return 0;
}

// The run ends here, with the one line and the status a lost display gives. Returning would
// leave the connection marked broken for the host to find at its next look, but SDL's X
// extension libraries go on reading replies from it first, and Xlib then aborts the process
// with its own report ("Too much data requested from _XRead"). Nothing of the run is lost by
// ending here: the window is gone with the display, and the music worker ends with its parent.
[[noreturn]] void onIoErrorExit(Display*, void*) {
  gDisplayLost = true;
  if (gHost != nullptr) gHost->warn(lostDisplayMessage());
  std::_Exit(kDisplayLostStatus);
}

}  // namespace

Handlers::Handlers(Host& host) {
  gWindowLost = false;
  gDisplayLost = false;
  gHost = &host;
  gSavedErrorHandler = XSetErrorHandler(onError);
  gSavedIoErrorHandler = XSetIOErrorHandler(onIoError);
}

Handlers::~Handlers() {
  XSetErrorHandler(gSavedErrorHandler);
  XSetIOErrorHandler(gSavedIoErrorHandler);
  gWindow = 0;
  gDisplay = nullptr;
  gHost = nullptr;
}

void watchWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return;
  gWindow = static_cast<unsigned long>(info.info.x11.window);
  gDisplay = info.info.x11.display;
  XSetIOErrorExitHandler(gDisplay, onIoErrorExit, nullptr);
#else
  (void)window;
#endif
}

void settle() {
  if (gDisplay != nullptr && !gDisplayLost) XSync(gDisplay, False);
}

std::string lostDisplayMessage() {
  const char* display = std::getenv("DISPLAY");
  return std::string("lost the connection to the display") +
         (display != nullptr && *display != '\0' ? std::string(" ") + display : "");
}

Loss loss() {
  if (gDisplayLost) return Loss::DisplayGone;
  if (gWindowLost) return Loss::WindowGone;
  return Loss::Nothing;
}

}  // namespace mag::x11
