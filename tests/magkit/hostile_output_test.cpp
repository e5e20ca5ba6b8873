// Output folders under attack: OUT changed behind the run's back, OUT holding what no export
// writes, runs interrupted at any moment, leftovers of runs killed outright. Each ends with
// nothing of the user's lost and nothing left beside OUT.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cstring>
#include <functional>

#include "build_issue.h"
#include "format/file_io.h"
#include "format/source_error.h"
#include "issue_fixture.h"
#include "run_command.h"
#include "staged_dir.h"
#include "strace_log.h"

extern char** environ;

namespace magkit::test {
namespace {

// Entries beside OUT, other than the ones a case made itself.
std::vector<std::string> leftovers(const fs::path& parent, const std::vector<std::string>& known) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(parent)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) left.push_back(name);
  }
  return left;
}

std::string contentOf(const fs::path& file) { return mag::readFileText(file); }

bool holdsOnlyMarker(const fs::path& dir) {
  return fs::exists(dir / "marker") && !fs::exists(dir / "written");
}

// What happens to OUT between the start of a run and its end, and what OUT must hold after.
struct Swap {
  const char* name;
  bool outAtStart;  // OUT an earlier result (with "marker")
  std::function<void(const fs::path& out)> meanwhile;
  std::string error;  // empty: the commit succeeds
  std::function<bool(const fs::path& out)> after;
  std::vector<std::string> besideOut = {};  // entries the case itself made beside OUT
};

std::vector<Swap> swaps() {
  const auto mine = [](const fs::path& dir) {
    fs::create_directory(dir);
    writeText(dir / "mine.txt", "Meine Notizen");
  };
  const auto holdsMine = [](const fs::path& out) {
    return fs::exists(out / "mine.txt") && contentOf(out / "mine.txt") == "Meine Notizen" &&
           !fs::exists(out / "written");
  };
  const auto holdsNew = [](const fs::path& out) {
    return fs::exists(out / "written") && !fs::exists(out / "marker");
  };
  return {
      {"no OUT, nothing happens", false, [](const fs::path&) {}, "", holdsNew},
      {"an earlier OUT, nothing happens", true, [](const fs::path&) {}, "", holdsNew},
      {"no OUT, then a folder of the user's appears there", false, mine,
       "appeared while the run was writing", holdsMine},
      {"an earlier OUT moved away and a folder of the user's put there",
       true,
       [&](const fs::path& out) {
         fs::rename(out, out.parent_path() / "moved");
         mine(out);
       },
       "was replaced by another folder",
       holdsMine,
       {"moved"}},
      {"a file of the user's added to the earlier OUT", true,
       [](const fs::path& out) { writeText(out / "mine.txt", "Meine Notizen"); },
       "changed (it now holds files and is not an earlier result)",
       [](const fs::path& out) { return holdsOnlyMarker(out) && fs::exists(out / "mine.txt"); }},
      {"a named pipe put into the earlier OUT", true,
       [](const fs::path& out) { ::mkfifo((out / "pipe").c_str(), 0600); },
       "holds pipe, which is a named pipe",
       [](const fs::path& out) { return holdsOnlyMarker(out) && fs::exists(out / "pipe"); }},
      {"the earlier OUT replaced by a file", true,
       [](const fs::path& out) {
         fs::remove_all(out);
         writeText(out, "Brief");
       },
       "was replaced by something else",
       [](const fs::path& out) { return fs::is_regular_file(out) && contentOf(out) == "Brief"; }},
      {"the earlier OUT deleted by the user", true,
       [](const fs::path& out) { fs::remove_all(out); }, "", holdsNew},
  };
}

