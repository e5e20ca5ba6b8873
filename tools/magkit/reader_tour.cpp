#include "reader_tour.h"

#include <iostream>
#include <optional>
#include <stdexcept>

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

struct Planned {
  ScreenInfo screen;
  Nanos shownBefore = 0;  // kept from the frame on screen just before this time
};

// The tour's script: the clicks go to the host, when there is one, and the screens they lead
// to into the plan.
class Tour {
 public:
  explicit Tour(mag::HeadlessHost* host) : host_(host) {}

  // A click, then the screen it leads to, as seen when the next step begins.
  void click(TourPoint p, std::uint16_t buttons, Planned planned) {
    clickOnly(p, buttons);
    plan(std::move(planned));
  }
  void clickOnly(TourPoint p, std::uint16_t buttons) {
    if (host_ != nullptr) host_->click(t_, p.x, p.y, buttons, kClickHold);
    t_ += kStep;
  }
  void moveTo(TourPoint p) {
    if (host_ != nullptr) host_->mouseMove(t_ - kStep / 2, p.x, p.y);
  }
  void plan(Planned planned) {
    planned.shownBefore = t_;
    planned_.push_back(std::move(planned));
  }
  std::vector<Planned>& planned() { return planned_; }

 private:
  mag::HeadlessHost* host_;
  Nanos t_ = kMenuUp;
  std::vector<Planned> planned_;
};

Planned screenOf(ScreenInfo::Kind kind, char letter = 0, int screen = 0) {
  Planned p;
  p.screen.kind = kind;
  p.screen.letter = letter;
  p.screen.screen = screen;
  return p;
}

// Every step of the tour, into the host's script when there is a host. The title, which the
// music's start marks rather than a click, is not among them.
std::vector<Planned> scriptTour(const fs::path& issueDir, mag::HeadlessHost* host) {
  if (host != nullptr) host->type(kFirstKey, kDialogKeys, milliseconds(100));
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
  return std::move(tour.planned());
}

// Takes the frames as the reader presents them and hands on each planned screen once a frame
// from after its moment arrives: the one before that is what was on screen. Only the last two
// frames are kept.
class ScreenStream {
 public:
  ScreenStream(const std::vector<Planned>& plan, const mag::State& st,
               const std::function<void(std::size_t, TourScreen&&)>& onScreen)
      : plan_(plan), st_(st), onScreen_(onScreen) {}

  void take(const mag::Frame& frame) {
    if (!titleDone_) {
      if (const auto start = musicStart(); start && frame.time >= *start) {
        // Frames come in time order, but the music may be logged a moment after the frame of
        // its own retrace: the older of the two kept frames is then the title.
        const mag::Frame* before = haveLast_ && last_.time < *start           ? &last_
                                   : havePrevious_ && previous_.time < *start ? &previous_
                                                                              : nullptr;
        emit(0, ScreenInfo{}, before);
        titleDone_ = true;
      }
    }
    while (next_ < plan_.size() && frame.time >= plan_[next_].shownBefore) {
      emit(next_ + 1, plan_[next_].screen, haveLast_ ? &last_ : nullptr);
      ++next_;
    }
    previous_ = last_;
    havePrevious_ = haveLast_;
    last_ = frame;
    haveLast_ = true;
  }

  // The run is over: what is still due was on screen at its end.
  void finish() {
    if (!titleDone_) {
      if (const auto start = musicStart()) {
        emit(0, ScreenInfo{}, haveLast_ && last_.time < *start ? &last_ : nullptr);
        titleDone_ = true;
      }
    }
    for (; next_ < plan_.size(); ++next_)
      emit(next_ + 1, plan_[next_].screen, haveLast_ ? &last_ : nullptr);
  }

 private:
  std::optional<Nanos> musicStart() const {
    for (const mag::PlayerCall& call : mag::PlayerCallLog(st_)) {
      if (call.operation == "StartMusic") return call.at;
    }
    return std::nullopt;
  }

  void emit(std::size_t index, const ScreenInfo& info, const mag::Frame* frame) {
    if (frame == nullptr || frame->kind != mag::Frame::Kind::Graphics) {
      throw std::runtime_error("the tour found no picture on screen where it expected one");
    }
    TourScreen screen;
    static_cast<ScreenInfo&>(screen) = info;
    screen.pixels = frame->pixels;
    screen.palette = frame->palette;
    onScreen_(index, std::move(screen));
  }

  const std::vector<Planned>& plan_;
  const mag::State& st_;
  const std::function<void(std::size_t, TourScreen&&)>& onScreen_;
  std::size_t next_ = 0;
  bool titleDone_ = false;
  mag::Frame last_, previous_;
  bool haveLast_ = false, havePrevious_ = false;
};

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

std::vector<ScreenInfo> planReaderTour(const fs::path& issueDir) {
  std::vector<ScreenInfo> infos(1);  // the title first
  for (const Planned& p : scriptTour(issueDir, nullptr)) infos.push_back(p.screen);
  return infos;
}

namespace {

// The whole run, with frames to `sink` when there is one.
void runTour(const fs::path& issueDir,
             const std::function<void(std::size_t, TourScreen&&)>* onScreen) {
  mag::HeadlessHost host;
  // What the reader says beside its screen goes where the reader's own does, as it happens.
  host.setWarningSink([&host](const std::string& line) { host.Host::warn(line); });
  mag::Pc pc{host, issueDir};
  mag::State st;  // after the host: the player lets go of the host's audio first
  st.TitleMs = kTitleMs;
  const std::vector<Planned> plan = scriptTour(issueDir, &host);
  std::optional<ScreenStream> stream;
  // A screen that cannot be handed on ends the run: the exception leaves through the program.
  if (onScreen != nullptr) {
    stream.emplace(plan, st, *onScreen);
    host.setFrameSink([&](const mag::Frame& frame) { stream->take(frame); });
  }
  try {
    mag::ProgramEntry(pc, st);
  } catch (const mag::ProgramStop& stop) {
    // A run-time error stop's line first, as the reader tells it.
    if (stop.isRuntimeError()) std::cerr << stop.message() << "\n";
    if (stop.exitCode() != 0) throw ReaderStopped(issueDir, stop.exitCode(), stop.message());
  }
  if (stream) stream->finish();
}

}  // namespace

void streamReaderTour(const fs::path& issueDir,
                      const std::function<void(std::size_t, TourScreen&&)>& onScreen) {
  runTour(issueDir, &onScreen);
}

std::vector<TourScreen> runReaderTour(const fs::path& issueDir, bool keepScreens) {
  std::vector<TourScreen> screens;
  if (!keepScreens) {
    runTour(issueDir, nullptr);
    return screens;
  }
  screens.resize(planReaderTour(issueDir).size());
  const std::function<void(std::size_t, TourScreen &&)> keep = [&](std::size_t i,
                                                                   TourScreen&& screen) {
    if (i < screens.size()) screens[i] = std::move(screen);
  };
  runTour(issueDir, &keep);
  return screens;
}

}  // namespace magkit
