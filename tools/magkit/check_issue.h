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

// Every problem found; empty for a clean issue. File names are matched without regard to case,
// as DOS does, preferring an exact match.
std::vector<Finding> checkIssue(const std::filesystem::path& dir);

std::string findingsText(const std::vector<Finding>& findings);
std::string findingsJson(const std::filesystem::path& dir, const std::vector<Finding>& findings);

}  // namespace magkit
