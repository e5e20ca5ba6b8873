// A DOS file variable of the run-time library: opened read-only in the magazine directory,
// read in whole records of 1 or 65000 bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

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

// Finds name in dir: the exact name first, else the first case-insensitive match in name
// order. Returns 0 and sets path, or a DOS error: 2 not found, 5 refused (a name with a path
// separator or "..", a directory, a file that cannot be read).
int resolveDosName(const std::filesystem::path& dir, const std::string& name,
                   std::filesystem::path& path);

}  // namespace mag
