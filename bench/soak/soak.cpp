// The soak: one hour of virtual time of random input on the headless machine (menu clicks with
// either button, descriptions, articles opened, paged and scrolled by keys and by the bar, and
// left again), on a complete issue with long articles. Reports the process's peak resident
// memory after one minute and after one hour of virtual time, its resident memory then, and the
// emulated heap in use: flat memory means the two peaks agree. A figure, not a test.
//
//   soak_bench [SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "reader_issue.h"
#include "steered_host.h"
#include "temp_dir.h"

namespace {

// A field of /proc/self/status in kB ("VmHWM" peak, "VmRSS" now).
long statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

struct Mark {
  mag::Nanos at;
  const char* name;
  bool taken = false;
  long peakKb = 0, nowKb = 0;
  std::uint32_t heapBytes = 0;
  std::uint64_t steps = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace mag;
  using namespace mag::hostile;
  const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 13u;
  constexpr Nanos kSoak = seconds(3600);

  testing::TempDir dir;
  testing::ReaderIssue issue;
  // Articles of every length up to the longest the format allows, so paging goes far.
  int n = 0;
  for (auto& [item, text] : issue.articles)
    text = testing::ReaderIssue::numberedLines(1 + 48 * n++, "Soak");
  issue.write(dir);

  const auto started = std::chrono::steady_clock::now();
  Mark marks[] = {{kMenuUpBy + seconds(60), "1 minute"}, {kSoak, "1 hour"}};
  RunEnd end;
  {
    SteeredHost host(kMenuUpBy, milliseconds(120));
    host.setTimeLimit(kSoak + seconds(120));
    Pc pc(host, dir.path());
    State st;
    st.TitleMs = 0;
    std::mt19937 gen(seed);
    Nanos now = 0;
    RandomInput random([&]() -> std::optional<std::uint8_t> {
      if (now >= kSoak) return std::nullopt;
      return static_cast<std::uint8_t>(gen());
    });
    LeaveAndQuit finish(st);
    host.steer([&](SteeredHost& h, Nanos t) -> std::optional<Nanos> {
      now = t;
      for (Mark& m : marks) {
        if (!m.taken && t >= m.at) {
          m = {m.at,     m.name, true, statusKb("VmHWM"), statusKb("VmRSS"), pc.heap().bytesInUse(),
               h.steps()};
        }
      }
      if (auto next = random(h, t)) return next;
      return finish(h, t);
    });
    answerDialog(host);
    end = runToEnd(pc, st);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  for (const Mark& m : marks) {
    std::printf(
        "after %-8s of virtual time: peak RSS %6ld kB, RSS %6ld kB, emulated heap in use %6u "
        "bytes, %llu inputs\n",
        m.name, m.peakKb, m.nowKb, m.heapBytes, static_cast<unsigned long long>(m.steps));
  }
  std::printf("run ended with exit code %d%s%s, %.1f s of wall time, seed %u\n", end.exitCode,
              end.message.empty() ? "" : ": ", end.message.c_str(), wall, seed);
  return end.exitCode == 0 && marks[1].taken ? 0 : 1;
}
