// Process-wide set-up for the tests that open windows.
//
// SDL loads X11, GL and sound libraries at run time and unloads them at SDL_Quit. What those
// libraries keep allocated until exit then shows up in the leak check as "unknown module",
// which no suppression can name. Loading them once more with RTLD_NODELETE keeps them mapped,
// so the leak check can tell their allocations (suppressed in lsan.supp) from ours.
//
// Xvfb resets itself whenever its last client disconnects, and refuses connections while it
// does. Each test opens and closes its window; holding one connection for the whole process
// keeps the server up between them (and waits out a reset left over from the process before).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

struct XSession {
  XSession() {
    const char* const libraries[] = {
        "libXext.so.6",
        "libXcursor.so.1",
        "libXi.so.6",
        "libXfixes.so.3",
        "libXrandr.so.2",
        "libXss.so.1",
        "libxkbcommon.so.0",
        "libGL.so.1",
        "libGLX.so.0",
        "libGLX_mesa.so.0",
        "libEGL.so.1",
        "libEGL_mesa.so.0",
        "libgbm.so.1",
        "libdrm.so.2",
        "libasound.so.2",
        "libpulse.so.0",
        "libsamplerate.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
        "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
    };
    for (const char* name : libraries) dlopen(name, RTLD_LAZY | RTLD_NODELETE);

    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
    const char* display = std::getenv("DISPLAY");
    if (x11 == nullptr || display == nullptr || *display == '\0') return;
    using OpenDisplay = void* (*)(const char*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    if (open == nullptr) return;
    for (int attempt = 0; attempt < 20 && connection == nullptr; ++attempt) {
      connection = open(nullptr);
      if (connection == nullptr) usleep(100'000);
    }
  }
  void* connection = nullptr;
} session;

}  // namespace
