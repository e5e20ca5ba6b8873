// Whole runs of the reader on the headless machine, on an issue the fuzzer damages and with
// input it chooses. The input is a compact form of both:
//
//   byte 0            how many file changes follow (low two bits)
//   per change        file (one byte: index into the issue's file list), kind (one byte),
//                     length (two bytes, little-endian), then that many bytes of data
//   the rest          the input script, one or two bytes an action (see RandomInput)
//
// Kinds: 0 the data is the file; 1 the good file cut to a length (the data's first three bytes);
// 2 the good file with the data written over it at an offset (the first three bytes); 3 no
// file; 4 a directory; 5 a named pipe; 6 a link to nothing; 7 the good file under an upper-case
// name. A run is capped at a minute of virtual time.
//
// Every run must end normally, with "Module Not Found", with run-time error 2, 5 or 100 naming a
// file of the issue, or at the cap; at a normal end the heap must be empty. Anything else, and
// anything the sanitizers see, is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "dir_snapshot.h"
#include "format/issue_files.h"
#include "reader_issue.h"
#include "steered_host.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace mag;
using namespace mag::hostile;

constexpr Nanos kVirtualTimeCap = seconds(60);

struct Fixture {
  fs::path dir;
  std::vector<std::string> names;
  std::map<std::string, Bytes> good;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    made.dir = fs::temp_directory_path() / ("magfuzz-" + std::to_string(::getpid()));
    fs::remove_all(made.dir);
    fs::create_directories(made.dir);
    testing::ReaderIssue issue;
    // Short articles keep a run cheap; two are long enough to page and scroll.
    for (auto& [item, text] : issue.articles) {
      if (item != kArticleItems.front() && item != kArticleItems.back()) text.resize(2);
    }
    for (const std::string& name : issueFileNames()) made.names.push_back(name);
    // Written through a temporary directory object that must not remove it afterwards: the
    // files are written here directly instead.
    const testing::TempDir scratch;
    issue.write(scratch);
    for (const std::string& name : made.names) {
      made.good[name] = readWhole(scratch.path() / name);
      writeWhole(made.dir / name, made.good[name]);
    }
    std::atexit([] { fs::remove_all(fixture().dir); });
    return made;
  }();
  return f;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::uint32_t threeBytes(std::span<const std::uint8_t> d) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 3 && i < d.size(); ++i) v |= std::uint32_t{d[i]} << (8 * i);
  return v;
}

void clear(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::remove_all(dir / name, ec);
  fs::remove_all(dir / upper(name), ec);
}

// Applies one change; returns the name it touched.
const std::string& change(Fixture& f, std::uint8_t file, std::uint8_t kind,
                          std::span<const std::uint8_t> data) {
  const std::string& name = f.names[file % f.names.size()];
  const Bytes& good = f.good[name];
  clear(f.dir, name);
  const fs::path path = f.dir / name;
  std::error_code ec;
  switch (kind % 8) {
    case 0: writeWhole(path, Bytes(data.begin(), data.end())); break;
    case 1:
      writeWhole(
          path, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(threeBytes(data) %
                                                                               (good.size() + 1))));
      break;
    case 2: {
      Bytes b = good;
      std::size_t at = b.empty() ? 0 : threeBytes(data) % b.size();
      for (std::size_t i = 3; i < data.size(); ++i, ++at) {
        if (at >= b.size())
          b.push_back(data[i]);
        else
          b[at] = data[i];
      }
      writeWhole(path, b);
      break;
    }
    case 3: break;
    case 4: fs::create_directory(path, ec); break;
    case 5: ::mkfifo(path.c_str(), 0644); break;
    case 6: fs::create_symlink(f.dir / "nowhere", path, ec); break;
    default: writeWhole(f.dir / upper(name), good); break;
  }
  return name;
}

void restore(Fixture& f, const std::string& name) {
  clear(f.dir, name);
  writeWhole(f.dir / name, f.good[name]);
}

bool namesAFile(const Fixture& f, const std::string& message) {
  for (const std::string& name : f.names) {
    if (message.find("(" + name) != std::string::npos) return true;
  }
  return false;
}

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "reader_fuzz finding: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& f = fixture();
  std::span<const std::uint8_t> in(data, size);
  std::vector<std::string> touched;
  if (!in.empty()) {
    const int changes = in[0] & 3;
    in = in.subspan(1);
    for (int i = 0; i < changes && in.size() >= 4; ++i) {
      const std::size_t length = std::min<std::size_t>(in[2] | in[3] << 8, in.size() - 4);
      touched.push_back(change(f, in[0], in[1], in.subspan(4, length)));
      in = in.subspan(4 + length);
    }
  }

  RunEnd end;
  std::uint32_t heapInUse = 0;
  {
    // Random input needs no time to settle: the next action may come while the last one is
    // still being handled, as a hurried reader's would.
    SteeredHost host(kMenuUpBy, milliseconds(40));
    host.setTimeLimit(kVirtualTimeCap);
    Pc pc(host, f.dir);
    State st;
    st.TitleMs = 0;
    std::size_t next = 0;
    RandomInput random([&]() -> std::optional<std::uint8_t> {
      if (next >= in.size()) return std::nullopt;
      return in[next++];
    });
    LeaveAndQuit finish(st);
    host.steer([&](SteeredHost& h, Nanos now) -> std::optional<Nanos> {
      if (auto t = random(h, now)) return t;
      return finish(h, now);
    });
    answerDialog(host);
    end = runToEnd(pc, st);
    heapInUse = pc.heap().bytesInUse();
  }
  for (const std::string& name : touched) restore(f, name);

  switch (end.exitCode) {
    case 0:
      if (heapInUse != 0)
        finding("normal end with " + std::to_string(heapInUse) + " bytes of heap in use");
      break;
    case 1:
      if (end.message != "Module Not Found") finding("exit 1: " + end.message);
      break;
    case 2:
    case 5:
    case 100:
      if (!end.runtimeError || !namesAFile(f, end.message))
        finding("an error that names no file: " + end.message);
      break;
    case kHeadlessGaveUp: break;
    default: finding("exit " + std::to_string(end.exitCode) + ": " + end.message);
  }
  return 0;
}
