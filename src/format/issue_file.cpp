/*
 * Resolves a wanted name in an issue directory, first exactly and then by an ASCII case-blind
 * match, and accepts only a regular file. openIssueFile runs findName, then stat, open and fstat,
 * and stops at the first failure with a fault and, where there is one, the errno behind it.
 * describeIssueFileFault turns that pair into message text. On success the IssueFile owns the
 * descriptor and the size taken at open time, set through the friend IssueFileOpener.
 */
#include "format/issue_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "format/source_error.h"

namespace mag {

IssueFile::~IssueFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The moved-from object is left holding -1, so its destructor closes nothing and the descriptor is
// closed exactly once.
IssueFile::IssueFile(IssueFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

IssueFile& IssueFile::operator=(IssueFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

// Afterwards isOpen is false and the destructor leaves the descriptor alone; size_ keeps its
// value.
int IssueFile::release() { return std::exchange(fd_, -1); }

std::vector<std::uint8_t> IssueFile::read(std::uint64_t offset, std::size_t count,
                                          const std::string& fileName) const {
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  // pread leaves the file offset unchanged, so read can be const and reads at different offsets
  // need no seek. It may return fewer bytes than asked, so the loop goes on, retries EINTR and
  // treats 0 as end of file. For example, 100 bytes at offset 950 of a 1000-byte file give 50.
  while (got < count) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SourceError(fileName, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::vector<std::uint8_t> IssueFile::readStart(std::uint64_t maxBytes,
                                               const std::string& fileName) const {
  // Bounded by the size recorded at open, so growth after opening is not read; if the file shrank,
  // read returns fewer bytes.
  return read(0, static_cast<std::size_t>(std::min(size_, maxBytes)), fileName);
}

struct IssueFileOpener {
  static void adopt(IssueFile& file, int fd, std::uint64_t size) {
    file.fd_ = fd;
    file.size_ = size;
  }
};

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

// DOS names are plain file names: anything that could reach outside the issue directory is
// refused rather than looked up.
bool isPlainName(std::string_view name) {
  // The four-character view includes the NUL byte, which a plain literal would end at; any "..",
  // even inside "a..b", is refused.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

IssueFileFault faultOfType(mode_t mode) {
  if (S_ISDIR(mode)) return IssueFileFault::Directory;
  if (S_ISFIFO(mode)) return IssueFileFault::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return IssueFileFault::Device;
  if (S_ISSOCK(mode)) return IssueFileFault::Socket;
  return IssueFileFault::Other;
}

IssueFileFault faultOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return IssueFileFault::Dangling;
    case ELOOP: return IssueFileFault::Loop;
    case EACCES:
    case EPERM: return IssueFileFault::Denied;
    default: return IssueFileFault::Other;
  }
}

// Finds the entry for `wanted`; sets result.name and result.path, or a fault.
void findName(const std::filesystem::path& dir, std::string_view wanted, OpenedIssueFile& result) {
  result.name = std::string(wanted);
  if (wanted.empty()) {
    result.fault = IssueFileFault::NoSuchName;
    return;
  }
  if (!isPlainName(wanted)) {
    result.fault = IssueFileFault::BadName;
    return;
  }
  struct stat st {};
  const std::filesystem::path exact = dir / std::string(wanted);
  // lstat does not follow links, so a dangling link with the exact name still counts as found;
  // openIssueFile's stat then reports it as Dangling.
  if (::lstat(exact.c_str(), &st) == 0) {
    result.path = exact;
    return;
  }
  // Only ENOENT means the exact name is absent; any other error comes from the directory path
  // itself.
  if (errno != ENOENT) {
    // The directory cannot be searched (or is no directory): nothing in it can be read.
    result.fault = errno == ENOTDIR ? IssueFileFault::NoSuchName : IssueFileFault::DirUnreadable;
    result.error = errno;
    return;
  }
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) {
    result.fault = IssueFileFault::DirUnreadable;
    result.error = errno;
    return;
  }
  std::vector<std::string> matches;
  // readdir returns null both at the end and on error, so errno is cleared first to tell the two
  // apart.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (sameIgnoringCase(entry->d_name, wanted)) matches.emplace_back(entry->d_name);
  }
  const int listError = errno;
  ::closedir(listing);
  if (matches.empty()) {
    result.fault = listError != 0 ? IssueFileFault::DirUnreadable : IssueFileFault::NoSuchName;
    result.error = listError;
    return;
  }
  // Byte order puts uppercase ASCII before lowercase, so among DISK.PAC, Disk.pac and disk.PAC the
  // first is chosen.
  std::sort(matches.begin(), matches.end());
  result.name = matches.front();
  result.path = dir / result.name;
}

}  // namespace

OpenedIssueFile openIssueFile(const std::filesystem::path& dir, std::string_view wanted) {
  OpenedIssueFile result;
  findName(dir, wanted, result);
  if (result.fault != IssueFileFault::None) return result;

  // Look before opening: a device is never opened, whatever opening it would do.
  struct stat st {};
  // stat follows links, so a link is judged by its target here, and link faults come from this
  // errno.
  if (::stat(result.path.c_str(), &st) != 0) {
    result.error = errno;
    result.fault = faultOfErrno(errno);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.fault = faultOfType(st.st_mode);
    return result;
  }
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of child processes.
  const int fd = ::open(result.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.error = errno;
    result.fault = faultOfErrno(errno);
    return result;
  }
  // The entry may have changed between the look and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = errno;
    result.fault = S_ISREG(st.st_mode) ? IssueFileFault::Other : faultOfType(st.st_mode);
    ::close(fd);
    return result;
  }
  // The size comes from fstat on the open descriptor, so it describes the very file that later
  // reads use.
  IssueFileOpener::adopt(result.file, fd, static_cast<std::uint64_t>(st.st_size));
  return result;
}

// Only DirUnreadable and Other read error; Other with error 0 reads "not a regular file".
std::string describeIssueFileFault(IssueFileFault fault, int error) {
  switch (fault) {
    case IssueFileFault::None: return "readable";
    case IssueFileFault::NoSuchName: return "no such file";
    case IssueFileFault::BadName: return "not a plain file name";
    case IssueFileFault::DirUnreadable:
      return std::string("the issue directory cannot be searched (") + std::strerror(error) + ")";
    case IssueFileFault::Dangling: return "a symbolic link to nothing";
    case IssueFileFault::Loop: return "a symbolic link loop";
    case IssueFileFault::Directory: return "a directory, not a file";
    case IssueFileFault::Fifo: return "a named pipe, not a file";
    case IssueFileFault::Device: return "a device, not a file";
    case IssueFileFault::Socket: return "a socket, not a file";
    case IssueFileFault::Denied: return "permission denied";
    case IssueFileFault::Other: return error != 0 ? std::strerror(error) : "not a regular file";
  }
  return "unreadable";
}

}  // namespace mag