TEST(HostileOutput, OutIsJudgedAgainAtTheMomentOfTheSwap) {
  for (const Swap& c : swaps()) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path out = scratch / "out";
    if (c.outAtStart) writeText(out / "marker", "earlier");
    // An earlier result holds its marker and nothing else.
    const auto isEarlier = [](const fs::path& dir) {
      return std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 1 &&
             fs::exists(dir / "marker");
    };
    std::string error;
    try {
      StagedDir staged(out, isEarlier, "an earlier result");
      writeText(staged.path() / "written", "new");
      c.meanwhile(out);
      staged.commit();
    } catch (const mag::SourceError& e) {
      error = e.what();
    }
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(out.string()), std::string::npos) << error;
    }
    EXPECT_TRUE(c.after(out));
    std::vector<std::string> known = c.besideOut;
    known.push_back("out");
    EXPECT_EQ(leftovers(scratch.path(), known), std::vector<std::string>{});
    if (!c.besideOut.empty()) {
      EXPECT_TRUE(holdsOnlyMarker(scratch / c.besideOut[0])) << "the earlier OUT, moved away";
    }
  }
}

// A process id that no process has now: a child that has ended and been waited for.
pid_t goneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

struct Leftover {
  const char* name;
  std::function<std::string(const fs::path& parent)> make;  // returns the entry's name
  bool removed;
};

TEST(HostileOutput, LeftoversOfRunsWhoseProcessIsGoneAreRemovedAndReported) {
  const std::vector<Leftover> cases = {
      {"a staging folder of a process that is gone",
       [](const fs::path& parent) {
         const std::string name = stagingPrefix(goneProcess()) + "AbCdEf";
         writeText(parent / name / "screens" / "title.png", std::string(1000, 'x'));
         return name;
       },
       true},
      {"a staging folder of a process still running (this one's parent)",
       [](const fs::path& parent) {
         const std::string name = stagingPrefix(::getppid()) + "AbCdEf";
         fs::create_directory(parent / name);
         return name;
       },
       false},
      {"a file named like a staging folder of a process that is gone",
       [](const fs::path& parent) {
         const std::string name = stagingPrefix(goneProcess()) + "AbCdEf";
         writeText(parent / name, "Brief");
         return name;
       },
       false},
      {"a folder of the user's whose name only starts the same",
       [](const fs::path& parent) {
         fs::create_directory(parent / ".magkit-notes");
         return std::string(".magkit-notes");
       },
       false},
  };
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "src");
  for (const Leftover& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path parent = scratch / "parent";
    fs::create_directory(parent);
    const std::string name = c.make(parent);
    fs::create_directory(scratch / "run");
    const CommandRun run =
        runMagkit({"build", "--quiet", (scratch / "src").string(), (parent / "out").string()},
                  scratch / "run");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::exists(fs::symlink_status(parent / name)), !c.removed);
    EXPECT_EQ(run.err.find("removed " + (parent / name).string()) != std::string::npos, c.removed)
        << run.err;
    std::vector<std::string> expected = {"out"};
    if (!c.removed) expected.push_back(name);
    EXPECT_EQ(leftovers(parent, expected), std::vector<std::string>{});
    fs::remove_all(parent);
    fs::remove_all(scratch / "run");
  }
}

// A socket file: something no export writes, which only a look at its type reveals.
void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// The fixture's sources in src, its issue in issue, and an export of it in out, as a user
// makes them; commands run in scratch/run.
CommandRun exportFixture(const ScratchDir& scratch, const fs::path& out) {
  IssueSource().writeTo(scratch / "src");
  writeIssue(makeIssue(scratch / "src", nullptr), scratch / "issue");
  fs::create_directories(scratch / "run");
  return runMagkit({"export", "--quiet", (scratch / "issue").string(), out.string()},
                   scratch / "run");
}

struct ForeignOut {
  const char* name;
  std::function<void(const fs::path& out)> spoil;
  std::string says;
};

