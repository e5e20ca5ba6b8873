// An output directory written whole or not at all: everything goes into a fresh sibling of
// OUT, which takes OUT's place only at the end. Until then, and after any failure, OUT is as
// it was.
#pragma once

#include <filesystem>
#include <functional>

namespace magkit {

namespace fs = std::filesystem;

class StagedDir {
 public:
  // An existing OUT is replaced only when it is an empty directory or mayReplace says it holds
  // what an earlier run wrote (kind names that, for the error; nullptr: only an empty directory
  // is replaced); anything else throws mag::SourceError naming OUT, at once, so no
  // work is wasted on an output that cannot be placed.
  StagedDir(const fs::path& out, const std::function<bool(const fs::path&)>& mayReplace,
            const char* kind);
  ~StagedDir();
  StagedDir(const StagedDir&) = delete;
  StagedDir& operator=(const StagedDir&) = delete;

  const fs::path& path() const { return staging_; }
  const fs::path& out() const { return out_; }
  // Puts the staged directory in OUT's place.
  void commit();

 private:
  fs::path out_;
  fs::path staging_;
  bool committed_ = false;
};

}  // namespace magkit
