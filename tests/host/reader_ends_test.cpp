// The real reader in a window, ended from outside (a signal, another X client, a dying X server,
// a closed pipe) and stopped by modules it cannot play: each ends with its exit status and at
// most one clear line, and a run watched with strace creates no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "format/file_io.h"
#include "format/module.h"
#include "module_fixture.h"
#include "strace_log.h"
#include "temp_dir.h"
#include "test_support.h"

extern char** environ;

namespace mag {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kReader = MAGREADER_PATH;

// An issue directory far enough for the reader's start: the player overlay, and a module.
void writeStart(const testing::TempDir& dir, const std::vector<std::uint8_t>& module) {
  dir.writeText("GoldPlay.ovl", "overlay");
  dir.write("magissu1.mod", module);
}

std::vector<std::uint8_t> goodModule() { return encodeModule(testing::squareModule()); }

// The first window of a process, by the _NET_WM_PID the reader's window carries.
// A busy machine (the sanitizer tree under load) may take seconds to map it.
std::string windowOf(pid_t pid, const std::string& display) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A reader that ended shows no window: said at once, and left to be reaped by its waiter.
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid) {
      return "";
    }
    std::istringstream ids(test::capture("DISPLAY=" + display +
                                         " xdotool search --onlyvisible --pid " +
                                         std::to_string(pid) + " 2>/dev/null"));
    std::string window;
    ids >> window;
    if (!window.empty()) return window;
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

// One reader process: started with stdout and stderr into files, waited for with a deadline,
// killed if it outstays it.
class Reader {
 public:
  Reader(const fs::path& dir, const fs::path& scratch, const std::string& display,
         bool closedStdout = false)
      : out_(scratch / "reader.out"), err_(scratch / "reader.err") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeFds[2] = {-1, -1};
    if (closedStdout) {
      // A pipe nobody reads: its read end closes before the reader writes.
      if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
      posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string displayVar = "DISPLAY=" + display;
    std::vector<char*> env = {const_cast<char*>(displayVar.c_str()),
                              const_cast<char*>("SDL_AUDIODRIVER=dummy")};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);
    const std::string dirArg = dir.string();
    char* argv[] = {const_cast<char*>(kReader.c_str()), const_cast<char*>("-C"),
                    const_cast<char*>(dirArg.c_str()), nullptr};
    if (posix_spawn(&pid_, kReader.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (closedStdout) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
  }
  ~Reader() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status (128 + N for a signal N), or -1 if the reader did not end in time.
  int wait(std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }
  std::string out() const { return fs::exists(out_) ? readFileText(out_) : ""; }
  std::string err() const { return readFileText(err_); }

 private:
  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
  bool done_ = false;
};

// A private X server, for a test that takes it away.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>("3"),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>("800x600x24"),
                    // Without it the server resets when its last client leaves (xdotool's
                    // look for the window, the reader's own probe of the display), and a
                    // reader connecting meanwhile finds no display.
                    const_cast<char*>("-noreset"),
                    nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Xvfb writes its display number when it is ready to take clients.
    char number[16] = {};
    std::size_t got = 0;
    while (got < sizeof number - 1) {
      const ssize_t n = ::read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (number[got - 1] == '\n') break;
    }
    ::close(fds[0]);
    if (got > 0) display_ = ":" + std::string(number, got - 1);
  }
  ~PrivateXServer() { stop(); }
  const std::string& display() const { return display_; }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Ending {
  const char* name;
  std::function<void(pid_t reader, const std::string& window, PrivateXServer& x)> act;
  int status;
  std::string err;  // all of stderr
};

TEST(ReaderEnds, FromOutsideCleanlyWithItsStatus) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  const std::vector<Ending> endings = {
      {"SIGTERM", [](pid_t pid, const std::string&, PrivateXServer&) { ::kill(pid, SIGTERM); },
       128 + SIGTERM, ""},
      {"SIGHUP, as SIGTERM",
       [](pid_t pid, const std::string&, PrivateXServer&) { ::kill(pid, SIGHUP); }, 128 + SIGHUP,
       ""},
      {"SIGPIPE sent on purpose",
       [](pid_t pid, const std::string&, PrivateXServer&) { ::kill(pid, SIGPIPE); }, 128 + SIGPIPE,
       ""},
      {"the window destroyed by another client",
       [](pid_t, const std::string& window, PrivateXServer& x) {
         test::run("DISPLAY=" + x.display() + " xdotool windowclose " + window);
       },
       0, ""},
      {"the X server gone", [](pid_t, const std::string&, PrivateXServer& x) { x.stop(); }, 1,
       "display"},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    testing::TempDir dir;
    writeStart(dir, goodModule());
    testing::TempDir scratch;
    PrivateXServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    Reader reader(dir.path(), scratch.path(), x.display());
    const std::string window = windowOf(reader.pid(), x.display());
    ASSERT_FALSE(window.empty()) << reader.err();
    e.act(reader.pid(), window, x);
    EXPECT_EQ(reader.wait(), e.status) << reader.err();
    const std::string err = reader.err();
    if (e.err.empty()) {
      EXPECT_EQ(err, "");
    } else {
      // One clear line: the display named, no raw Xlib report.
      EXPECT_EQ(err, "magreader: lost the connection to the display " + x.display() + "\n");
    }
  }
}

// Modules the reader cannot play: "Module Not Found" stays on the text screen (echoed to the
// terminal) and one line on stderr says which file and why. Watched with strace, the run
// creates, changes or removes no file (libxmp would unpack some of these through /tmp).
struct UnplayableModule {
  const char* name;
  std::function<void(const testing::TempDir&)> write;
  std::string why;
};

