// magreader: opens the magazine directory, puts the emulated PC in an SDL window and runs the
// reader's program on it until the program, the window or a signal ends the run.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/program.h"
#include "host/sdl/sdl_host.h"
#include "main/console_echo.h"
#include "main/first_run.h"
#include "music/module_player.h"
#include "platform/pc.h"
#include "state/state.h"

namespace {
constexpr const char* kVersion = "magreader " MAG_VERSION;

// Plain decimal digits: CLI11 alone would take "0x10" as 16 and " 3" as 3.
const CLI::Validator kDigits(
    [](std::string& value) {
      const bool digits =
          !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      return digits ? std::string() : "\"" + value + "\" is not a number";
    },
    "", "digits");
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"magreader: reads a disk magazine issue, as its DOS reader did, in a window."};
  app.name("magreader");
  std::string directory = ".";
  mag::SdlHostOptions options;
  bool noAspect = false;
  CLI::Option* directoryOption =
      app.add_option("-C", directory, "magazine directory (default: the current directory)")
          ->option_text("DIR")
          ->check(CLI::ExistingDirectory);
  // People type the folder itself, as they would for any program that opens one.
  CLI::Option* directoryArgument =
      app.add_option("DIR", directory, "magazine directory, the same as -C DIR (give one of them)")
          ->check(CLI::ExistingDirectory)
          ->excludes(directoryOption)
          // Plain words in the help, not CLI11's "TEXT:DIR Excludes: -C".
          ->option_text(" ");
  bool openSample = false;
  app.add_flag("--sample", openSample,
               "open the sample issue that came with the reader, unless a DIR is given");
  app.add_flag("--fullscreen", options.fullscreen,
               "start in fullscreen (Alt+Enter or F11 toggles)");
  CLI::Option* scaleOption =
      app.add_option(
             "--scale", options.scale,
             "window size: N times 320x240 (default: the largest that fits in 80% of the desktop)")
          ->option_text("N")
          ->check(kDigits)
          ->check(CLI::Range(1, 16));
  app.add_flag("--integer-scale", options.integerScale,
               "scale the picture by whole multiples only");
  app.add_flag("--no-aspect", noAspect,
               "square pixels instead of the 4:3 picture of a VGA monitor");
  // The exact window has one size; a scale beside it would be silently ignored.
  app.add_flag("--pixel-exact", options.pixelExact,
               "640x400 window, nearest scaling, no aspect, 8-dot text cells (for screenshots); "
               "not with --scale")
      ->excludes(scaleOption)
      ->option_text(" ");
  int titleMs = 1500;
  app.add_option("--title-ms", titleMs,
                 "keep the title picture on screen at least N ms (default 1500; 0: no wait)")
      ->option_text("N")
      ->check(CLI::Range(0, 60000));
  bool showEnding = false;
  app.add_flag("--show-ending", showEnding,
               "also show in a message box why a run ended, when it ended with a message "
               "(for starts from the desktop, where no terminal shows it)");
  app.set_version_flag("--version", kVersion);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersion << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "magreader: " << e.what() << "\nRun with --help for more.\n";
    return 2;
  }
  options.aspect = !noAspect;

  const std::filesystem::path self = mag::executablePath(argv[0]);
  const std::optional<std::filesystem::path> sample = mag::findSampleIssue(self);
  if (openSample && directoryOption->count() == 0 && directoryArgument->count() == 0) {
    if (!sample) {
      std::cerr << "magreader: --sample: no sample issue found beside " << self.string() << "\n";
      return 1;
    }
    directory = sample->string();
  }

  std::error_code ec;
  std::filesystem::path dir = std::filesystem::canonical(directory, ec);
  if (ec) dir = std::filesystem::absolute(directory);
  options.title = "magreader - " + dir.filename().string();

  // What the run ended with, for the message box: the lines a terminal would have shown.
  std::string ending;
  int exitCode = 0;
  try {
    mag::SdlHost host(options);
    {
      mag::Pc pc(host, dir);
      mag::State st;
      st.TitleMs = static_cast<std::uint16_t>(titleMs);
      // The music worker is found here, with the program's other own files, so that the run
      // itself looks at nothing outside the issue.
      st.Player = std::make_shared<mag::ModulePlayer>(host, mag::decoder::findWorker());
      bool echo = false;
      bool runtimeError = false;
      try {
        mag::ProgramEntry(pc, st);
      } catch (const mag::ProgramStop& stop) {
        exitCode = stop.exitCode();
        runtimeError = stop.isRuntimeError();
        if (host.ending() == mag::SdlHost::Ending::None) ending = stop.message();
        // A run-time error stands on the screen as the DOS reader wrote it, which a graphics
        // mode does not show: its line goes to stderr as it is. A run the user broke off, or
        // that lost its display (the host has said so), leaves no message.
        if (runtimeError) std::cerr << stop.message() << "\n";
        echo = !stop.isRuntimeError() && host.ending() == mag::SdlHost::Ending::None;
      }
      // The music stops before anything else is taken down.
      host.audio().stop();
      if (echo) mag::EchoTextScreen(pc, std::cout);
      // A first run in a folder of other files: say how to open an issue.
      if (const auto hint = mag::missingIssueHint(exitCode, runtimeError, dir, sample)) {
        std::cerr << *hint << "\n";
        ending += "\n\n" + *hint;
      }
    }
  } catch (const mag::HostError& e) {
    std::cerr << "magreader: " << e.what() << "\n";
    return 1;
  }
  // After the window has gone: the box stands on its own until the user has read it.
  if (showEnding && !ending.empty()) {
    if (const std::string why = mag::ShowEndingBox(options.title, ending); !why.empty())
      std::cerr << "magreader: cannot show the message box: " << why << "\n";
  }
  return exitCode;
}
