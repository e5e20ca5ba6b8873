#include "staged_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "cli.h"
#include "format/source_error.h"

namespace magkit {

namespace {

constexpr const char* kStagingStem = ".magkit-";

// SIGINT and SIGTERM end the run without leaving a staging folder behind. A signal handler
// may do almost nothing, so it only passes the signal number down a pipe; a thread of its own
// removes the folders, then lets the signal end the process as it would have.
class InterruptWatch {
 public:
  static InterruptWatch& instance() {
    static InterruptWatch watch;
    return watch;
  }

  void add(StagedDir* dir) {
    const std::lock_guard lock(lock_);
    if (dirs_.empty()) start();
    dirs_.push_back(dir);
  }
  void remove(StagedDir* dir) {
    std::unique_lock lock(lock_);
    dirs_.erase(std::remove(dirs_.begin(), dirs_.end(), dir), dirs_.end());
    if (!dirs_.empty()) return;
    std::thread watcher = std::move(watcher_);
    const int readEnd = std::exchange(readEnd_, -1);
    stop();
    lock.unlock();
    if (watcher.joinable()) watcher.join();
    if (readEnd >= 0) ::close(readEnd);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM};
  // Where the handler writes; a handler can reach nothing but a plain global.
  static inline volatile sig_atomic_t writeEnd_ = -1;

  static void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd_ >= 0 && ::write(writeEnd_, &number, 1) < 0) {
      // Nothing to be done in a handler; the next run's sweep cleans up instead.
    }
    errno = saved;
  }

  void start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;  // no watch: the next run's sweep still cleans up
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], nullptr, &previous_[i]);
      // A signal the caller ignores (SIGINT for a background job) stays ignored.
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
    watcher_ = std::thread([this, fd = readEnd_] { watch(fd); });
  }

  void stop() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &previous_[i], nullptr);
    const int fd = writeEnd_;
    writeEnd_ = -1;
    if (fd >= 0) {
      const unsigned char quit = 0;
      if (::write(fd, &quit, 1) < 0) {
        // A full pipe already holds a signal number, which ends the watch all the same.
      }
      ::close(fd);
    }
  }

  void watch(int fd) {
    unsigned char signal = 0;
    for (;;) {
      const ssize_t n = ::read(fd, &signal, 1);
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    // The read end stays open until the watch is taken down, so the last write never fails.
    if (signal == 0) return;
    {
      const std::lock_guard lock(lock_);
      for (StagedDir* dir : dirs_) dir->abandon();
      for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    // The previous disposition takes it from here: by default the process ends by the signal.
    ::kill(::getpid(), signal);
  }

  std::mutex lock_;
  std::vector<StagedDir*> dirs_;
  std::thread watcher_;
  int readEnd_ = -1;
  struct sigaction previous_[std::size(kSignals)]{};
};

const char* typeName(fs::file_type type) {
  switch (type) {
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
  }
}

// Everything in dir, looked at with lstat only: an export writes regular files and folders,
// so anything else means dir is not one, and opening it (a FIFO) could hang the run.
std::string foreignEntry(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) break;
    if (type != fs::file_type::regular && type != fs::file_type::directory) {
      return "holds " + it->path().lexically_relative(dir).string() + ", which is " +
             typeName(type);
    }
  }
  if (ec) return std::string("cannot be looked through: ") + ec.message();
  return {};
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Staging folders of this user beside OUT whose process is gone: an export killed outright
// (SIGKILL, a crash) had no chance to remove its own.
void sweepStale(const fs::path& parent, std::ostream* notes) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t owner = stagingOwner(name);
    if (owner <= 0 || owner == ::getpid()) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
    cli::say(notes, (removeError ? "could not remove " : "removed ") + it->path().string() +
                        ", left by an interrupted run (process " + std::to_string(owner) +
                        " is gone)" + (removeError ? ": " + removeError.message() : ""));
  }
}

int renameTo(const fs::path& from, const fs::path& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

}  // namespace

std::string stagingPrefix(pid_t pid) { return kStagingStem + std::to_string(pid) + "-"; }

