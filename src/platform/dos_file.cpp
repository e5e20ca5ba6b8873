/*
 * Owns the host file descriptor behind a DOS file variable and closes it when the variable dies or
 * another is moved over it. It also turns open faults into DOS error numbers.
 */
#include "platform/dos_file.h"

#include <unistd.h>

#include <utility>

#include "platform/stop.h"

namespace mag {

DosFile::~DosFile() { closeHandle(); }

// The moved-from variable is left with -1, so its destructor closes nothing.
DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      recordSize_(other.recordSize_),
      position_(other.position_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    // The old handle is closed before it is replaced, and a self-move skips this so the descriptor
    // is kept.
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

int dosErrorOf(IssueFileFault fault) {
  switch (fault) {
    case IssueFileFault::None: return 0;
    case IssueFileFault::NoSuchName:
    // DOS finds no file where a link points nowhere.
    case IssueFileFault::Dangling: return dos_error::kFileNotFound;
    // Every other fault is access denied (5).
    default: return dos_error::kAccessDenied;
  }
}

}  // namespace mag
