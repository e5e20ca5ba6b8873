// A DOS file variable of the run-time library: opened read-only in the magazine directory,
// read in whole records of 1 or 65000 bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "format/issue_file.h"

namespace mag {

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  bool isOpen() const { return fd_ >= 0; }
  // The name the program asked for (used in error reports).
  const std::string& name() const { return name_; }
  // The host file it matched.
  const std::filesystem::path& path() const { return path_; }
  std::uint16_t recordSize() const { return recordSize_; }

 private:
  friend class Pc;
  void closeHandle();

  int fd_ = -1;
  std::string name_;
  std::filesystem::path path_;
  std::uint16_t recordSize_ = 1;
  std::int64_t position_ = 0;  // in bytes
};

// The DOS error of a failed open: 2 (file not found) for a name nothing answers to, a link
// to nothing too; 5 (access denied) for a refused name, an unsearchable directory, and
// anything under the name that is no readable file.
int dosErrorOf(IssueFileFault fault);

}  // namespace mag
