#include "staged_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>
#include <cerrno>
#include <cstring>

#include "format/source_error.h"

namespace magkit {

StagedDir::StagedDir(const fs::path& out, const std::function<bool(const fs::path&)>& mayReplace,
                     const char* kind) {
  out_ = fs::absolute(out).lexically_normal();
  if (out_.filename().empty()) out_ = out_.parent_path();
  const std::string name = out_.string();
  std::error_code ec;
  const auto status = fs::symlink_status(out_, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status))
      throw mag::SourceError(name, "exists and is not a directory; not replacing it");
    if (!fs::is_empty(out_, ec) && !mayReplace(out_)) {
      // Without a kind only an empty directory may be replaced.
      throw mag::SourceError(
          name, kind == nullptr
                    ? std::string("exists and is not empty; not replacing it")
                    : std::string("exists and does not hold ") + kind + "; not replacing it");
    }
  }
  if (!fs::is_directory(out_.parent_path(), ec))
    throw mag::SourceError(name, "its parent directory does not exist");
  std::string pattern = (out_.parent_path() / ".magkit-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw mag::SourceError(out_.parent_path().string(),
                           std::string("cannot create a directory here: ") + std::strerror(errno));
  }
  // mkdtemp makes it private; the result should have the permissions a plain mkdir gives.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(pattern.c_str(), 0777 & ~mask);
  staging_ = pattern;
}

StagedDir::~StagedDir() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

void StagedDir::commit() {
  std::error_code ec;
  const fs::path old = staging_.string() + ".old";
  const bool replacing = fs::exists(fs::symlink_status(out_, ec));
  try {
    if (replacing) fs::rename(out_, old);
    try {
      fs::rename(staging_, out_);
    } catch (...) {
      if (replacing) fs::rename(old, out_);
      throw;
    }
  } catch (const fs::filesystem_error& e) {
    throw mag::SourceError(out_.string(),
                           std::string("cannot put the result in place: ") + e.code().message());
  }
  committed_ = true;
  if (replacing) fs::remove_all(old, ec);
}

}  // namespace magkit
