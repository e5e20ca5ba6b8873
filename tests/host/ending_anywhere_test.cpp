// The real reader on the sample issue, ended from outside at a random moment of each part of a
// run (the sound dialog, the start-up wait, the title while pictures load, the menu, an
// article, the music's fade-out): by the window's close button, by another client destroying
// the window, or by SIGTERM. Each time the process is gone soon after the ending, exits
// (not killed) with the documented status, says nothing, and has closed its audio device.
// The goal is 100 ms from the ending to the exit; on a busy machine the test holds the reader
// to ten times that (a hang is still caught), and bench/host/ending_latency.sh measures it.
//
// A preloaded probe notes when the reader opens, locks and closes the audio device and when it
// has taken SDL down, on the same monotonic clock as the test: the first open marks the menu,
// a lock after the quit click marks the fade, and the teardown time is the reader's own
// reaction, apart from the process exit the test's waitpid also sees.
//
// MAG_ENDING_SEED=N repeats the moments (and close kinds) of a run that failed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "close_request.h"
#include "format/file_io.h"
#include "host/nanos.h"
#include "temp_dir.h"
#include "test_support.h"

extern char** environ;

namespace mag {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the probe's times
namespace fs = std::filesystem;

const std::string kReader = MAGREADER_PATH;
const std::string kSample = SAMPLE_ISSUE_DIR;
const std::string kProbe = AUDIO_PROBE_PATH;

// Ten times the goal of 100 ms, so that a machine busy with other work cannot fail the test;
// the waits to reach a phase are generous too (the sanitizer tree starts slowly).
constexpr double kEndingBoundMs = 1000;
constexpr auto kReachLimit = 30s;

enum class Phase { Dialog, Wait, Title, Menu, Article, Fade };
enum class Ending { CloseButton, Destroyed, Sigterm };

const char* name(Phase p) {
  switch (p) {
    case Phase::Dialog: return "dialog";
    case Phase::Wait: return "wait";
    case Phase::Title: return "title";
    case Phase::Menu: return "menu";
    case Phase::Article: return "article";
    case Phase::Fade: return "fade";
  }
  return "?";
}

const char* name(Ending e) {
  switch (e) {
    case Ending::CloseButton: return "close button (WM_DELETE_WINDOW)";
    case Ending::Destroyed: return "window destroyed by another client";
    case Ending::Sigterm: return "SIGTERM";
  }
  return "?";
}

std::uint64_t baseSeed() {
  static const std::uint64_t seed = [] {
    if (const char* s = std::getenv("MAG_ENDING_SEED"); s != nullptr && *s != '\0') {
      return static_cast<std::uint64_t>(std::stoull(s));
    }
    return std::uint64_t{std::random_device{}()};
  }();
  return seed;
}

std::int64_t nanosOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

double msBetween(std::int64_t from, std::int64_t to) { return toMilliseconds(to - from); }

struct ProbeNote {
  std::string what;
  unsigned id = 0;
  std::int64_t at = 0;
};

std::vector<ProbeNote> readProbe(const fs::path& log) {
  std::vector<ProbeNote> notes;
  std::ifstream in(log);
  ProbeNote n;
  while (in >> n.what >> n.id >> n.at) notes.push_back(n);
  return notes;
}

bool anyNote(const std::vector<ProbeNote>& notes, const std::string& what, std::int64_t after = 0) {
  for (const ProbeNote& n : notes) {
    if (n.what == what && n.at > after) return true;
  }
  return false;
}

// Pixels not black in a rectangle of the 640x400 pixel-exact window.
int countLit(const test::Image& image, int x0, int y0, int x1, int y1) {
  int lit = 0;
  for (int y = y0; y < y1 && y < image.height; ++y) {
    for (int x = x0; x < x1 && x < image.width; ++x)
      lit += (image.at(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
  }
  return lit;
}

// What the sample issue shows, told apart by a few pixels. The dialog: its black box drawn
// over the shaded background, which is there on both sides of it.
bool dialogShown(const test::Image& i) {
  return countLit(i, 150, 200, 350, 280) == 0 && countLit(i, 0, 200, 60, 280) > 0 &&
         countLit(i, 450, 200, 640, 280) > 0;
}
// The wait: one line at the top of a cleared screen.
bool waitShown(const test::Image& i) {
  return countLit(i, 0, 0, 640, 16) > 0 && countLit(i, 0, 40, 640, 400) == 0;
}
// The title: its dark blue sky at the top left, the floppy's label in the middle.
bool titleShown(const test::Image& i) {
  return i.at(10, 10) == 0xFF000028u && i.at(320, 200) == 0xFFEFEFE7u;
}
// The menu's first cell, and the article's heading bar, at the same place.
bool menuShown(const test::Image& i) { return i.at(20, 20) == 0xFF55557Du; }
bool articleShown(const test::Image& i) { return i.at(20, 20) == 0xFF511451u; }

class Reader {
 public:
  Reader(const fs::path& scratch, int titleMs)
      : out_(scratch / "out"), err_(scratch / "err"), probe_(scratch / "probe") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> vars = {"SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" + kProbe,
                                     "MAG_AUDIO_PROBE_LOG=" + probe_.string()};
    // A preload ahead of the sanitizer's runtime is fine for a probe that allocates nothing.
    const char* asan = std::getenv("ASAN_OPTIONS");
    vars.push_back(std::string("ASAN_OPTIONS=") +
                   (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                   "verify_asan_link_order=0");
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (v.rfind("SDL_AUDIODRIVER=", 0) != 0 && v.rfind("LD_PRELOAD=", 0) != 0 &&
          v.rfind("ASAN_OPTIONS=", 0) != 0) {
        vars.emplace_back(v);
      }
    }
    std::vector<char*> env;
    for (std::string& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<std::string> args = {
        kReader, "--pixel-exact", "--title-ms", std::to_string(titleMs), "-C", kSample};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kReader.c_str(), &actions, nullptr, argv.data(), env.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Opened now, so that the moment of the exit is seen by poll and not by a sleeping loop.
    if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Reader() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  pid_t pid() const { return pid_; }
  // Without reaping it: the exit is waited for once, by wait().
  bool running() const {
    if (done_) return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  // Waits for the exit; when it was seen and the raw wait status, or nothing in time.
  bool wait(std::chrono::milliseconds limit, Clock::time_point& endedAt, int& raw) {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
      endedAt = Clock::now();
    } else {
      const auto deadline = Clock::now() + limit;
      while (running()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(200us);
      }
      endedAt = Clock::now();
    }
    if (::waitpid(pid_, &raw, 0) != pid_) return false;
    done_ = true;
    return true;
  }

  std::string out() const { return fs::exists(out_) ? readFileText(out_) : ""; }
  std::string err() const { return fs::exists(err_) ? readFileText(err_) : ""; }
  std::vector<ProbeNote> probe() const { return readProbe(probe_); }

 private:
  fs::path out_;
  fs::path err_;
  fs::path probe_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool done_ = false;
};

unsigned long windowOf(pid_t pid) {
  const auto deadline = Clock::now() + kReachLimit;
  while (Clock::now() < deadline) {
    std::istringstream ids(test::capture("xdotool search --onlyvisible --pid " +
                                         std::to_string(pid) + " 2>/dev/null"));
    unsigned long window = 0;
    if (ids >> window) return window;
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

template <typename Seen>
bool waitForPicture(const Reader& reader, unsigned long window, Seen seen,
                    Clock::duration limit = kReachLimit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && reader.running()) {
    try {
      if (seen(test::screenshot(window))) return true;
    } catch (const std::exception&) {
      // The window is still being mapped or redrawn: look again.
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

template <typename Seen>
bool waitForProbe(const Reader& reader, Seen seen, Clock::duration limit = kReachLimit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && reader.running()) {
    if (seen(reader.probe())) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

struct Case {
  Phase phase;
  bool windowClose;  // else SIGTERM
};

class EndingAnywhere : public ::testing::TestWithParam<Case> {};

TEST_P(EndingAnywhere, EndsAtOnceWithItsStatusAndTheDeviceClosed) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  const Case c = GetParam();
  const std::uint64_t seed =
      baseSeed() ^ (static_cast<std::uint64_t>(c.phase) * 2 + (c.windowClose ? 1 : 0));
  std::mt19937_64 random(seed);
  // Both kinds of window close are met in every phase over runs; each run draws one.
  const Ending ending = !c.windowClose        ? Ending::Sigterm
                        : (random() & 1) != 0 ? Ending::CloseButton
                                              : Ending::Destroyed;
  std::cout << "seed " << baseSeed() << " (MAG_ENDING_SEED=" << baseSeed()
            << " repeats it): " << name(c.phase) << ", " << name(ending) << std::endl;
  auto pick = [&](int maxMs) {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, maxMs)(random));
  };

  // A server that resets when its last client leaves takes a moment to accept the next.
  Display* x = nullptr;
  for (int attempt = 0; attempt < 100 && x == nullptr; ++attempt) {
    x = XOpenDisplay(nullptr);
    if (x == nullptr) std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(x, nullptr);
  XSetErrorHandler(ignoreXErrors);
  struct CloseDisplay {
    Display* d;
    ~CloseDisplay() { XCloseDisplay(d); }
  } closeDisplay{x};

  testing::TempDir scratch;
  // The title stays long enough to be caught only where it is the phase under test.
  Reader reader(scratch.path(), c.phase == Phase::Title ? 2500 : 0);
  ASSERT_GT(reader.pid(), 0);
  const unsigned long window = windowOf(reader.pid());
  ASSERT_NE(window, 0u) << reader.err();
  const std::string xdo = "xdotool ";
  const std::string w = std::to_string(window);

  // Drives the run to the phase, then sleeps for the moment drawn inside it.
  std::chrono::milliseconds moment{0};
  std::int64_t fadeClickedAt = 0;
  ASSERT_TRUE(waitForPicture(reader, window, dialogShown)) << "no sound dialog; " << reader.err();
  if (c.phase == Phase::Dialog) {
    moment = pick(600);
  } else {
    // PC speaker, 4000 Hz.
    ASSERT_EQ(test::run(xdo + "windowfocus --sync " + w + " key --clearmodifiers a a"), 0);
    // The wait lasts 2000 ms from the line's appearance; the look at the window takes a little.
    ASSERT_TRUE(waitForPicture(reader, window, waitShown)) << "no wait line; " << reader.err();
    if (c.phase == Phase::Wait) {
      moment = pick(1000);
    } else if (c.phase == Phase::Title) {
      ASSERT_TRUE(waitForPicture(reader, window, titleShown)) << "no title; " << reader.err();
      moment = pick(1500);
    } else {
      ASSERT_TRUE(waitForProbe(reader, [](const auto& n) { return anyNote(n, "open"); }))
          << "no music";
      ASSERT_TRUE(waitForPicture(reader, window, menuShown)) << "no menu; " << reader.err();
      if (c.phase == Phase::Menu) {
        moment = pick(800);
      } else if (c.phase == Phase::Article) {
        // Menu cell 0, graphics (40,10).
        // The menu is on screen a little before its loop reads the mouse (slowly so in a
        // sanitizer build); a click the start-up's own mouse read takes is not a menu click, so
        // the click is made again until the article shows.
        bool opened = false;
        for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
          ASSERT_EQ(test::run(xdo + "mousemove --window " + w + " 80 20 click 1"), 0);
          opened = waitForPicture(reader, window, articleShown, 3s);
        }
        ASSERT_TRUE(opened) << "no article; " << reader.err();
        moment = pick(800);
      } else {
        // The quit cell, graphics (120,115): the fade's 65 steps of 50 ms begin.
        ASSERT_EQ(test::run(xdo + "mousemove --window " + w + " 240 230"), 0);
        std::this_thread::sleep_for(100ms);
        bool fading = false;
        for (int attempt = 0; attempt < 10 && !fading; ++attempt) {
          fadeClickedAt = nanosOf(Clock::now());
          ASSERT_EQ(test::run(xdo + "click --window " + w + " 1"), 0);
          fading = waitForProbe(
              reader, [&](const auto& n) { return anyNote(n, "lock", fadeClickedAt); }, 3s);
        }
        ASSERT_TRUE(fading) << "no fade; " << reader.err();
        moment = pick(1500);
      }
    }
  }
  std::this_thread::sleep_for(moment);
  ASSERT_TRUE(reader.running()) << "ended before the ending; " << reader.err();

  Clock::time_point deliveredAt;
  if (ending == Ending::Sigterm) {
    deliveredAt = Clock::now();
    ::kill(reader.pid(), SIGTERM);
  } else if (ending == Ending::CloseButton) {
    XEvent event = test::closeRequest(x, window);
    deliveredAt = Clock::now();
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
  } else {
    // As xdotool windowclose does.
    deliveredAt = Clock::now();
    XDestroyWindow(x, window);
    XFlush(x);
  }
  Clock::time_point endedAt;
  int raw = 0;
  ASSERT_TRUE(reader.wait(20s, endedAt, raw)) << "still running 20 s after the ending";
  const std::int64_t delivered = nanosOf(deliveredAt);
  const double exitMs = msBetween(delivered, nanosOf(endedAt));

  const std::vector<ProbeNote> notes = reader.probe();
  std::int64_t quitAt = 0;
  std::int64_t lastCloseAt = 0;
  std::int64_t firstClosingAt = 0;
  int opensBefore = 0;
  int fadeSteps = 0;
  for (const ProbeNote& n : notes) {
    if (n.what == "quit") quitAt = n.at;
    if (n.what == "closing" && firstClosingAt == 0) firstClosingAt = n.at;
    if (n.what == "open") {
      EXPECT_LT(n.at, delivered) << "a device opened after the ending";
      ++opensBefore;
    }
    if (n.what == "lock" && fadeClickedAt != 0 && n.at > fadeClickedAt && n.at < delivered)
      ++fadeSteps;
  }
  // Every device opened was closed, each after the ending (none was closed before: the music
  // played until the ending), and before SDL went down.
  for (const ProbeNote& open : notes) {
    if (open.what != "open") continue;
    bool closed = false;
    for (const ProbeNote& n : notes) {
      if (n.what == "close" && n.id == open.id && n.at > open.at) {
        closed = true;
        EXPECT_GT(n.at, delivered) << "device " << open.id << " closed before the ending";
        EXPECT_LE(n.at, quitAt) << "device " << open.id << " closed after SDL went down";
        lastCloseAt = std::max(lastCloseAt, n.at);
      }
    }
    EXPECT_TRUE(closed) << "audio device " << open.id << " never closed";
  }
  std::cout << name(c.phase) << ", " << name(ending) << ", at +" << moment.count()
            << " ms: exit seen after " << exitMs << " ms";
  if (firstClosingAt != 0)
    std::cout << ", audio closing after " << msBetween(delivered, firstClosingAt) << " ms";
  if (lastCloseAt != 0)
    std::cout << ", audio closed after " << msBetween(delivered, lastCloseAt) << " ms";
  if (quitAt != 0) std::cout << ", SDL down after " << msBetween(delivered, quitAt) << " ms";
  std::cout << std::endl;

  // The phase was the one meant: the music starts with the menu and not before it; the fade
  // had begun and not finished.
  const bool musicPhase =
      c.phase == Phase::Menu || c.phase == Phase::Article || c.phase == Phase::Fade;
  EXPECT_EQ(opensBefore > 0, musicPhase) << opensBefore << " audio devices opened";
  if (c.phase == Phase::Fade) {
    EXPECT_GE(fadeSteps, 1);
    EXPECT_LT(fadeSteps, 65) << "the fade was over";
  }

  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw) << "; " << reader.err();
  // The documented statuses: 0 for a closed window, 128 + 15 for SIGTERM.
  EXPECT_EQ(WEXITSTATUS(raw), ending == Ending::Sigterm ? 128 + SIGTERM : 0);
  EXPECT_EQ(reader.err(), "");
  EXPECT_EQ(reader.out(), "");
  EXPECT_NE(quitAt, 0) << "SDL was never taken down";
  EXPECT_LT(msBetween(delivered, quitAt), kEndingBoundMs);
  EXPECT_LT(exitMs, kEndingBoundMs);
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (Phase p :
       {Phase::Dialog, Phase::Wait, Phase::Title, Phase::Menu, Phase::Article, Phase::Fade}) {
    cases.push_back({p, true});
    cases.push_back({p, false});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Phases, EndingAnywhere, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string n = name(param.param.phase);
                           n[0] = static_cast<char>(n[0] - 'a' + 'A');
                           return n + (param.param.windowClose ? "WindowClosed" : "Sigterm");
                         });

}  // namespace
}  // namespace mag