TEST(HostileOutput, AnOutHoldingWhatNoExportWritesIsRefusedWithoutOpeningIt) {
  ScratchDir scratch;
  const fs::path earlier = scratch / "earlier";
  ASSERT_EQ(exportFixture(scratch, earlier).status, 0);
  const std::vector<ForeignOut> cases = {
      {"a named pipe called index.html",
       [](const fs::path& out) {
         fs::remove(out / "index.html");
         ::mkfifo((out / "index.html").c_str(), 0600);
       },
       "holds index.html, which is a named pipe"},
      {"a named pipe deep among the screens",
       [](const fs::path& out) { ::mkfifo((out / "screens" / "extra.png").c_str(), 0600); },
       "holds screens/extra.png, which is a named pipe"},
      {"index.html a link to another export's index",
       [&](const fs::path& out) {
         fs::remove(out / "index.html");
         fs::create_symlink(earlier / "index.html", out / "index.html");
       },
       "holds index.html, which is a symbolic link"},
      {"a link to a device among the articles",
       [](const fs::path& out) { fs::create_symlink("/dev/zero", out / "articles" / "z.html"); },
       "holds articles/z.html, which is a symbolic link"},
      {"a socket", [](const fs::path& out) { makeSocket(out / "s"); },
       "holds s, which is a socket"},
  };
  for (const ForeignOut& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = scratch / "out";
    fs::copy(earlier, out, fs::copy_options::recursive);
    c.spoil(out);
    std::vector<std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(out)) before.push_back(e.path().string());
    const CommandRun run = runMagkit(
        {"export", "--quiet", (scratch / "issue").string(), out.string()}, scratch / "run");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(out.string() + ": " + c.says + "; it is not an earlier export"),
              std::string::npos)
        << run.err;
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(out)) after.push_back(e.path().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(leftovers(scratch.path(), {"src", "issue", "run", "earlier", "out"}),
              std::vector<std::string>{});
    fs::remove_all(out);
  }
}

