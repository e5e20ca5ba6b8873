#include "reader_tour.h"

#include "app/menu.h"
#include "app/program.h"
#include "format/article.h"
#include "format/issue_file.h"
#include "format/issue_files.h"
#include "host/headless/headless_host.h"
#include "music/player.h"
#include "platform/pc.h"
#include "state/state.h"
#include "text/article.h"
#include "text/navigation.h"

namespace magkit {

namespace {

using mag::milliseconds;
using mag::Nanos;

// The dialog's answers: PC speaker, then a replay rate. The sound is never heard here.
constexpr const char* kDialogKeys = "ah";
constexpr Nanos kFirstKey = milliseconds(500);
// Long after the wait and the title: the menu is up and waiting for the pointer.
constexpr Nanos kMenuUp = milliseconds(4000);
// A click is let go after 50 ms, well before a held button repeats (500 ms); the next step
// comes once the reader has drawn the screen the click asked for.
constexpr Nanos kClickHold = milliseconds(50);
constexpr Nanos kStep = milliseconds(150);
// Long enough to see the title in a frame; the program keeps it at least this long.
constexpr std::uint16_t kTitleMs = 100;
constexpr std::uint16_t kLeftButton = 1;
constexpr std::uint16_t kRightButton = 2;

// The frame on screen just before time t.
const mag::Frame* frameBefore(const mag::HeadlessHost& host, Nanos t) {
  const mag::Frame* last = nullptr;
  for (const mag::Frame& f : host.frames()) {
    if (f.time >= t) break;
    last = &f;
  }
  return last;
}

struct Planned {
  TourScreen screen;
  Nanos shownBefore = 0;  // kept from the frame on screen just before this time
};

class Tour {
 public:
  explicit Tour(mag::HeadlessHost& host) : host_(host) {}

  // A click, then the screen it leads to, as seen when the next step begins.
  void click(TourPoint p, std::uint16_t buttons, Planned planned) {
    host_.click(t_, p.x, p.y, buttons, kClickHold);
    t_ += kStep;
    plan(std::move(planned));
  }
  void clickOnly(TourPoint p, std::uint16_t buttons) {
    host_.click(t_, p.x, p.y, buttons, kClickHold);
    t_ += kStep;
  }
  void moveTo(TourPoint p) { host_.mouseMove(t_ - kStep / 2, p.x, p.y); }
  void plan(Planned planned) {
    planned.shownBefore = t_;
    planned_.push_back(std::move(planned));
  }
  std::vector<Planned>& planned() { return planned_; }

 private:
  mag::HeadlessHost& host_;
  Nanos t_ = kMenuUp;
  std::vector<Planned> planned_;
};

Planned screenOf(TourScreen::Kind kind, char letter = 0, int screen = 0) {
  Planned p;
  p.screen.kind = kind;
  p.screen.letter = letter;
  p.screen.screen = screen;
  return p;
}

}  // namespace

TourPoint menuCellPoint(int item) {
  const int column = item % mag::kMenuColumns;
  const int row = item / mag::kMenuColumns;
  return {2 * (column * mag::kCellWidth + mag::kCellWidth / 2),
          row * mag::kCellHeight + mag::kCellHeight / 2};
}

std::vector<int> articleScreenTops(std::int64_t fileBytes) {
  const std::int16_t size =
      mag::articleSizeOf(static_cast<std::int32_t>(std::min<std::int64_t>(fileBytes, INT32_MAX)));
  std::vector<int> tops;
  if (size < mag::kArticleLineBytes) return tops;
  std::int16_t top = 0;
  for (;;) {
    tops.push_back(top / mag::kArticleLineBytes);
    const std::int16_t next = mag::movedArticleTop(mag::ArticleCommand::PageForward, top, size);
    if (next == top) break;
    top = next;
  }
  return tops;
}

std::vector<TourScreen> runReaderTour(const fs::path& issueDir, bool keepScreens) {
  mag::HeadlessHost host;
  host.setCaptureFrames(keepScreens);
  mag::Pc pc{host, issueDir};
  mag::State st;  // after the host: the player lets go of the host's audio first
  st.TitleMs = kTitleMs;

  host.type(kFirstKey, kDialogKeys, milliseconds(100));
  Tour tour(host);
  tour.plan(screenOf(TourScreen::Kind::Menu));
  for (int item : mag::kArticleItems) {
    tour.click(menuCellPoint(item), kRightButton,
               screenOf(TourScreen::Kind::Description, mag::articleLetter(item)));
  }
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    // The reader opens an article only when its file is there, and pages through what it
    // holds; the tour follows suit.
    const mag::OpenedIssueFile article = mag::openIssueFile(issueDir, mag::articleFileName(letter));
    if (article.fault != mag::IssueFileFault::None) continue;
    const std::int64_t lines =
        static_cast<std::int64_t>(article.file.size()) / mag::kArticleLineBytes;
    const std::vector<int> tops = articleScreenTops(static_cast<std::int64_t>(article.file.size()));
    if (tops.empty()) {
      // An empty article: the reader stops on it, and so does the tour, with the reader's words.
      tour.clickOnly(menuCellPoint(item), kLeftButton);
      continue;
    }
    for (std::size_t s = 0; s < tops.size(); ++s) {
      Planned planned = screenOf(TourScreen::Kind::Article, letter, static_cast<int>(s));
      planned.screen.firstLine = tops[s];
      planned.screen.lineCount = static_cast<int>(
          std::min<std::int64_t>(mag::kArticleLinesPerScreen,
                                 std::min<std::int64_t>(lines, mag::kArticleMaxLines) - tops[s]));
      if (s == 0) {
        tour.click(menuCellPoint(item), kLeftButton, std::move(planned));
        // Off the text, where the next click will be anyway.
        tour.moveTo(kForwardFieldPoint);
      } else {
        tour.click(kForwardFieldPoint, kLeftButton, std::move(planned));
      }
    }
    tour.clickOnly(kExitFieldPoint, kLeftButton);
  }
  tour.clickOnly(menuCellPoint(mag::kQuitItemA), kLeftButton);

  try {
    mag::ProgramEntry(pc, st);
  } catch (const mag::ProgramStop& stop) {
    if (stop.exitCode() != 0) throw ReaderStopped(issueDir, stop.exitCode(), stop.message());
  }

  std::vector<TourScreen> screens;
  if (!keepScreens) return screens;
  const auto keep = [&](TourScreen screen, const mag::Frame* frame) {
    if (frame == nullptr || frame->kind != mag::Frame::Kind::Graphics) {
      throw std::runtime_error("the tour found no picture on screen where it expected one");
    }
    screen.pixels = frame->pixels;
    screen.palette = frame->palette;
    screens.push_back(std::move(screen));
  };
  // The title stays until the music starts and the menu takes its place.
  for (const mag::PlayerCall& call : mag::PlayerCallLog(st)) {
    if (call.operation == "StartMusic")
      keep(screenOf(TourScreen::Kind::Title).screen, frameBefore(host, call.at));
  }
  for (Planned& p : tour.planned()) keep(std::move(p.screen), frameBefore(host, p.shownBefore));
  return screens;
}

}  // namespace magkit
