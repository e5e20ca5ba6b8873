/*
 * Reads whole files into memory under a byte bound, turns text sources into LF-only text, and
 * writes files, and every failure is a SourceError naming the file. readFileBytes checks the path
 * with stat before opening it, checks the opened descriptor again with fstat, then reads into a
 * buffer that never grows past one byte over the bound. readFileText and readSourceText build on
 * it. readSourceText also drops a leading byte-order mark and passes the text through
 * withLfLineEnds.
 */
#include "format/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "format/source_error.h"

namespace mag {

namespace {

// Names the kind of a non-regular file for the "cannot read" message; any type not tested here
// gets the generic wording.
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// With an empty `what` the message ends "read at most". With "an article text" it reads "the file
// is 1200 bytes, more than the 1000 bytes an article text may have".
[[noreturn]] void tooLarge(const std::filesystem::path& path, std::uint64_t size,
                           std::uint64_t maxBytes, std::string_view what) {
  std::string message = "the file is " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(maxBytes) + " bytes";
  message += what.empty() ? std::string(" read at most") : " " + std::string(what) + " may have";
  throw SourceError(path.string(), message);
}

// Owns one descriptor and closes it on destruction, so every throw after the open releases it; a
// negative value, from a failed open, is never closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes,
                                        std::string_view what) {
  const std::string name = path.string();
  // Look before opening: a FIFO would block the open and a device is never opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw SourceError(name, std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    throw SourceError(name, "cannot read: " + kindOf(st.st_mode) + ", not a file");
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
    tooLarge(path, static_cast<std::uint64_t>(st.st_size), maxBytes, what);

  // The descriptor is checked again with fstat because the path may have changed between stat and
  // open. O_NONBLOCK keeps the open from waiting if it is now a FIFO.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throw SourceError(name, std::string("cannot open: ") + std::strerror(errno));
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    throw SourceError(name, "cannot read: not a file");
  // One byte more than the bound tells a file that grew meanwhile from one that fits.
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(expected, maxBytes) + 1));
  std::size_t got = 0;
  // The buffer doubles only while the file outgrows its stat size. With a bound of 1000 and a stat
  // size of 100 it starts at 101; a file grown to 150 fills it, so it becomes min(1001, 202) =
  // 202. An empty file gives a one-byte buffer whose first read returns 0.
  while (true) {
    if (got == bytes.size()) {
      if (got > maxBytes) break;
      bytes.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes + 1, 2 * std::uint64_t{got})));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SourceError(name, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The size reported here is the bytes actually read, at most maxBytes + 1, not the file's full
  // size.
  if (got > maxBytes) tooLarge(path, got, maxBytes, what);
  bytes.resize(got);
  return bytes;
}

std::string readFileText(const std::filesystem::path& path, std::uint64_t maxBytes,
                         std::string_view what) {
  const auto bytes = readFileBytes(path, maxBytes, what);
  return std::string(bytes.begin(), bytes.end());
}

std::string readSourceText(const std::filesystem::path& path, std::uint64_t maxBytes,
                           std::string_view what) {
  std::string text = readFileText(path, maxBytes, what);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return withLfLineEnds(text);
}

std::string withLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // A CR followed by LF yields one LF, so "a\r\r\nb" becomes "a\n\nb": the first CR stands
    // alone, the second takes its LF with it.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so a failure to open, write or flush all show up here through the
  // stream's state.
  if (!out) throw SourceError(path.string(), "cannot write file");
}

}  // namespace mag
