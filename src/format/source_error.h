// One error type for everything an author or a file can get wrong, so that every message
// names the file and, where there is one, the line and column.
#pragma once

#include <stdexcept>
#include <string>

namespace mag {

class SourceError : public std::runtime_error {
 public:
  SourceError(std::string file, int line, int column, const std::string& message);
  SourceError(std::string file, const std::string& message) : SourceError(std::move(file), 0, 0, message) {}

  const std::string& file() const { return file_; }
  int line() const { return line_; }
  int column() const { return column_; }
  // The message without the location prefix.
  const std::string& detail() const { return detail_; }

 private:
  std::string file_;
  int line_;
  int column_;
  std::string detail_;
};

}  // namespace mag
