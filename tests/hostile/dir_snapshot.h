// What a directory holds, entry by entry, to tell whether a run changed anything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mag::hostile {

struct EntryState {
  int type = 0;  // the st_mode file type bits
  std::uint32_t mode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::vector<std::uint8_t> content;  // regular files that can be read
  std::string target;                 // symbolic links
  friend bool operator==(const EntryState&, const EntryState&) = default;
};
using DirSnapshot = std::map<std::string, EntryState>;

DirSnapshot snapshot(const std::filesystem::path& dir);

std::vector<std::uint8_t> readWhole(const std::filesystem::path& path);
void writeWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace mag::hostile
