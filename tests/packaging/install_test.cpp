// What `cmake --install` and `cpack -G DEB` make of the build tree: the files in their places,
// the installed reader running its installed sample from the sound dialog to a quit cell of the
// menu, the installed magkit finding that sample clean, and a package whose dependencies the
// package tools found, whose desktop entry and man pages pass their checkers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "format/file_io.h"
#include "format/picture.h"
#include "temp_dir.h"
#include "test_support.h"

extern char** environ;

namespace mag {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuildTree = BUILD_TREE;
const fs::path kBuildSample = BUILD_SAMPLE_DIR;
const fs::path kSampleDir = SAMPLE_INSTALL_DIR;  // relative to the prefix
const fs::path kBinDir = BIN_INSTALL_DIR;

std::string quoted(const fs::path& path) {
  std::string word = "'";
  for (const char c : path.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize(const fs::path& path) {
  const std::string bytes = readText(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// Every file an install must hold, relative to the prefix: the programs, each file of the
// built sample, the man pages, the desktop entry, the icons and the licence.
std::vector<fs::path> expectedFiles() {
  std::vector<fs::path> files = {
      kBinDir / "magreader",
      kBinDir / "magkit",
      "libexec/magreader/magreader-music",  // found from bin/, by both programs
      "share/man/man1/magreader.1.gz",
      "share/man/man1/magkit.1.gz",
      "share/applications/magreader.desktop",
      "share/icons/hicolor/32x32/apps/magreader.png",
      "share/icons/hicolor/64x64/apps/magreader.png",
      "share/icons/hicolor/256x256/apps/magreader.png",
      "share/doc/magreader/LICENSE",
      "share/doc/magreader/copyright",
      "share/doc/magreader/changelog.gz",
      "share/doc/magreader/magkit.md",  // the author's guide, which man magkit points to
  };
  for (const auto& entry : fs::directory_iterator(kBuildSample))
    files.push_back(kSampleDir / entry.path().filename());
  // The notices of what the build embeds, beside our licence.
  for (const char* folder : {"licences", "LICENSES"}) {
    const fs::path notices = fs::path(SOURCE_TREE) / folder;
    if (!fs::is_directory(notices)) continue;
    for (const auto& entry : fs::directory_iterator(notices)) {
      files.push_back(fs::path("share/doc/magreader") / entry.path().filename());
    }
  }
  return files;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    // A space in the prefix: the reader must find its sample from wherever it lies.
    prefix_ = scratch_.path() / "my prefix";
    const fs::path log = scratch_.path() / "install.log";
    ASSERT_EQ(test::run("cmake --install " + quoted(kBuildTree) + " --prefix " + quoted(prefix_) +
                        " >" + quoted(log) + " 2>&1"),
              0)
        << readText(log);
  }

  // Starts a program with no input, its output and errors going to files; its process id.
  pid_t spawn(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  // The command line the installed desktop entry runs, as a launcher expands it: %f becomes
  // the folder given, or nothing; the program is the installed one.
  std::vector<std::string> desktopCommand(const std::optional<fs::path>& folder) const {
    const std::string entry = readText(prefix_ / "share/applications/magreader.desktop");
    const auto at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    std::istringstream words(entry.substr(at + 6, entry.find('\n', at + 1) - at - 6));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
      if (word == "%f") {
        if (folder) args.push_back(folder->string());
      } else {
        args.push_back(args.empty() ? (prefix_ / kBinDir / word).string() : word);
      }
    }
    return args;
  }
  fs::path outFile() const { return scratch_.path() / "stdout"; }
  fs::path errFile() const { return scratch_.path() / "stderr"; }

  testing::TempDir scratch_;
  fs::path prefix_;
};

TEST_F(Installed, EveryFileLiesInItsPlace) {
  for (const fs::path& file : expectedFiles()) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file;
  }
  for (const auto& entry : fs::directory_iterator(kBuildSample)) {
    const fs::path installed = prefix_ / kSampleDir / entry.path().filename();
    EXPECT_EQ(readText(installed), readText(entry.path())) << installed;
  }
  for (const int size : {32, 64, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(pngSize(prefix_ / "share/icons/hicolor" / name / "apps/magreader.png"),
              std::make_pair(size, size))
        << name;
  }
  const auto perms = fs::status(prefix_ / kBinDir / "magreader").permissions();
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

TEST_F(Installed, MagkitFindsTheInstalledSampleClean) {
  int status = -1;
  const std::string out = test::capture(
      quoted(prefix_ / kBinDir / "magkit") + " check " + quoted(prefix_ / kSampleDir) + " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("no problems found"), std::string::npos) << out;
}

// The installed reader, started in a folder without an issue, names the installed sample.
TEST_F(Installed, ReaderPointsAFirstRunAtTheInstalledSample) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  testing::TempDir empty;
  int status = -1;
  test::capture("cd " + quoted(empty.path()) + " && SDL_AUDIODRIVER=dummy " +
                    quoted(prefix_ / kBinDir / "magreader") + " --pixel-exact 2>" +
                    quoted(errFile()) + " </dev/null",
                &status);
  EXPECT_EQ(status, 2);
  const std::string err = readText(errFile());
  // Found where it is installed, the sample is one option away.
  EXPECT_NE(err.find("(or the sample issue: magreader --sample)\n"), std::string::npos) << err;
}

// A folder dropped on the desktop entry is the folder it opens, not the sample; with no
// terminal to read, how the run ended shows in a box, and the program ends when it is closed.
TEST_F(Installed, DesktopEntryOpensTheFolderItIsGivenAndShowsTheEnding) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::TempDir folder;
  std::vector<std::string> args = desktopCommand(folder.path());
  ASSERT_FALSE(args.empty());
  args.push_back("--pixel-exact");
  const pid_t pid = spawn(args);
  ASSERT_GT(pid, 0);
  const unsigned long box =
      test::findDialog("magreader - " + fs::canonical(folder.path()).filename().string());
  EXPECT_NE(box, 0u) << "no box";
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program waits for the box";
  if (box != 0) test::pressReturn(box);
  int status = 0;
  if (box == 0) kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::string err = readText(errFile());
  EXPECT_NE(
      err.find("magreader: " + fs::canonical(folder.path()).string() + " holds no complete issue"),
      std::string::npos)
      << err;
}

// How much of the pixel-exact window shows the picture: the share of graphics pixels (x, y)
// whose window pixel (2x, 2y) has the picture's colour through the DAC.
double shareShowing(const test::Image& shot, const PictureFile& picture) {
  if (shot.width != 640 || shot.height != 400) return 0;
  int same = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t index = picture.at(x, y);
      const Rgb6 c = index < kPaletteEntries ? picture.palette[index] : Rgb6{};
      const std::uint32_t want = 0xFF000000u | std::uint32_t{dacTo8Bit(c.r)} << 16 |
                                 std::uint32_t{dacTo8Bit(c.g)} << 8 | dacTo8Bit(c.b);
      same += shot.at(2 * x, 2 * y) == want ? 1 : 0;
    }
  }
  return same / (320.0 * 200.0);
}

// Started from the desktop entry with no folder: from the sound dialog to the sample's menu and
// out through a quit cell, with exit code 0.
TEST_F(Installed, ReaderRunsItsSampleToTheMenuAndQuitsThroughACell) {
  if (!test::haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::string> args = desktopCommand(std::nullopt);
  ASSERT_FALSE(args.empty());
  args.push_back("--pixel-exact");
  const pid_t pid = spawn(args);
  ASSERT_GT(pid, 0);
  struct Reaper {
    pid_t pid;
    bool done = false;
    ~Reaper() {
      if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  int status = 0;
  const auto ended = [&] {
    if (!reaper.done && waitpid(pid, &status, WNOHANG) == pid) reaper.done = true;
    return reaper.done;
  };
  const auto deadline = std::chrono::steady_clock::now() + 120s;

  std::string window;
  while (window.empty() && !ended() && std::chrono::steady_clock::now() < deadline) {
    std::istringstream ids(test::capture("xdotool search --onlyvisible --pid " +
                                         std::to_string(pid) + " 2>/dev/null"));
    ids >> window;
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no window appeared\n" << readText(errFile());
  // The sound dialog: a for the PC speaker, then a for the replay rate.
  EXPECT_EQ(test::run("xdotool windowfocus --sync " + window + " key --clearmodifiers a a"), 0);

  // The menu is up when the window shows the menu picture (all but the pointer).
  const PictureFile menu =
      decodePicture(readFileBytes(prefix_ / kSampleDir / "mag2.pac"), "mag2.pac");
  double showing = 0;
  while (showing < 0.98 && !ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    try {
      showing = shareShowing(test::screenshot(std::stoul(window)), menu);
    } catch (const std::exception&) {
      showing = 0;  // the window went away between the search and the shot
    }
  }
  ASSERT_GE(showing, 0.98) << "the menu never showed\n" << readText(errFile());
  ASSERT_FALSE(ended()) << "the run ended by itself in the menu";

  // Menu cell 21, x 80..159 and y 105..125 of the 320x200 screen: the pixel-exact window shows
  // graphics pixel (x, y) at (2x, 2y).
  const std::string click =
      "xdotool mousemove --window " + window + " 240 230 click 1 >/dev/null 2>&1";
  while (!ended() && std::chrono::steady_clock::now() < deadline) {
    test::run(click);
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_TRUE(ended()) << "the run did not end\n" << readText(errFile());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << readText(errFile());
  EXPECT_EQ(readText(errFile()).find("Runtime error"), std::string::npos) << readText(errFile());
  // The installed worker was found and played: nothing was said about the music.
  EXPECT_EQ(readText(errFile()).find("music worker"), std::string::npos) << readText(errFile());
  EXPECT_EQ(readText(errFile()).find("magissu1.mod"), std::string::npos) << readText(errFile());
}

// --- The Debian package -------------------------------------------------------------------

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path log = scratch_.path() / "cpack.log";
    ASSERT_EQ(test::run("cd " + quoted(kBuildTree) + " && cpack -G DEB -B " +
                        quoted(scratch_.path()) + " >" + quoted(log) + " 2>&1"),
              0)
        << readText(log);
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    ASSERT_FALSE(deb_.empty()) << readText(log);
  }

  std::string field(const std::string& name) {
    return test::capture("dpkg-deb -f " + quoted(deb_) + " " + name);
  }

  testing::TempDir scratch_;
  fs::path deb_;
};

TEST_F(Package, HoldsTheProgramsSampleManPagesDesktopEntryAndIcons) {
  EXPECT_EQ(deb_.filename().string().rfind("magreader_", 0), 0u) << deb_;
  const std::string listing = test::capture("dpkg-deb -c " + quoted(deb_));
  std::set<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue;
    const auto at = line.find(" ./");
    if (at != std::string::npos) files.insert(line.substr(at + 3));
  }
  for (const fs::path& file : expectedFiles()) {
    // Debian puts programs in /usr/bin whatever the build's own default.
    const fs::path inPackage = file.begin()->string() == kBinDir.string()
                                   ? fs::path("usr/bin") / file.filename()
                                   : fs::path("usr") / file;
    EXPECT_TRUE(files.contains(inPackage.string())) << inPackage << "\n" << listing;
  }
  EXPECT_EQ(field("Package"), "magreader\n");
}

TEST_F(Package, DependsOnThePackagesOfEveryLibraryTheProgramsLink) {
  std::set<std::string> depends;
  std::istringstream entries(field("Depends"));
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream alternatives(entry);
    for (std::string alternative; std::getline(alternatives, alternative, '|');) {
      std::istringstream words(alternative);
      std::string name;
      words >> name;
      depends.insert(name);
    }
  }
  int libraries = 0;
  for (const char* program : {MAGREADER_PATH, MAGKIT_PATH}) {
    std::istringstream needed(
        test::capture("objdump -p " + std::string(program) + " | awk '/NEEDED/ {print $2}'"));
    for (std::string soname; needed >> soname;) {
      ++libraries;
      std::istringstream owners(
          test::capture("dpkg -S '*/" + soname + "' 2>/dev/null | cut -d: -f1"));
      bool found = false;
      for (std::string owner; owners >> owner;) found = found || depends.contains(owner);
      EXPECT_TRUE(found) << program << " links " << soname
                         << ", whose package is not in Depends: " << field("Depends");
    }
  }
  EXPECT_GE(libraries, 4);
}

TEST_F(Package, DesktopEntryAndManPagesPassTheirCheckers) {
  const fs::path root = scratch_.path() / "root";
  ASSERT_EQ(test::run("dpkg-deb -x " + quoted(deb_) + " " + quoted(root)), 0);
  const fs::path entry = root / "usr/share/applications/magreader.desktop";
  int status = -1;
  const std::string validation =
      test::capture("desktop-file-validate " + quoted(entry) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << validation;
  EXPECT_EQ(validation, "");
  // The entry opens the sample, or the folder it is given, and names the installed icon.
  const std::string text = readText(entry);
  // Started from the desktop, a run that ends with a message shows it in a box.
  EXPECT_NE(text.find("\nExec=magreader --show-ending --sample %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=magreader\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Viewer;"), std::string::npos) << text;

  for (const char* page : {"magreader.1.gz", "magkit.1.gz"}) {
    const fs::path man = root / "usr/share/man/man1" / page;
    const fs::path warnings = scratch_.path() / "warnings";
    const std::string rendered = test::capture(
        "MANWIDTH=80 man --warnings -l " + quoted(man) + " 2>" + quoted(warnings), &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_EQ(readText(warnings), "") << page;
    EXPECT_NE(rendered.find("EXIT STATUS"), std::string::npos) << page;
    EXPECT_NE(rendered.find("EXAMPLES"), std::string::npos) << page;
  }
}

// Debian's own package checker: no error, as a distribution requires of a package it takes.
TEST_F(Package, PassesLintianWithoutErrors) {
  if (test::run("command -v lintian >/dev/null") != 0) GTEST_SKIP() << "lintian is not installed";
  int status = -1;
  const std::string report = test::capture(
      "lintian --fail-on error --no-tag-display-limit " + quoted(deb_) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
  EXPECT_NE(report.rfind("E: ", 0), 0u) << report;
}

}  // namespace
}  // namespace mag
