// Whole runs steered by what the program is doing: a headless host that asks for its next input
// only when the last one is used up and the program has had time to act on it, and the two
// ways of steering it that the hostile suite, the fuzzer, the file-operation watch and the soak
// share: a visit of everything, and random input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "state/state.h"

namespace mag::hostile {

// The mouse driver counts x in 0..639 for the 320 pixels of the screen.
inline constexpr int driverX(int pixelX) { return 2 * pixelX; }

// When the program has not been given its sound-dialog answers and made its way to the menu,
// input is not steered yet: "ah" (PC speaker, a rate) answers the dialog at once, and the menu
// is up a few frames after the 2000 ms wait.
inline constexpr Nanos kDialogAt = milliseconds(500);
inline constexpr Nanos kMenuUpBy = milliseconds(3500);

class SteeredHost : public HeadlessHost {
 public:
  // Schedules the next input at `now` or later and returns the time of its last event, or
  // nullopt when there is nothing more to do.
  using Steer = std::function<std::optional<Nanos>(SteeredHost& host, Nanos now)>;

  // Asks its steer from `firstAt` on, each time `settle` after the last event it scheduled.
  explicit SteeredHost(Nanos firstAt = kMenuUpBy, Nanos settle = milliseconds(150));
  // The steer usually reads the program's state, which is made after the host (the state's
  // player holds on to the host's audio and must go first), so it comes in afterwards.
  void steer(Steer steer) { steer_ = std::move(steer); }

  void pump(InputSink& input) override;
  bool steeringDone() const { return done_; }
  std::uint64_t steps() const { return steps_; }

 private:
  Steer steer_;
  Nanos nextAt_;
  Nanos settle_;
  bool done_ = false;
  std::uint64_t steps_ = 0;
};

// Clicks cell `item` of the menu grid (80 x 21 pixels each) in its middle.
void clickMenuItem(HeadlessHost& host, Nanos at, int item, std::uint16_t buttons);

// The three fields of the article's control bar, clicked in their middle.
enum class BarField : std::uint8_t { Back, Forward, Exit };
void clickBar(HeadlessHost& host, Nanos at, BarField field, std::uint16_t buttons);

// Every menu cell with the right button and then the left (the quit cells last); every article
// that opens paged down to its end, then line by line to its last line, paged back up to the
// start, sent to the start with the right button on the exit field, and left. Then the left
// quit cell. Reads the program's state to know whether an article is open and where it stands.
class VisitEverything {
 public:
  explicit VisitEverything(const State& st) : st_(st) {}
  std::optional<Nanos> operator()(SteeredHost& host, Nanos now);

  int articlesRead() const { return articlesRead_; }

 private:
  enum class Reading : std::uint8_t { PageDown, LineDown, PageUp, ToStart, Leave };
  std::optional<Nanos> readArticle(SteeredHost& host, Nanos at);

  const State& st_;
  int step_ = 0;  // 2 per cell: right, then left
  bool inArticle_ = false;
  Reading reading_ = Reading::PageDown;
  bool moved_ = false;
  std::int16_t topBefore_ = 0;
  int articlesRead_ = 0;
};

// Input drawn from a source of bytes (the fuzzer's data, or a seeded generator): clicks with any
// buttons on the menu cells (the quit cells excepted) and the control bar, arrow and other keys,
// pointer moves and pauses. Ends when the source does; LeaveAndQuit then ends the run.
class RandomInput {
 public:
  using Source = std::function<std::optional<std::uint8_t>()>;
  explicit RandomInput(Source next) : next_(std::move(next)) {}
  std::optional<Nanos> operator()(SteeredHost& host, Nanos now);

 private:
  Source next_;
};

// What is left to do once random input runs out: leave an open article, then quit.
class LeaveAndQuit {
 public:
  explicit LeaveAndQuit(const State& st) : st_(st) {}
  std::optional<Nanos> operator()(SteeredHost& host, Nanos now);

 private:
  const State& st_;
  bool quitClicked_ = false;
};

// The sound dialog's answers for every steered run.
void answerDialog(HeadlessHost& host);

// How a run ended: the exit code, and the stop's message ("" for a normal end).
struct RunEnd {
  int exitCode = 0;
  std::string message;
  bool runtimeError = false;
};
RunEnd runToEnd(Pc& pc, State& st);

}  // namespace mag::hostile