pid_t stagingOwner(const std::string& name) {
  const std::string stem = kStagingStem;
  if (name.rfind(stem, 0) != 0) return 0;
  const std::size_t dash = name.find('-', stem.size());
  if (dash == std::string::npos || dash == stem.size() || dash - stem.size() > 9) return 0;
  const std::string digits = name.substr(stem.size(), dash - stem.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

StagedDir::StagedDir(const fs::path& out, std::function<bool(const fs::path&)> mayReplace,
                     const char* kind, std::ostream* notes)
    : mayReplace_(std::move(mayReplace)), kind_(kind != nullptr ? kind : "") {
  out_ = fs::absolute(out).lexically_normal();
  if (out_.filename().empty()) out_ = out_.parent_path();
  const std::string name = out_.string();
  struct stat st {};
  if (::lstat(out_.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw mag::SourceError(name, "exists and is not a directory; not replacing it");
    if (const std::string why = refusal(out_); !why.empty())
      throw mag::SourceError(name, why + "; not replacing it");
    existed_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  std::error_code ec;
  if (!fs::is_directory(out_.parent_path(), ec))
    throw mag::SourceError(name, "its parent directory does not exist");
  sweepStale(out_.parent_path(), notes);
  std::string pattern = (out_.parent_path() / (stagingPrefix(::getpid()) + "XXXXXX")).string();
  // Watched from before it exists: an interrupt at any moment after finds it to remove.
  InterruptWatch::instance().add(this);
  {
    const std::lock_guard lock(lock_);
    if (::mkdtemp(pattern.data()) != nullptr) staging_ = pattern;
  }
  if (staging_.empty()) {
    const int error = errno;
    InterruptWatch::instance().remove(this);
    throw mag::SourceError(out_.parent_path().string(),
                           std::string("cannot create a directory here: ") + std::strerror(error));
  }
  // mkdtemp makes it private; the result should have the permissions a plain mkdir gives.
  ::chmod(staging_.c_str(), 0777 & ~currentUmask());
}

StagedDir::~StagedDir() {
  InterruptWatch::instance().remove(this);
  abandon();
}

void StagedDir::abandon() {
  const std::lock_guard lock(lock_);
  if (committed_ || holdsUserFolder_ || staging_.empty()) return;
  // Threads may still be writing into it (an interrupt comes at any moment): moved out of their
  // way first, what they write next fails instead of landing in a folder being removed. A name
  // of the same pattern lets the next run's sweep find it, should a removal still fail.
  const fs::path gone = staging_.string() + ".gone";
  const fs::path& doomed = ::rename(staging_.c_str(), gone.c_str()) == 0 ? gone : staging_;
  std::error_code ec;
  for (int attempt = 0; attempt < 10 && fs::exists(fs::symlink_status(doomed, ec)); ++attempt)
    fs::remove_all(doomed, ec);
}

std::string StagedDir::refusal(const fs::path& dir) const {
  // Without a kind only an empty folder may be replaced.
  const std::string kind = !kind_.empty() ? kind_ : "an empty folder";
  if (std::string why = foreignEntry(dir); !why.empty()) return why + "; it is not " + kind;
  std::error_code ec;
  if (!fs::is_empty(dir, ec) && !mayReplace_(dir))
    return !kind_.empty() ? "holds files and is not " + kind : "exists and is not empty";
  return {};
}

void StagedDir::commit() {
  const std::lock_guard lock(lock_);
  const std::string name = out_.string();
  const auto fail = [&](const std::string& why) {
    throw mag::SourceError(name, "cannot put the result in place: " + why);
  };
  const auto placeNew = [&] {
    if (renameTo(staging_, out_, RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST || errno == ENOTEMPTY) {
      throw mag::SourceError(name,
                             "appeared while the run was writing; left it alone and wrote "
                             "nothing");
    }
    fail(std::strerror(errno));
  };
  if (!existed_) {
    placeNew();
    committed_ = true;
    return;
  }
  if (renameTo(staging_, out_, RENAME_EXCHANGE) != 0) {
    // OUT went away meanwhile: nothing of the user's is there to lose.
    if (errno != ENOENT) fail(std::strerror(errno));
    placeNew();
    committed_ = true;
    return;
  }
  // staging_ now holds what OUT held a moment ago: is it still what was judged at the start?
  struct stat st {};
  std::string changed;
  if (::lstat(staging_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    changed = "was replaced by something else";
  } else if (st.st_dev != device_ || st.st_ino != inode_) {
    changed = "was replaced by another folder";
  } else if (std::string why = refusal(staging_); !why.empty()) {
    changed = "changed (it now " + why + ")";
  }
  if (!changed.empty()) {
    if (renameTo(staging_, out_, RENAME_EXCHANGE) != 0) {
      holdsUserFolder_ = true;
      throw mag::SourceError(name, changed +
                                       " while the run was writing, and could not be put "
                                       "back: it is now " +
                                       staging_.string());
    }
    throw mag::SourceError(name, changed +
                                     " while the run was writing; put it back and wrote "
                                     "nothing");
  }
  committed_ = true;
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

}  // namespace magkit
