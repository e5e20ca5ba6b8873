// Waits on the vertical retrace in real time for a number of seconds, as the reader's input
// loops do, and reports the retraces seen and the CPU time used. Usage: retrace_idle [seconds]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/frame_clock.h"
#include "platform/pc.h"
#include "platform/retrace.h"

namespace {

using namespace mag;

// Wall-clock host: sleeps for real, shows nothing, plays nothing.
class RealTimeHost : public Host, public AudioOutput {
 public:
  Nanos now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
  }
  void sleepUntil(Nanos deadline, WaitReason, InputSink&) override {
    std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(deadline));
  }
  void pump(InputSink&) override {}
  // Counts retraces the clock skipped: there must be none, however late a wake-up came.
  void present(const Frame& frame) override {
    const std::int64_t index = vga_timing::frameAt(frame.time);
    if (lastFrame_ >= 0 && index != lastFrame_ + 1) skipped += index - lastFrame_ - 1;
    lastFrame_ = index;
  }
  AudioOutput& audio() override { return *this; }
  std::int64_t skipped = 0;
  bool start(const AudioSpec&, AudioSource*) override { return false; }
  void stop() override {}
  void lock() override {}
  void unlock() override {}

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  std::int64_t lastFrame_ = -1;
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto of = [](const timeval& t) { return toSeconds(seconds(t.tv_sec) + microseconds(t.tv_usec)); };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const double duration = argc > 1 ? std::atof(argv[1]) : 10.0;
  RealTimeHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  const double cpuBefore = cpuSeconds();
  // Measured from the moment the PC is on: building it takes a while on a busy machine.
  const Nanos begin = pc.now();
  const Nanos end = begin + fromSeconds(duration);
  long seen = 0;
  while (host.now() < end) {
    while (inRetrace(pc)) {
    }
    while (!inRetrace(pc)) {
    }
    ++seen;
  }
  const double cpu = cpuSeconds() - cpuBefore;
  const double wall = toSeconds(host.now() - begin);
  std::printf("retraces seen: %ld in %.3f s (%.3f Hz), latched %llu, pc clock %.3f s\n", seen, wall,
              double(seen) / wall, (unsigned long long)pc.retraceCount(), toSeconds(pc.now()));
  std::printf("retraces skipped by the clock: %lld\n", static_cast<long long>(host.skipped));
  std::printf("cpu: %.3f s user+system, %.2f%% of one core\n", cpu, 100.0 * cpu / wall);
  return 0;
}
