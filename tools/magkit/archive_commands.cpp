/*
 * Registers the unpack and export subcommands on a CLI11 app, binding their positionals, options
 * and flags to the members, and later runs whichever of the two was parsed. run puts the work
 * inside cli::runCommand and turns a ReaderStopped exception into one stderr line and the problems
 * status. runUnpack checks DIR, turns the --offset text into a byte (or leaves the offset to be
 * found when it is "auto") and hands over to unpackIssue. runExport splits its positional list
 * into issue directories and a last output directory before calling exportIssues. The constructor
 * must run before the app parses, since parsing fills the members it binds.
 */
#include "archive_commands.h"

#include <iostream>

#include "cli.h"
#include "export_issue.h"
#include "format/source_error.h"
#include "reader_tour.h"
#include "unpack_issue.h"

namespace magkit {

namespace {

// "auto", or a number 0..255 in decimal or with 0x.
std::optional<int> parseOffset(const std::string& text) {
  try {
    std::size_t used = 0;
    // Base 0 lets stoi read a prefix as C does: "0x1F" gives 31, and a leading 0 reads as octal,
    // so "010" gives 8; used receives how many characters were taken.
    const int value = std::stoi(text, &used, 0);
    // Trailing text is refused: for "12abc" stoi stops after 2 of 5 characters, so used differs
    // from the size.
    if (used == text.size() && value >= 0 && value <= 255) return value;
  } catch (const std::exception&) {
  }
  // stoi throws when there are no digits or the value does not fit an int; the catch lets both
  // cases fall through to here.
  return std::nullopt;
}

}  // namespace

ArchiveCommands::ArchiveCommands(CLI::App& app) {
  unpack_ = app.add_subcommand("unpack",
                               "Turn the issue directory DIR back into sources in OUT (issue.toml, "
                               "indexed PNG pictures, the "
                               "glyph and pointer files, pre-wrapped UTF-8 articles, descriptions, "
                               "the module and the overlay). "
                               "magkit build of OUT gives the same files again. The reader's own "
                               "program reads DIR first: what "
                               "it stops on, unpack stops on. OUT must not exist or be empty.");
  unpack_->add_option("DIR", unpackDir_, "issue directory (names matched without regard to case)")
      ->required();
  unpack_->add_option("OUT", unpackOut_, "source directory to create")->required();
  // The default matches the member's initial value, so the text "auto" is the only one runUnpack
  // leaves unparsed.
  unpack_
      ->add_option(
          "--offset", offset_,
          "the number added to each stored text character: auto (found from the articles and "
          "reported with how sure it is) or 0..255, decimal or 0x hex")
      ->default_val("auto");
  unpack_->add_flag("-q,--quiet", quiet_, "no progress lines on stderr");

  export_ = app.add_subcommand(
      "export",
      "Run the reader's own program through every screen of each issue DIR and write OUT: each "
      "screen "
      "as PNG (320x200 as drawn, 1280x960 as a 4:3 monitor shows it), index.html with the cover, "
      "the "
      "menu as an image map, every description and article, each article page with its screens and "
      "their text, and the module. Several DIRs: one folder each in OUT and an index of them.");
  // expected(2, -1) takes at least two values: one or more issue directories, then OUT, which
  // runExport separates as all but the last, and the last.
  export_->add_option("DIR... OUT", exportArgs_, "issue directories, then the output directory")
      ->required()
      ->expected(2, -1);
  export_->add_option("-j,--jobs", jobs_, "threads to use (default: one per core)");
  export_->add_flag("-q,--quiet", quiet_, "no progress bar on stderr");
  export_->add_flag("--web", web_,
                    "put the web reader beside the pages (read.html, each issue's files in "
                    "live/), linked from every index as a live reading; several issues share "
                    "one copy");
  // MAG_WEB_KIT_DIR is a string literal joined to the help text at compile time; runExport uses
  // the same value when --web-reader is left empty.
  export_
      ->add_option("--web-reader", webReader_,
                   "the web reader's files to use with --web (default: " MAG_WEB_KIT_DIR ")")
      ->option_text("DIR");
}

bool ArchiveCommands::chosen() const { return unpack_->parsed() || export_->parsed(); }

int ArchiveCommands::run() {
  return cli::runCommand([&] {
    try {
      // When unpack was not parsed, export runs.
      return unpack_->parsed() ? runUnpack() : runExport();
    } catch (const ReaderStopped& e) {
      // A run-time error stop has already put its line on stderr, as the reader does.
      std::cerr << "magkit: " << mag::printable(e.issue().string())
                << ": the reader stops on this issue: " << mag::printable(e.what()) << "\n";
      // The exception is caught inside the lambda so it comes back through runCommand as an
      // ordinary status.
      return cli::kExitProblems;
    }
  });
}

int ArchiveCommands::runUnpack() {
  if (!cli::isDirectory(unpackDir_)) return cli::notADirectory("unpack", unpackDir_);
  UnpackOptions options;
  // --quiet silences only progress; notes always go to stderr.
  options.progress = quiet_ ? nullptr : &std::cerr;
  options.notes = &std::cerr;
  if (offset_ != "auto") {
    const auto value = parseOffset(offset_);
    if (!value) {
      return cli::usageError("unpack", "--offset takes auto or a number 0..255, not \"" +
                                           mag::printable(offset_) + "\"");
    }
    // parseOffset already kept the value within 0..255, so the cast cannot wrap.
    options.offset = static_cast<std::uint8_t>(*value);
  }
  unpackIssue(unpackDir_, unpackOut_, options);
  if (!quiet_) std::cerr << "magkit: wrote the sources to " << unpackOut_ << "\n";
  return cli::kExitOk;
}

int ArchiveCommands::runExport() {
  // With at least two entries guaranteed by expected(2, -1), this leaves at least one directory.
  std::vector<std::filesystem::path> dirs(exportArgs_.begin(), exportArgs_.end() - 1);
  for (const auto& dir : dirs) {
    if (!cli::isDirectory(dir.string())) return cli::notADirectory("export", dir.string());
  }
  ExportOptions options;
  options.jobs = jobs_;
  options.progress = quiet_ ? nullptr : &std::cerr;
  options.notes = &std::cerr;
  // webReader is set only with --web; without it the exporter gets no web reader.
  if (web_) options.webReader = webReader_.empty() ? MAG_WEB_KIT_DIR : webReader_;
  const ExportSummary summary = exportIssues(dirs, exportArgs_.back(), options);
  if (!quiet_) {
    std::cerr << "magkit: " << summary.screens << " screens of " << summary.issues
              << " issue(s) written to " << exportArgs_.back() << "\n";
  }
  return cli::kExitOk;
}

}  // namespace magkit
