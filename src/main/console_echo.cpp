/*
 * Copies the text page the screen would show into the stream as UTF-8 lines. It drops each row's
 * trailing blanks and the blank rows above and below the text, and writes nothing in graphics
 * mode.
 */
#include "main/console_echo.h"

#include <memory>
#include <string>
#include <vector>

#include "format/cp437.h"

namespace mag {

void EchoTextScreen(Pc& pc, std::ostream& out) {
  if (pc.vga().isGraphics()) return;
  // The page as the screen would show it now, including text written since the last retrace.
  auto frame = std::make_unique<Frame>();
  pc.vga().latchInto(*frame);
  std::vector<std::string> lines;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line(reinterpret_cast<const char*>(frame->chars.data()) + row * kTextColumns,
                     kTextColumns);
    // NUL, space and 0xFF all count as blank, so a row of only those becomes empty.
    const auto end = line.find_last_not_of(std::string_view("\0 \xFF", 3));
    line.resize(end == std::string::npos ? 0 : end + 1);
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  for (std::size_t i = first; i < lines.size(); ++i)
    out << cp437ToUtf8(lines[i], Cp437As::Screen) << "\n";
  out.flush();
}

}  // namespace mag
