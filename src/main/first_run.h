// Where the sample issue that comes with the reader lies, and the one line a run in a folder
// without an issue adds to its run-time error, so a first-time user learns what to type.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mag {

// The sample issue seen from the folder of an installed magreader (../share/magreader/
// sample-issue with the usual install folders); a build tree keeps it beside the binary.
extern const std::string_view kInstalledSampleFromBin;
inline constexpr std::string_view kBuildTreeSample = "sample-issue";

// The running program's own file, through /proc/self/exe; argv0 made absolute when that
// cannot be read. Empty when neither tells.
std::filesystem::path executablePath(const char* argv0);

// The sample issue for the program at `executable`: the installed one when it exists, else
// the build tree's. Nothing when neither folder is there.
std::optional<std::filesystem::path> findSampleIssue(const std::filesystem::path& executable);

// The line for stderr after a run that stopped with run-time error 2 (a file of the issue not
// found) in `dir`: how to open an issue, and where the sample is when there is one. Nothing for
// any other end of a run.
std::optional<std::string> missingIssueHint(int exitCode, bool runtimeError,
                                            const std::filesystem::path& dir,
                                            const std::optional<std::filesystem::path>& sample);

}  // namespace mag
