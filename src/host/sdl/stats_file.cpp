#include "host/sdl/stats_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mag {

// A pipe or a device could stall the run, or do what opening it does: the name is looked at
// before it is opened, and the opened file again, in case it changed in between.
std::FILE* openStatsFile(const char* path, std::string* problem) {
  struct stat st {};
  const char* why = nullptr;
  int fd = -1;
  if (::stat(path, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if ((fd = ::open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
    why = std::strerror(errno);
  } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
  }
  std::FILE* file = why == nullptr ? ::fdopen(fd, "a") : nullptr;
  if (file == nullptr) {
    if (problem != nullptr) *problem = why != nullptr ? why : std::strerror(errno);
    if (fd >= 0) ::close(fd);
  }
  return file;
}

}  // namespace mag
