/*
 * Records each entry of a directory by file name, with its file type, permission bits, size,
 * modification time, the bytes of a regular file and a link's target, so two snapshots can be
 * compared. Uses lstat, so a link is recorded as itself and not followed.
 */
#include "dir_snapshot.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "host/nanos.h"

namespace mag::hostile {

std::vector<std::uint8_t> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

DirSnapshot snapshot(const std::filesystem::path& dir) {
  DirSnapshot shot;
  std::error_code ec;
  // The error_code form gives an empty snapshot, not an exception, when the directory cannot be
  // opened.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    struct stat st {};
    // An entry that vanishes between listing and lstat is left out.
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    EntryState& e = shot[entry.path().filename().string()];
    e.type = static_cast<int>(st.st_mode & S_IFMT);
    e.mode = st.st_mode & 07777;
    e.size = st.st_size;
    e.modifiedNs = seconds(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) e.content = readWhole(entry.path());
    if (S_ISLNK(st.st_mode)) e.target = std::filesystem::read_symlink(entry.path(), ec).string();
  }
  return shot;
}

}  // namespace mag::hostile
