// magkit export: issues as every screen the reader shows, in PNG, and pages to browse them.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

namespace magkit {

namespace fs = std::filesystem;

struct ExportOptions {
  unsigned jobs = 0;                 // threads; 0: one per core
  std::ostream* progress = nullptr;  // the progress bar and a last line, when not null
  std::ostream* notes = nullptr;     // leftovers of interrupted runs removed beside OUT
  // The web reader's files (its page, .js and .wasm, as scripts/web.sh leaves them in
  // build-web/kit): when set, OUT also holds the reader as read.html, each issue's own files
  // in its folder's live/, and every index links the issue's live reading.
  fs::path webReader;
};

struct ExportSummary {
  int issues = 0;
  int screens = 0;  // screens shown by the reader, each written twice (320x200 and 1280x960)
};

// One issue: OUT holds index.html, articles/, screens/ and the module. Several: OUT holds
// one such folder per issue, named after its directory, and an index.html of them. OUT
// changes only when everything is written; an issue the reader stops on throws
// ReaderStopped with the reader's words, any other failure mag::SourceError naming the file.
// Several issues share one copy of the web reader.
ExportSummary exportIssues(const std::vector<fs::path>& issueDirs, const fs::path& out,
                           const ExportOptions& options);

}  // namespace magkit
