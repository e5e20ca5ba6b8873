// magkit check: an issue directory examined the way the reader will use it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace magkit {

struct Finding {
  std::string file;     // as found in the directory (or the expected name when missing)
  std::string kind;     // a stable name, e.g. "article-partial-line"
  std::string message;  // for people
  friend bool operator==(const Finding&, const Finding&) = default;
};

// Every problem found; empty for a clean issue. File names are found and opened as the reader
// does (mag::openIssueFile), and no file is read further than the reader would read it.
// What reads, but not as the author meant (description lines that touch), goes to warnings
// when given: told, never a failed check.
std::vector<Finding> checkIssue(const std::filesystem::path& dir,
                                std::vector<Finding>* warnings = nullptr);

// True for a directory that holds issue.toml and no issue: the sources, which check cannot
// judge before they are built.
bool isSourceDirectory(const std::filesystem::path& dir);

std::string findingsText(const std::vector<Finding>& findings);
std::string warningsText(const std::vector<Finding>& warnings);
std::string findingsJson(const std::filesystem::path& dir, const std::vector<Finding>& findings,
                         const std::vector<Finding>& warnings = {});

}  // namespace magkit
