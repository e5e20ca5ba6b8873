/*
 * Shared terminal plumbing for the magkit commands: a directory test that answers false instead of
 * throwing, "magkit:" progress and error lines, usage errors that return kExitUsage, and a wrapper
 * that turns any std::exception into reported lines and kExitProblems.
 */
#include "cli.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include "format/source_error.h"

namespace magkit::cli {

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

void say(std::ostream* progress, std::string_view line) {
  if (progress != nullptr) *progress << "magkit: " << line << std::endl;
}

void reportError(std::ostream& out, std::string_view message) {
  // A trailing line feed adds no empty line, because once it is removed the view is empty and the
  // loop ends; "a\nb\n" prints two lines.
  while (!message.empty()) {
    const auto end = message.find('\n');
    out << "magkit: " << mag::printable(message.substr(0, end)) << "\n";
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
}

int usageError(std::string_view command, std::string_view what) {
  std::cerr << "magkit " << command << ": " << what << "\n";
  return kExitUsage;
}

int notADirectory(std::string_view command, const std::string& path) {
  return usageError(command, mag::printable(path) + ": not a directory");
}

int runCommand(const std::function<int()>& command) {
  try {
    return command();
  } catch (const std::exception& e) {
    reportError(std::cerr, e.what());
    return kExitProblems;
  }
}

}  // namespace magkit::cli
