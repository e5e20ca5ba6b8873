// magreader in a browser page: the page fetches the issue's files into the in-memory file
// system under the folder it names in argv[1] and starts main; the run's end goes back to the
// page, which shows it. Options: --pixel-exact (the 640x400 picture the tests compare).
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "app/program.h"
#include "format/issue_files.h"
#include "host/sdl/sdl_host.h"
#include "main/console_echo.h"
#include "platform/pc.h"
#include "state/state.h"

namespace {

// The page learns how the run ended: exit code, the stop's own message, the text left on
// the screen.
void reportEnd(int exitCode, const std::string& message, const std::string& screen) {
  // clang-format off
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
  EM_ASM({
    if (Module.onRunEnded) Module.onRunEnded($0, UTF8ToString($1), UTF8ToString($2));
  }, exitCode, message.c_str(), screen.c_str());
#pragma clang diagnostic pop
  // clang-format on
}

// The host of the run in progress, for the page's questions about it.
mag::SdlHost* runningHost = nullptr;

std::string joinedIssueFileNames() {
  std::string names;
  for (const std::string& name : mag::issueFileNames()) names += name + "\n";
  return names;
}

}  // namespace

// The files the page fetches: every file of a complete issue, one name a line. The names come
// from the format library, so page and reader never disagree.
extern "C" EMSCRIPTEN_KEEPALIVE const char* mag_issue_file_names() {
  static const std::string names = joinedIssueFileNames();
  return names.c_str();
}

// Retraces presented so far: what the page's tests wait on, as the program's own frame clock.
extern "C" EMSCRIPTEN_KEEPALIVE double mag_presents() {
  return runningHost != nullptr ? static_cast<double>(runningHost->stats().presents) : 0.0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    reportEnd(2, "no issue folder given", "");
    return 2;
  }
  mag::SdlHostOptions options;
  options.title = "magreader";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pixel-exact") == 0) options.pixelExact = true;
  }
  // The page's canvas is the one display there is; keys go to it alone, so the page's own
  // buttons and the browser's shortcuts keep theirs.
  setenv("SDL_VIDEODRIVER", "emscripten", 1);
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");

  try {
    mag::SdlHost host(options);
    runningHost = &host;
    int exitCode = 0;
    std::string message;
    mag::Pc pc(host, argv[1]);
    mag::State st;
    try {
      mag::ProgramEntry(pc, st);
    } catch (const mag::ProgramStop& stop) {
      exitCode = stop.exitCode();
      message = stop.message();
    }
    host.audio().stop();
    std::ostringstream screen;
    mag::EchoTextScreen(pc, screen);
    // Told while the window is still there: the page keeps its last picture under the message.
    reportEnd(exitCode, message, screen.str());
    runningHost = nullptr;
    return exitCode;
  } catch (const mag::HostError& e) {
    runningHost = nullptr;
    reportEnd(1, e.what(), "");
    return 1;
  }
}
