// An output directory written whole or not at all: everything goes into a fresh sibling of
// OUT, which trades places with OUT in one step at the end. Until then, and after any failure
// or interruption, OUT is as it was; no moment exists at which OUT is missing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>

namespace magkit {

namespace fs = std::filesystem;

class StagedDir {
 public:
  // An existing OUT is replaced only when it is a directory that holds nothing but regular
  // files and folders (looked at without opening anything) and is empty or mayReplace says
  // it holds what an earlier run wrote (`kind` names that for the message; nullptr: only an
  // empty directory is replaced); anything else throws mag::SourceError naming OUT, at
  // once, so no work is wasted on an output that cannot be placed. Staging folders beside OUT
  // left by a run whose process is gone are removed first, each with a line on `notes`.
  StagedDir(const fs::path& out, std::function<bool(const fs::path&)> mayReplace, const char* kind,
            std::ostream* notes = nullptr);
  ~StagedDir();
  StagedDir(const StagedDir&) = delete;
  StagedDir& operator=(const StagedDir&) = delete;

  const fs::path& path() const { return staging_; }
  // Makes the folder `relative` and those between it and the staged directory, and returns its
  // path. Never the staged directory itself: once an interrupt has taken that away, a writer's
  // next folder fails instead of bringing it back under its old name, to be left behind.
  fs::path makeFolder(const fs::path& relative) const;
  const fs::path& out() const { return out_; }
  // Puts the staged directory in OUT's place. What comes out of OUT is looked at again: when
  // it is not what was judged at the start, it goes back and this throws mag::SourceError.
  void commit();
  // Removes the staging folder unless it was committed; safe to call from the interrupt watch.
  void abandon();

 private:
  // Why OUT (or what was swapped out of it) may not be replaced; empty when it may.
  std::string refusal(const fs::path& dir) const;

  fs::path out_;
  fs::path staging_;
  std::function<bool(const fs::path&)> mayReplace_;
  std::string kind_;
  bool existed_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool committed_ = false;
  bool holdsUserFolder_ = false;  // a swap back failed: the staging name holds OUT's folder
  std::mutex lock_;
};

// The name of a staging folder made by process `pid`, and the process that made one (0 when
// the name is not one of ours).
std::string stagingPrefix(pid_t pid);
pid_t stagingOwner(const std::string& name);

}  // namespace magkit
