// magkit: makes magazine issues from modern sources and checks issue directories.
#include <CLI/CLI.hpp>

#include <iostream>

#include "archive_commands.h"
#include "build_commands.h"
#include "cli.h"

namespace {

// MAG_VERSION must expand to a string literal, since it is joined to "magkit " at compile time.
constexpr const char* kVersion = "magkit " MAG_VERSION;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "magkit - the authoring toolkit of the disk magazine: build, check, unpack and export "
      "issues."};
  // Parsing fails unless exactly one subcommand is given.
  app.require_subcommand(1);
  app.set_version_flag("--version", kVersion);
  magkit::BuildCommands building(app);
  magkit::ArchiveCommands archive(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersion << "\n";
    return magkit::cli::kExitOk;
  } catch (const CLI::ParseError& e) {
    // app.exit prints the message and returns the code, which is 0 for a help request. Every
    // nonzero code becomes kExitUsage.
    const int rc = app.exit(e);
    return rc == 0 ? magkit::cli::kExitOk : magkit::cli::kExitUsage;
  }
  // The archive commands run when one of them was chosen; otherwise the build commands run.
  return archive.chosen() ? archive.run() : building.run();
}
