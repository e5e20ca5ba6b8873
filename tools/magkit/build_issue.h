// magkit build: an issue source directory to a complete issue directory.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace magkit {

namespace fs = std::filesystem;

// The built files by name, before anything is written.
using IssueFiles = std::map<std::string, std::vector<std::uint8_t>>;

// Reads and checks every source and lays out every file in memory. Throws mag::SourceError
// naming the source file (and line and column where there are such) at the first problem.
// Progress lines go to progress when it is not null; what builds but will not read well (a
// description whose lines touch, a missing article) goes to warnings, one line each.
IssueFiles makeIssue(const fs::path& sourceDir, std::ostream* progress,
                     std::vector<std::string>* warnings = nullptr);

// Writes the files into a fresh directory next to OUT, which trades places with OUT at the end,
// so OUT is never left half-written. An existing OUT is replaced only when it holds nothing but
// issue files. Throws mag::SourceError naming OUT when it cannot. Leftovers of interrupted runs
// that are removed on the way are reported on notes.
void writeIssue(const IssueFiles& files, const fs::path& outDir, std::ostream* notes = nullptr);

}  // namespace magkit