std::vector<UnplayableModule> unplayableModules() {
  return {
      {"a gzip-compressed module",
       [](const testing::TempDir& d) {
         const fs::path plain = d.path() / "plain.mod";
         writeFileBytes(plain, goodModule());
         ASSERT_EQ(
             test::run("gzip -c " + plain.string() + " > " + (d.path() / "magissu1.mod").string()),
             0);
         fs::remove(plain);
       },
       "magreader: magissu1.mod: not a module libxmp can play (a gzip-compressed file; unpack the "
       "module first)\n"},
      {"a module libxmp converts only through a temporary file",
       [](const testing::TempDir& d) {
         auto bytes = goodModule();
         bytes.resize(1084);
         d.write("magissu1.mod", bytes);
       },
       "through a temporary file, and the reader writes no files)\n"},
      {"a module of 1 GB (sparse)",
       [](const testing::TempDir& d) {
         d.writeText("magissu1.mod", "M");
         fs::resize_file(d.path() / "magissu1.mod", std::uint64_t{1} << 30);
       },
       "magreader: magissu1.mod: not a module libxmp can play (1073741824 bytes, more than the "
       "16777216 a module "
       "may have)\n"},
      {"garbage",
       [](const testing::TempDir& d) { d.writeText("MAGISSU1.MOD", std::string(3000, '\x55')); },
       "magreader: MAGISSU1.MOD: not a module libxmp can play (not a module format libxmp "
       "knows)\n"},
  };
}

bool changesFiles(const testing::TracedCall& c) {
  static const std::vector<std::string> kSocketWrites = {"write",   "writev",         "pwrite64",
                                                         "pwritev", "pwritev2",       "sendfile",
                                                         "splice",  "copy_file_range"};
  return std::find(kSocketWrites.begin(), kSocketWrites.end(), c.name) == kSocketWrites.end();
}

TEST(ReaderModules, UnplayableOnesSayWhyAndNothingIsWritten) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  ASSERT_TRUE(testing::canTrace()) << "strace is needed (scripts/deps.sh installs it)";
  const std::string display = std::getenv("DISPLAY");
  for (const UnplayableModule& m : unplayableModules()) {
    SCOPED_TRACE(m.name);
    testing::TempDir dir;
    writeStart(dir, goodModule());
    fs::remove(dir.path() / "magissu1.mod");
    m.write(dir);
    testing::TempDir scratch;
    const fs::path out = scratch.path() / "out";
    const fs::path err = scratch.path() / "err";
    // The title names the directory, which is unique to this run.
    const std::string title = "magreader - " + dir.path().filename().string();
    const fs::path pidFile = scratch.path() / "pid";
    int status = -1;
    std::vector<testing::TracedCall> calls;
    // The shell writes its pid (the reader's, after exec) so a run that hangs can be ended. In a
    // sanitizer build the leak check stays off: it stops the process with ptrace, which strace
    // already holds.
    std::thread traced([&] {
      calls = testing::traceCommand(
          "sh -c 'echo $$ >" + pidFile.string() +
              "; exec env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 " +
              kReader + " -C " + dir.path().string() + "' >" + out.string() + " 2>" + err.string() +
              " </dev/null",
          "%file", &status);
    });
    std::string window;
    const auto shown = std::chrono::steady_clock::now() + 60s;
    while (window.empty() && std::chrono::steady_clock::now() < shown) {
      std::istringstream ids(
          test::capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
      ids >> window;
      if (window.empty()) std::this_thread::sleep_for(100ms);
    }
    if (!window.empty()) {
      // The sound dialog: a for the PC speaker, a for the replay rate; the module load follows.
      test::run("xdotool windowfocus --sync " + window + " key --clearmodifiers a a");
    } else {
      ADD_FAILURE() << "no window appeared";
    }
    // A run that does not end by itself in 60 s is stopped.
    for (int wait = 0; wait < 600 && status == -1 && fs::exists(pidFile); ++wait) {
      std::this_thread::sleep_for(100ms);
      const std::string pid = readFileText(pidFile);
      if (wait == 599 && !pid.empty() && ::kill(std::stoi(pid), 0) == 0)
        ::kill(std::stoi(pid), SIGKILL);
    }
    traced.join();
    // The reader's own calls: from its exec on (the shell before it wrote the pid file).
    std::size_t begin = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].name == "execve" && calls[i].line.find(kReader) != std::string::npos) begin = i;
    }
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(begin));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readFileText(out), "Module Not Found\n");
    const std::string said = readFileText(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(m.why), std::string::npos) << said;
    EXPECT_GT(calls.size(), 0u) << "nothing traced";
    for (const testing::TracedCall& c : testing::writingCalls(calls)) {
      if (changesFiles(c)) ADD_FAILURE() << "changes the file system: " << c.line;
    }
  }
}

// Standard output closed before the reader writes to it: the run still ends with its own
// status, not by SIGPIPE.
TEST(ReaderEnds, AClosedStdoutIsNoSignal) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  testing::TempDir dir;
  writeStart(dir, {});  // an empty module: "Module Not Found" goes to the closed stdout
  testing::TempDir scratch;
  Reader reader(dir.path(), scratch.path(), std::getenv("DISPLAY"), true);
  const std::string window = windowOf(reader.pid(), std::getenv("DISPLAY"));
  ASSERT_FALSE(window.empty()) << reader.err();
  test::run("xdotool windowfocus --sync " + window + " key --clearmodifiers a a");
  EXPECT_EQ(reader.wait(), 1) << reader.err();
  EXPECT_NE(reader.err().find("magissu1.mod: not a module libxmp can play (the file is empty)"),
            std::string::npos)
      << reader.err();
}

}  // namespace
}  // namespace mag
