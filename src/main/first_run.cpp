#include "main/first_run.h"

#include <system_error>

#include "platform/stop.h"

#ifndef MAG_SAMPLE_FROM_BINDIR
#define MAG_SAMPLE_FROM_BINDIR "../share/magreader/sample-issue"
#endif

namespace mag {

const std::string_view kInstalledSampleFromBin = MAG_SAMPLE_FROM_BINDIR;

std::filesystem::path executablePath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
  // Without /proc, argv[0] still tells when the program was started by a path.
  if (argv0 == nullptr || std::string_view(argv0).find('/') == std::string_view::npos) return {};
  return std::filesystem::absolute(argv0, ec).lexically_normal();
}

std::optional<std::filesystem::path> findSampleIssue(const std::filesystem::path& executable) {
  if (executable.empty()) return std::nullopt;
  const std::filesystem::path bin = executable.parent_path();
  for (const std::string_view place : {kInstalledSampleFromBin, kBuildTreeSample}) {
    const std::filesystem::path candidate = (bin / place).lexically_normal();
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> missingIssueHint(int exitCode, bool runtimeError,
                                            const std::filesystem::path& dir,
                                            const std::optional<std::filesystem::path>& sample) {
  // Error 2 is the one a folder without (all of) an issue gives; every other stop has its own
  // cause, which this line would only blur.
  if (!runtimeError || exitCode != dos_error::kFileNotFound) return std::nullopt;
  std::string line =
      "magreader: " + dir.string() + " holds no complete issue. Open one with: magreader -C DIR";
  // The option, not the sample's path: it is shorter to type and stays right if the install moves.
  if (sample) line += " (or the sample issue: magreader --sample)";
  return line;
}

}  // namespace mag
