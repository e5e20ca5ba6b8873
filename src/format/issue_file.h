// Finding and opening the files of an issue directory the way DOS would: the one rule the
// reader's file layer and `magkit check` both follow, so check reports what the reader meets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mag {

// Why a name did not give a readable file.
enum class IssueFileFault : std::uint8_t {
  None,
  NoSuchName,     // no entry of that name, in any case
  BadName,        // a path separator, a drive colon, "..", a NUL: not a plain DOS name
  DirUnreadable,  // the issue directory itself cannot be searched or listed
  Dangling,       // a symbolic link to nothing
  Loop,           // a symbolic link loop
  Directory,
  Fifo,
  Device,
  Socket,
  Denied,  // permission denied
  Other,   // any other failure of stat or open (errno says which)
};

// An open, read-only regular file of an issue. Owns its descriptor.
class IssueFile {
 public:
  IssueFile() = default;
  ~IssueFile();
  IssueFile(const IssueFile&) = delete;
  IssueFile& operator=(const IssueFile&) = delete;
  IssueFile(IssueFile&& other) noexcept;
  IssueFile& operator=(IssueFile&& other) noexcept;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Size when opened, in bytes.
  std::uint64_t size() const { return size_; }
  // Gives the descriptor to the caller, who closes it.
  int release();

  // At most `count` bytes from `offset` (fewer at the end of the file). Throws SourceError
  // naming `fileName` when the read fails.
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count,
                                 const std::string& fileName) const;
  // The file's first `maxBytes` bytes, or all of it when it is shorter: how every reader of
  // an issue file reads, bounded by what its format allows.
  std::vector<std::uint8_t> readStart(std::uint64_t maxBytes, const std::string& fileName) const;

 private:
  friend struct IssueFileOpener;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct OpenedIssueFile {
  IssueFile file;  // open when fault is None
  IssueFileFault fault = IssueFileFault::None;
  int error = 0;               // errno behind the fault, where there is one
  std::string name;            // the entry's name as on disk (the wanted name when none)
  std::filesystem::path path;  // dir / name
};

// The name as found in dir: the exact name when dir has an entry of that name (of any kind,
// dangling links included), else the first case-blind (ASCII) match in byte order of the
// names, so the choice among DISK.PAC, Disk.pac and disk.PAC never depends on the order the
// file system lists them in. Then opened read-only, non-blocking (a FIFO must not hang the
// caller); anything but a regular file is a fault.
OpenedIssueFile openIssueFile(const std::filesystem::path& dir, std::string_view wanted);

// "a directory", "a symbolic link loop", ... for messages.
std::string describeIssueFileFault(IssueFileFault fault, int error);

}  // namespace mag