// Runs magkit in the background, for a signal to end it.
pid_t startMagkit(const std::vector<std::string>& args) {
  std::vector<std::string> words = {MAGKIT_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, MAGKIT_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool stagingOf(pid_t pid, const fs::path& parent) {
  for (const auto& e : fs::directory_iterator(parent)) {
    if (e.path().filename().string().starts_with(stagingPrefix(pid))) return true;
  }
  return false;
}

TEST(HostileOutput, AnInterruptedExportLeavesOutAsItWasAndNothingBesideIt) {
  ScratchDir scratch;
  const fs::path out = scratch / "out";
  ASSERT_EQ(exportFixture(scratch, out).status, 0);
  const std::string index = contentOf(out / "index.html");
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid =
        startMagkit({"export", "--quiet", (scratch / "issue").string(), out.string()});
    ASSERT_GT(pid, 0);
    // The moment the staging folder is there, the run is under way.
    int status = 0;
    bool ended = false;
    while (!stagingOf(pid, scratch.path())) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      ::sched_yield();
    }
    if (!ended) {
      ::kill(pid, signal);
      ::waitpid(pid, &status, 0);
    }
    // Ended by the signal, or finished just before it: OUT is whole either way.
    EXPECT_TRUE(ended || (WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    EXPECT_EQ(contentOf(out / "index.html"), index);
    EXPECT_TRUE(fs::exists(out / "screens" / "title.png"));
    if (signal == SIGKILL) {
      // Nothing can clean up after SIGKILL; the next run into the same folder does.
      const bool left = stagingOf(pid, scratch.path());
      const CommandRun next = runMagkit(
          {"export", "--quiet", (scratch / "issue").string(), out.string()}, scratch / "run");
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(next.err.find("removed ") != std::string::npos, left) << next.err;
    }
    EXPECT_EQ(leftovers(scratch.path(), {"src", "issue", "run", "out"}),
              std::vector<std::string>{});
  }
}

// What an interrupt does while the run goes on writing: once the staging folder is taken away,
// the run's next folder fails instead of bringing it back under its old name, where nothing
// would remove it (the interrupt ends the process a moment later). Seen under load, when the
// interrupt came just as the staging folder appeared.
TEST(HostileOutput, AFolderMadeAfterAnInterruptDoesNotBringTheStagingFolderBack) {
  ScratchDir scratch;
  const fs::path out = scratch / "out";
  StagedDir staged(out, nullptr, nullptr);
  EXPECT_EQ(staged.makeFolder("issue/screens"), staged.path() / "issue" / "screens");
  EXPECT_TRUE(fs::is_directory(staged.path() / "issue" / "screens"));
  staged.abandon();
  for (const char* folder : {"screens", "issue/articles"}) {
    SCOPED_TRACE(folder);
    EXPECT_THROW(staged.makeFolder(folder), mag::SourceError);
  }
  const std::vector<std::uint8_t> late = {'x'};
  EXPECT_THROW(mag::writeFileBytes(staged.makeFolder("") / "index.html", late), mag::SourceError);
  EXPECT_EQ(leftovers(scratch.path(), {}), std::vector<std::string>{});
}

// Every path a call that writes or changes a file names, and every file a descriptor it uses
// refers to ("5</tmp/x/a.png>").
std::vector<std::string> pathsOf(const mag::testing::TracedCall& call) {
  std::vector<std::string> paths;
  std::string base;  // what a relative path is taken from: the directory argument before it
  for (const std::string& arg : call.args) {
    const auto open = arg.find('<');
    const bool annotated = open != std::string::npos && arg.back() == '>' && arg[open + 1] == '/';
    if (annotated) {
      base = arg.substr(open + 1, arg.size() - open - 2);
      // A descriptor's number with its file; the working directory AT_FDCWD stands for is none.
      if (std::isdigit(static_cast<unsigned char>(arg[0]))) paths.push_back(base);
    } else if (std::string path = mag::testing::unquoted(arg); !path.empty()) {
      paths.push_back(path.front() == '/' ? path : base + "/" + path);
    }
  }
  return paths;
}

struct WatchedExport {
  const char* name;
  std::function<void(const fs::path& out)> before;
  int status;
};

TEST(HostileOutput, ExportWritesNothingButOutAndItsStagingFolder) {
  if (!mag::testing::canTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::vector<WatchedExport> cases = {
      {"a new OUT", [](const fs::path&) {}, 0},
      {"an earlier export replaced", [](const fs::path&) {}, 0},
      {"an OUT holding a named pipe, refused",
       [](const fs::path& out) { ::mkfifo((out / "index.html.fifo").c_str(), 0600); }, 1},
  };
  ScratchDir scratch;
  const fs::path out = scratch / "parent" / "out";
  fs::create_directories(out.parent_path());
  ASSERT_EQ(exportFixture(scratch, scratch / "first").status, 0);
  for (const WatchedExport& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::exists(out)) c.before(out);
    int status = -1;
    const auto calls = mag::testing::traceCommand(std::string(MAGKIT_PATH) + " export --quiet " +
                                                      (scratch / "issue").string() + " " +
                                                      out.string() + " 2>/dev/null",
                                                  "%file,%desc", &status, true);
    EXPECT_EQ(status, c.status);
    int written = 0;
    for (const auto& call : mag::testing::writingCalls(calls)) {
      for (const std::string& path : pathsOf(call)) {
        ++written;
        const bool inOut = path == out.string() || path.rfind(out.string() + "/", 0) == 0;
        const bool staging = path.rfind((out.parent_path() / ".magkit-").string(), 0) == 0;
        EXPECT_TRUE(inOut || staging) << call.line;
      }
    }
    // An export writes its hundred files and more; a refused one nothing at all.
    if (c.status == 0) {
      EXPECT_GT(written, 100);
    } else {
      EXPECT_EQ(written, 0);
    }
    EXPECT_EQ(leftovers(out.parent_path(), {"out"}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace magkit::test
