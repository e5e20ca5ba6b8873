#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/stop.h"

namespace mag {

DosFile::~DosFile() { closeHandle(); }

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      recordSize_(other.recordSize_),
      position_(other.position_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    closeHandle();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    recordSize_ = other.recordSize_;
    position_ = other.position_;
  }
  return *this;
}

void DosFile::closeHandle() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

int resolveDosName(const std::filesystem::path& dir, const std::string& name,
                   std::filesystem::path& path) {
  // DOS names are plain file names: anything that could reach outside the magazine
  // directory is refused rather than looked up.
  if (name.empty()) return dos_error::kFileNotFound;
  if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return dos_error::kAccessDenied;
  }
  std::error_code ec;
  const std::filesystem::path exact = dir / name;
  if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found &&
      !ec) {
    path = exact;
    return 0;
  }
  std::vector<std::string> matches;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (equalsIgnoringCase(candidate, name)) matches.push_back(candidate);
  }
  if (matches.empty()) return dos_error::kFileNotFound;
  std::sort(matches.begin(), matches.end());
  path = dir / matches.front();
  return 0;
}

}  // namespace mag
