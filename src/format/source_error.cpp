/*
 * Builds every error message as "file:line:column: message", made printable, and keeps the parts
 * apart for callers. SourceError stores the location and the bare message; SourceErrors carries
 * several of them, takes the first as its own location and answers what() with all their messages
 * joined one per line.
 */
#include "format/source_error.h"

#include <cstdio>

#include "format/utf8.h"

namespace mag {

namespace {
// The line appears only when it is above zero, and the column only with a line: ("a.txt", 3, 0,
// "bad") gives "a.txt:3: bad".
std::string formatLocation(const std::string& file, int line, int column,
                           const std::string& message) {
  // A remark about many files names none.
  if (file.empty()) return printable(message);
  std::string where = file;
  if (line > 0) {
    where += ":" + std::to_string(line);
    if (column > 0) where += ":" + std::to_string(column);
  }
  return printable(where + ": " + message);
}
}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A fault has length 1, so each bad byte is escaped alone and decoding resumes at the next
    // byte; C1 controls are escaped byte by byte too, so U+0085, stored as C2 85, becomes
    // "\xC2\x85".
    const utf8::Decoded d = utf8::decodeAt(text, i);
    if (d.fault == utf8::Fault::None && d.cp >= 0x20 && d.cp != 0x7F &&
        !(d.cp >= 0x80 && d.cp < 0xA0)) {
      out.append(text.substr(i, d.length));
    } else {
      for (std::size_t k = 0; k < d.length; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(text[i + k])));
        out += hex;
      }
    }
    i += d.length;
  }
  return out;
}

std::string hexByte(std::uint8_t byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(byte));
  return hex;
}

SourceError::SourceError(std::string file, int line, int column, const std::string& message)
    : std::runtime_error(formatLocation(file, line, column, message)),
      file_(std::move(file)),
      line_(line),
      column_(column),
      detail_(message) {}

namespace {
std::string joinLines(const std::vector<SourceError>& errors) {
  std::string lines;
  for (const auto& e : errors) lines += std::string(lines.empty() ? "" : "\n") + e.what();
  return lines;
}
}  // namespace

// errors.at(0) throws std::out_of_range on an empty list, and lines_ reads errors_ here, so
// errors_ must stay declared before lines_.
SourceErrors::SourceErrors(std::vector<SourceError> errors)
    : SourceError(errors.at(0)), errors_(std::move(errors)), lines_(joinLines(errors_)) {}

}  // namespace mag
