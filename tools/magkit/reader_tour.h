// A scripted tour of an issue through the reader's own program on the headless machine: the
// title, the menu, every description, every article screen by screen. What export shows and
// what unpack checks an issue against: what the reader stops on, they stop on, with its words.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/screen.h"
#include "text/navigation.h"

namespace magkit {

namespace fs = std::filesystem;

// What a screen of the tour is, without its picture.
struct ScreenInfo {
  enum class Kind : std::uint8_t { Title, Menu, Description, Article };
  Kind kind = Kind::Title;
  char letter = 0;    // the article of a description or article screen
  int screen = 0;     // an article's screens count from 0
  int firstLine = 0;  // the article lines this screen shows, from 0
  int lineCount = 0;
};

struct TourScreen : ScreenInfo {
  std::array<std::uint8_t, mag::kScreenWidth * mag::kScreenHeight> pixels{};  // palette registers
  std::array<std::uint8_t, 256 * 3> palette{};                                // 6-bit DAC
};

// The reader stopped before the tour was over; what() is its own message ("Runtime error 2:
// file not found (disk.pac)", "Module Not Found").
class ReaderStopped : public std::runtime_error {
 public:
  ReaderStopped(fs::path issue, int exitCode, const std::string& message)
      : std::runtime_error(message), issue_(std::move(issue)), exitCode_(exitCode) {}
  const fs::path& issue() const { return issue_; }
  int exitCode() const { return exitCode_; }

 private:
  fs::path issue_;
  int exitCode_;
};

// Where the tour's pointer rests while an article screen is shown and how each screen is
// reached: the reader's mouse driver coordinates (x 0..639, y 0..199).
struct TourPoint {
  int x = 0;
  int y = 0;
};
TourPoint menuCellPoint(int item);
// The centre of a field of the article's control bar as the picture draws it (the driver's x
// counts two to a pixel).
constexpr TourPoint barFieldPoint(mag::BarField field) {
  return {2 * ((field.left + field.right) / 2), (mag::kBarTopRow + mag::kBarBottomRow) / 2};
}
inline constexpr TourPoint kForwardFieldPoint = barFieldPoint(mag::kForwardField);
inline constexpr TourPoint kExitFieldPoint = barFieldPoint(mag::kExitField);

// How many screens the reader pages an article file of this size through, and the line each
// starts at.
std::vector<int> articleScreenTops(std::int64_t fileBytes);

// The screens a tour of the issue shows, in order: known before the reader runs, from the
// sizes of the article files.
std::vector<ScreenInfo> planReaderTour(const fs::path& issueDir);

// Runs the tour and hands each screen to onScreen as soon as the reader has shown it, with its
// place in the plan; no more than two frames are held at any time, however long the issue.
// Throws ReaderStopped when the reader stops early.
void streamReaderTour(const fs::path& issueDir,
                      const std::function<void(std::size_t, TourScreen&&)>& onScreen);

// Runs the tour. Screens are kept only when keepScreens is set (unpack only wants to know the
// reader gets through). Throws ReaderStopped when the reader stops early.
std::vector<TourScreen> runReaderTour(const fs::path& issueDir, bool keepScreens);

}  // namespace magkit
