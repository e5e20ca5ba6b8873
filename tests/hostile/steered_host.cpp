/*
 * Runs the reader with input chosen while it runs. SteeredHost's pump calls a steer once
 * scriptDone() holds and the time it last asked for has come, then always hands on to the headless
 * host's own pump. Each steer schedules clicks and keys through clickMenuItem, clickBar or the
 * host and returns the time of its last event; the host waits a settle time after that before
 * asking again, and stops asking for good on nullopt. VisitEverything and LeaveAndQuit read the
 * program's State to tell whether an article is open, while RandomInput draws every choice from
 * its byte source.
 */
#include "steered_host.h"

#include "app/program.h"
#include "host/program_stop.h"
#include "host/scan_codes.h"

namespace mag::hostile {

namespace {

// A menu cell's size in screen pixels; cells run four to a row, so item 5 is column 1 of row 1.
constexpr int kCellWidth = 80;
constexpr int kCellHeight = 21;
// Items 21 and 22 both lie in row 5 (21 / 4 = 5), in columns 1 and 2 (21 % 4 = 1, 22 % 4 = 2).
constexpr int kLeftQuitItem = 21;
constexpr int kRightQuitItem = 22;
// Rows 0..5 hold the grid; row 6 lies below it, where clicks do nothing.
constexpr int kVisitedPositions = 28;
// Screen row of the control bar; y goes to the host as it is, only x is doubled by driverX.
constexpr int kBarY = 182;

bool isQuit(int item) { return item == kLeftQuitItem || item == kRightQuitItem; }

}  // namespace

// By default nextAt_ starts at kMenuUpBy, so no steer is asked before the menu can take clicks.
SteeredHost::SteeredHost(Nanos firstAt, Nanos settle) : nextAt_(firstAt), settle_(settle) {}

void SteeredHost::pump(InputSink& input) {
  // All four must hold: a steer set, steering not ended, the scripted input such as the dialog
  // answer used up, and the asked-for time reached.
  if (steer_ && !done_ && scriptDone() && now() >= nextAt_) {
    const std::optional<Nanos> last = steer_(*this, now());
    // Counts every call, including the last one that returns nullopt.
    ++steps_;
    if (last) {
      // Example: a click at 4000 ms whose steer returns 4050 ms, with settle 150 ms, is next asked
      // at 4200 ms.
      nextAt_ = *last + settle_;
    } else {
      // Permanent: once set, the steer is never called again.
      done_ = true;
    }
  }
  // Runs on every pump, so events already scheduled are delivered whether or not a steer was
  // asked.
  HeadlessHost::pump(input);
}

void clickMenuItem(HeadlessHost& host, Nanos at, int item, std::uint16_t buttons) {
  // Example: item 5 gives x = 1 * 80 + 40 = 120 and y = 1 * 21 + 10 = 31; x becomes 240 for the
  // driver.
  const int x = (item % 4) * kCellWidth + kCellWidth / 2;
  const int y = (item / 4) * kCellHeight + kCellHeight / 2;
  host.click(at, driverX(x), y, buttons);
}

void clickBar(HeadlessHost& host, Nanos at, BarField field, std::uint16_t buttons) {
  // Back at 48, Forward at 89, and any other field (Exit) at 133 pixels, each doubled by driverX.
  const int x = field == BarField::Back ? 48 : field == BarField::Forward ? 89 : 133;
  host.click(at, driverX(x), kBarY, buttons);
}

void answerDialog(HeadlessHost& host) { host.type(kDialogAt, "ah", milliseconds(100)); }

RunEnd runToEnd(Pc& pc, State& st) {
  try {
    // The result comes only from the ProgramStop that ends the run; its exit code, message and
    // runtime-error flag are copied out.
    ProgramEntry(pc, st);
  } catch (const ProgramStop& stop) {
    return {stop.exitCode(), stop.message(), stop.isRuntimeError()};
  }
}

std::optional<Nanos> LeaveAndQuit::operator()(SteeredHost& host, Nanos now) {
  // While an article is open, every call clicks Exit with the left button; the quit comes only
  // once it has closed.
  if (st_.ArticleFile.isOpen()) {
    clickBar(host, now, BarField::Exit, 1);
    return now + milliseconds(50);
  }
  // The quit cell is clicked once; the next call with no article open ends steering.
  if (quitClicked_) return std::nullopt;
  quitClicked_ = true;
  clickMenuItem(host, now, kLeftQuitItem, 1);
  return now + milliseconds(50);
}

// --- Visiting everything -----------------------------------------------------------------------

std::optional<Nanos> VisitEverything::readArticle(SteeredHost& host, Nanos at) {
  const std::int16_t top = st_.ArticleTop;
  // A move that left the top where it was has reached the end it was heading for.
  const bool stuck = moved_ && top == topBefore_;
  // Each check needs moved_, which a phase change clears, so a call moves on by at most one phase.
  // Example: a kDown that left ArticleTop unchanged switches to LineDown.
  if (reading_ == Reading::PageDown && stuck) reading_ = Reading::LineDown, moved_ = false;
  if (reading_ == Reading::LineDown && moved_ && top == topBefore_)
    reading_ = Reading::PageUp, moved_ = false;
  if (reading_ == Reading::PageUp && moved_ && top == topBefore_)
    reading_ = Reading::ToStart, moved_ = false;
  // Kept so the next call can tell whether this call's move changed the top.
  topBefore_ = top;
  switch (reading_) {
    case Reading::PageDown:
      moved_ = true;
      host.key(at, scan::kDown, 0);
      // A key press has no duration, so only the settle time parts it from the next ask.
      return at;
    case Reading::LineDown:
      moved_ = true;
      clickBar(host, at, BarField::Forward, 2);
      return at + milliseconds(50);
    case Reading::PageUp:
      moved_ = true;
      host.key(at, scan::kUp, 0);
      return at;
    case Reading::ToStart:
      // Sent once without checking the top; the next call goes straight to Leave.
      clickBar(host, at, BarField::Exit, 2);
      reading_ = Reading::Leave;
      return at + milliseconds(50);
    // Repeated on each call until operator() finds the article closed.
    case Reading::Leave: clickBar(host, at, BarField::Exit, 1); return at + milliseconds(50);
  }
  return at;
}

std::optional<Nanos> VisitEverything::operator()(SteeredHost& host, Nanos now) {
  if (st_.ArticleFile.isOpen()) {
    // A newly opened article starts again at PageDown with no move pending.
    if (!inArticle_) {
      inArticle_ = true;
      reading_ = Reading::PageDown;
      moved_ = false;
    }
    return readArticle(host, now);
  }
  // The article closed since the last call, so it counts as read.
  if (inArticle_) {
    inArticle_ = false;
    ++articlesRead_;
  }
  // Skip the quit cells until everything else has been visited.
  while (step_ < 2 * kVisitedPositions && isQuit(step_ / 2)) ++step_;
  if (step_ < 2 * kVisitedPositions) {
    const int item = step_ / 2;
    // Even steps use buttons 2 and odd steps 1, so each cell gets the right button, then the left.
    const std::uint16_t buttons = step_ % 2 == 0 ? 2 : 1;
    ++step_;
    clickMenuItem(host, now, item, buttons);
    return now + milliseconds(50);
  }
  // Step 56 clicks the left quit cell once and moves to 57, after which every call returns
  // nullopt.
  if (step_ == 2 * kVisitedPositions) {
    ++step_;
    clickMenuItem(host, now, kLeftQuitItem, 1);
    return now + milliseconds(50);
  }
  return std::nullopt;
}

// --- Random input ------------------------------------------------------------------------------

std::optional<Nanos> RandomInput::operator()(SteeredHost& host, Nanos now) {
  // One byte per action: its low three bits choose the action and its higher bits vary it. When
  // the source is empty, steering ends.
  const std::optional<std::uint8_t> b = next_();
  if (!b) return std::nullopt;
  const auto more = [this] { return next_().value_or(0); };
  // Maps any bits to buttons 1 to 3; for example, bits 4 give 4 % 3 + 1 = 2.
  const auto buttonsOf = [](int bits) { return static_cast<std::uint16_t>(bits % 3 + 1); };
  switch (*b % 8) {
    case 0:
    case 1: {
      // Any position of the grid and the row below it, the quit cells excepted.
      int item = more() % (kVisitedPositions - 2);
      if (item >= kLeftQuitItem) item += 2;
      clickMenuItem(host, now, item, buttonsOf(*b >> 3));
      return now + milliseconds(50);
    }
    case 2: host.key(now, scan::kDown, 0); return now;
    case 3: host.key(now, scan::kUp, 0); return now;
    case 4: {
      // Now and then held long enough for the bar's repeat.
      const Nanos hold = (*b & 0x80) ? milliseconds(1300) : milliseconds(50);
      // Bits 3 and up pick the field, bits 5 and up the buttons, and bit 7 the hold; the returned
      // time lies after the release.
      host.click(now,
                 driverX((*b >> 3) % 3 == 0   ? 48
                         : (*b >> 3) % 3 == 1 ? 89
                                              : 133),
                 kBarY, buttonsOf(*b >> 5), hold);
      return now + hold;
    }
    case 5: {
      // Any other key: an ordinary character, or an extended key that is no arrow.
      const std::uint8_t c = more();
      // An odd byte sends c >> 1 as a scan code with character 0; an even byte sends c >> 1 as the
      // character along with its scan code.
      if (c & 1) {
        host.key(now, static_cast<std::uint8_t>(c >> 1), 0);
      } else {
        host.key(now, scanCodeOf(static_cast<char>(c >> 1)), static_cast<std::uint8_t>(c >> 1));
      }
      return now;
    }
    case 6: {
      // Scales a byte to x in 0 to 637 and y in 0 to 199; for example, 255 gives 255 * 640 / 256 =
      // 637.
      const int x = more() * 640 / 256;
      const int y = more() * 200 / 256;
      host.mouseMove(now, x, y);
      return now;
    }
    default:
      // A pause of up to 1.2 s. No button goes down here: wherever the pointer stands, a press
      // could hit a quit cell.
      return now + milliseconds(40) * (*b >> 3);
  }
}

}  // namespace mag::hostile
