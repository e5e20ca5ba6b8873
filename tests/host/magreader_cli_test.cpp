// The magreader command line: options, usage errors, and what a machine without a display
// is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "host/headless/headless_host.h"
#include "main/console_echo.h"
#include "test_support.h"

namespace mag {
namespace {

const std::string kReader = MAGREADER_PATH;

struct Result {
  int status = 0;
  std::string out;
  std::string err;
};

Result runReader(const std::string& args, const std::string& env = "") {
  const auto dir =
      std::filesystem::temp_directory_path() / ("magreader-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string errFile = (dir / "stderr").string();
  Result r;
  r.out = test::capture("env " + env + " " + kReader + " " + args + " 2>" + errFile + " </dev/null",
                        &r.status);
  r.err = test::capture("cat " + errFile);
  std::filesystem::remove_all(dir);
  return r;
}

TEST(MagreaderCli, HelpAndVersionGoToStdout) {
  const Result help = runReader("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"-C", "DIR", "--fullscreen", "--scale", "--integer-scale",
                             "--no-aspect", "--pixel-exact", "--show-ending", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Result version = runReader("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("magreader ", 0), 0u) << version.out;
}

// The help's line for DIR reads as words, not as CLI11's type and exclusion tags.
TEST(MagreaderCli, TheDirectoryArgumentReadsPlainly) {
  const Result help = runReader("--help");
  EXPECT_EQ(help.out.find("TEXT:DIR"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("Excludes"), std::string::npos) << help.out;
}

TEST(MagreaderCli, UsageErrorsSayWhatIsWrongInOneLineAndExitTwo) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  for (const std::string& args :
       {std::string("--no-such-option"), std::string("no-such-folder"), std::string("--scale 0"),
        std::string("--scale x"), std::string("-C /no/such/directory/anywhere"),
        // Not plain decimal numbers, though a lenient reading would take them.
        std::string("--scale 0x10"), std::string("--scale ' 3'"),
        // The exact window has one size: a scale beside it is a mistake, not a choice.
        std::string("--pixel-exact --scale 2"), std::string("--scale 2 --pixel-exact"),
        // One directory, given once.
        tmp + " -C " + tmp, tmp + " " + tmp}) {
    const Result r = runReader(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
    // One line for what is wrong, one for where to read more; not the whole help.
    EXPECT_EQ(r.err.rfind("magreader: ", 0), 0u) << args << ": " << r.err;
    const std::string more = "\nRun with --help for more.\n";
    ASSERT_GE(r.err.size(), more.size()) << args;
    EXPECT_EQ(r.err.substr(r.err.size() - more.size()), more) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << args << ": " << r.err;
  }
}

// "magreader DIR" is "magreader -C DIR": a folder without an issue ends both runs alike, at
// the first file the reader opens.
TEST(MagreaderCli, APositionalDirectoryOpensAsDashCDoes) {
  if (!test::haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const auto dir =
      std::filesystem::temp_directory_path() / ("magreader-cli-dir-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Result positional = runReader(dir.string(), "SDL_AUDIODRIVER=dummy");
  const Result option = runReader("-C " + dir.string(), "SDL_AUDIODRIVER=dummy");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(positional.status, 2);
  EXPECT_NE(positional.err.find("Runtime error 2"), std::string::npos) << positional.err;
  EXPECT_EQ(positional.err.find("Usage"), std::string::npos) << positional.err;
  EXPECT_EQ(positional.status, option.status);
  EXPECT_EQ(positional.err, option.err);
}

// Started from the desktop, no terminal shows how a run ended: --show-ending puts it in a box
// once the window has gone, and the program ends when the box is closed.
TEST(MagreaderCli, ShowEndingPutsTheEndingInABoxAfterTheWindow) {
  if (!test::haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  if (test::run("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  const auto dir =
      std::filesystem::temp_directory_path() / ("magreader-ending-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "no issue here");
  // The reader's output goes to files, so that the captures end with their scripts.
  test::capture("cd '" + dir.string() + "' && (SDL_AUDIODRIVER=dummy " + kReader +
                " --show-ending 'no issue here' >out 2>err & echo $! >pid)");
  const std::string pid = test::capture("cat '" + (dir / "pid").string() + "'");
  // The box's title is the window's: the reader's name and the folder's.
  const unsigned long box = test::findDialog("magreader - no issue here");
  EXPECT_NE(box, 0u) << "no box";
  const bool waitedForTheBox = test::run("kill -0 " + pid) == 0;
  if (box != 0) test::pressReturn(box);
  const std::string ended = test::capture("for i in $(seq 100); do kill -0 " + pid +
                                          " 2>/dev/null || exit; sleep 0.1; done; "
                                          "kill " +
                                          pid + "; echo still-running");
  const std::string err = test::capture("cat '" + (dir / "err").string() + "'");
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(waitedForTheBox);
  EXPECT_EQ(ended, "") << "the box closed, the program ends";
  EXPECT_NE(err.find("Runtime error 2: file not found (GoldPlay.ovl)"), std::string::npos) << err;
}

TEST(MagreaderCli, WithoutADisplayItSaysSoAndExitsOne) {
  const Result r = runReader("", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no display found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("xvfb-run"), std::string::npos) << r.err;
}

TEST(ConsoleEcho, TextLeftOnTheScreenIsCopiedToTheTerminal) {
  HeadlessHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  pc.console().clearScreen();
  std::ostringstream blank;
  EchoTextScreen(pc, blank);
  EXPECT_EQ(blank.str(), "");

  pc.console().gotoXY(1, 3);
  pc.console().writeLine("Module Not Found");
  pc.console().write(
      "Gr\x81\xE1"
      "e \xC9\xCD\xBB   ");
  std::ostringstream out;
  EchoTextScreen(pc, out);
  EXPECT_EQ(out.str(), "Module Not Found\nGrüße ╔═╗\n");

  Registers r;
  r.ax = 0x0013;
  pc.intr(0x10, r);
  std::ostringstream graphics;
  EchoTextScreen(pc, graphics);
  EXPECT_EQ(graphics.str(), "");
}

}  // namespace
}  // namespace mag
