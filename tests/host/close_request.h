// What a window manager's close button sends a window: the WM_DELETE_WINDOW protocol message.
#pragma once

#include <X11/Xlib.h>

namespace mag::test {

// The message for `window`, its atoms named on the connection x; the caller sends it.
inline XEvent closeRequest(Display* x, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  return event;
}

}  // namespace mag::test
