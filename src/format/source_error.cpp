#include "format/source_error.h"

namespace mag {

namespace {
std::string formatLocation(const std::string& file, int line, int column, const std::string& message) {
  std::string where = file;
  if (line > 0) {
    where += ":" + std::to_string(line);
    if (column > 0) where += ":" + std::to_string(column);
  }
  return where + ": " + message;
}
}  // namespace

SourceError::SourceError(std::string file, int line, int column, const std::string& message)
    : std::runtime_error(formatLocation(file, line, column, message)),
      file_(std::move(file)),
      line_(line),
      column_(column),
      detail_(message) {}

}  // namespace mag
