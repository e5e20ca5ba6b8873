// One error type for everything an author or a file can get wrong, so that every message
// names the file and, where there is one, the line and column.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mag {

class SourceError : public std::runtime_error {
 public:
  SourceError(std::string file, int line, int column, const std::string& message);
  SourceError(std::string file, const std::string& message)
      : SourceError(std::move(file), 0, 0, message) {}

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

// Several mistakes found in one pass (every character a font lacks, in every text), so an
// author fixes them all at once. what() is their messages, one a line; the first is also the
// SourceError itself.
class SourceErrors : public SourceError {
 public:
  explicit SourceErrors(std::vector<SourceError> errors);
  const std::vector<SourceError>& errors() const { return errors_; }
  const std::string& lines() const { return lines_; }
  const char* what() const noexcept override { return lines_.c_str(); }

 private:
  std::vector<SourceError> errors_;
  std::string lines_;
};

// Text fit for a terminal line and for JSON: valid UTF-8 stays as it is; control characters
// and bytes that are not UTF-8 become \xNN, so a message can neither be cut short by a NUL nor
// carry broken text.
std::string printable(std::string_view text);

// A byte as messages name it, in hex the DOS way: "5Ah".
std::string hexByte(std::uint8_t byte);

}  // namespace mag
