#include "music/module_player.h"

#include <algorithm>
#include <system_error>

#include "format/issue_file.h"
#include "format/playable_module.h"
#include "format/source_error.h"

namespace mag {

DeviceForm deviceFormFor(std::uint16_t deviceCode, std::uint16_t rateDivisor) {
  // Any divisor an answer can leave behind must give a rate libxmp accepts.
  const int divisor = std::clamp<int>(rateDivisor, kMinRateDivisor, kMaxRateDivisor);
  DeviceForm form;
  form.rate = kTimerClockHz / divisor;
  switch (deviceCode) {
    case sound_device::kPcSpeaker:
      // The speaker's pulse-width trick gives about 64 distinct levels.
      form.channels = 1;
      form.bits = 6;
      break;
    case sound_device::kSoundBlaster:
      form.channels = 1;
      form.bits = 8;
      break;
    case sound_device::kSoundBlasterPro:
      form.channels = 2;
      form.bits = 8;
      break;
    default:
      form.channels = 0;  // no device the player knows: it plays nothing
      break;
  }
  return form;
}

// The program side holds the output's lock while it touches anything the callback reads.
class ModulePlayer::Lock {
 public:
  explicit Lock(AudioOutput& output) : output_(output) { output_.lock(); }
  ~Lock() { output_.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  AudioOutput& output_;
};

ModulePlayer::ModulePlayer(Host& host, std::filesystem::path worker)
    : host_(host), output_(host.audio()), workerPath_(std::move(worker)) {}

ModulePlayer::~ModulePlayer() { close(); }

void ModulePlayer::setBlock(FarPtr block, std::uint32_t size) {
  block_ = block;
  blockSize_ = size;
  hasBlock_ = true;
}

void ModulePlayer::clearBlock() {
  block_ = {};
  blockSize_ = 0;
  hasBlock_ = false;
}

void ModulePlayer::init() {
  Lock lock(output_);
  form_ = deviceFormFor(configured_.DeviceCode, configured_.RateDivisor);
}

std::uint16_t ModulePlayer::loadModule(const std::filesystem::path& dir, const std::string& name) {
  // A new module replaces whatever played before.
  stop();
  loadProblem_.clear();
  musicLost_.clear();
  {
    Lock lock(output_);
    moduleLoaded_ = false;
    module_.clear();
  }
  // The module comes through the reader's own file rules into memory, bounded; the worker gets
  // the bytes and never a path, so nothing of it reaches the file system.
  OpenedIssueFile opened = openIssueFile(dir, name);
  if (opened.fault != IssueFileFault::None) {
    const bool missing = opened.fault == IssueFileFault::NoSuchName;
    reportLoadProblem(opened.name, missing ? "no such file in the issue directory"
                                           : "cannot be read: " + describeIssueFileFault(
                                                                      opened.fault, opened.error));
    return missing ? player_error::kModuleMissing : player_error::kModuleUnreadable;
  }
  if (opened.file.size() > kModuleMaxBytes) {
    reportLoadProblem(opened.name, "not a module libxmp can play (" +
                                       std::to_string(opened.file.size()) +
                                       " bytes, more than the " + std::to_string(kModuleMaxBytes) +
                                       " a module may have)");
    return player_error::kModuleUnplayable;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = opened.file.read(0, static_cast<std::size_t>(opened.file.size()), opened.name);
  } catch (const SourceError& e) {
    reportLoadProblem(opened.name, e.detail());
    return player_error::kModuleUnreadable;
  }
  if (bytes.empty()) {
    reportLoadProblem(opened.name, "not a module libxmp can play (the file is empty)");
    return player_error::kModuleUnplayable;
  }

  Lock lock(output_);
  moduleName_ = opened.name;
  module_ = std::move(bytes);
  // The worker that judges the load is the one that will play, so the first notes are ready
  // before StartMusic.
  moduleLoaded_ = startWorker(form_);
  if (moduleLoaded_) return 0;
  module_.clear();
  reportLoadProblem(opened.name, "not a module libxmp can play (" + worker_.problem() + ")");
  return player_error::kModuleUnplayable;
}

bool ModulePlayer::startWorker(const DeviceForm& form) {
  decoder::Request request;
  request.mode = decoder::Mode::Play;
  // A device the player does not know plays nothing; the load is judged all the same.
  request.rate = form.rate > 0 ? form.rate : kTimerClockHz / kMaxRateDivisor;
  request.channels = form.channels == 2 ? 2 : 1;
  request.addressSpaceBytes = addressSpace_;
  request.cpuSeconds = decoder::kPlayCpuSeconds;
  request.probe = probe_;
  workerForm_ = form;
  workerFresh_ = worker_.start(workerPath_, module_, request, kWorkerLoadLimit);
  return workerFresh_;
}

void ModulePlayer::reportLoadProblem(const std::string& file, const std::string& why) {
  // One line says what the screen's "Module Not Found" cannot: which file, and why.
  loadProblem_ = printable(file + ": " + why);
  host_.warn(loadProblem_);
}

void ModulePlayer::loseMusic(const std::string& why) {
  // The run goes on without music; one line says which module and what became of its worker.
  worker_.kill(why);
  playing_ = false;
  if (!musicLost_.empty()) return;
  musicLost_ = printable(moduleName_ + ": " + worker_.problem() + "; the music stops");
  host_.warn(musicLost_);
}

void ModulePlayer::endWorker() {
  // A worker that ended on its own while the music played is told about before it is ended.
  if (playing_ && !worker_.alive() && musicLost_.empty()) loseMusic({});
  worker_.kill();
  workerFresh_ = false;
}

void ModulePlayer::start() {
  if (!moduleLoaded_ || form_.channels == 0) return;
  stopOutput();
  {
    Lock lock(output_);
    // Music starts from the top: a worker that already played, or renders in another form,
    // makes way for a new one.
    if (playing_ || !workerFresh_ ||
        !(workerForm_.rate == form_.rate && workerForm_.channels == form_.channels)) {
      playing_ = false;
      endWorker();
      if (!startWorker(form_)) {
        loseMusic({});
        return;
      }
    }
    workerFresh_ = false;
    playing_ = true;
    active_ = form_;
    lastDelivery_ = std::chrono::steady_clock::now();
    fedInFull_ = false;
  }
  outputStarted_ = output_.start({.rate = active_.rate, .channels = active_.channels}, this);
  if (!outputStarted_ && !warnedNoDevice_) {
    host_.warn("no audio device, playing in silence");
    warnedNoDevice_ = true;
  }
}

void ModulePlayer::setVolume(std::uint16_t volume) {
  Lock lock(output_);
  // 64 is full scale; more would only overdrive the samples.
  volume_ = std::min<std::uint16_t>(volume, 64);
}

void ModulePlayer::stopOutput() {
  // Never under the lock: a host's stop waits for its callback, which takes the lock.
  if (outputStarted_) output_.stop();
  outputStarted_ = false;
}

void ModulePlayer::stop() {
  stopOutput();
  Lock lock(output_);
  if (playing_) endWorker();
  playing_ = false;
}

void ModulePlayer::close() {
  stop();
  Lock lock(output_);
  worker_.kill();
  workerFresh_ = false;
  moduleLoaded_ = false;
  module_.clear();
}

void ModulePlayer::render(std::int16_t* interleaved, int frames) {
  const std::size_t count = static_cast<std::size_t>(std::max(frames, 0)) *
                            static_cast<std::size_t>(std::max(active_.channels, 1));
  std::size_t got = 0;
  if (playing_ && count > 0) {
    const auto limit = std::chrono::nanoseconds(kWorkerStallLimit);
    const auto patience = std::min(std::chrono::nanoseconds(output_.sampleWait()), limit);
    got = worker_.take(interleaved, count, patience);
    // The clock is read only when a buffer falls short (it runs for every buffer otherwise):
    // the last full one was a buffer ago at most, which the stall limit does not notice.
    if (got == count) {
      fedInFull_ = true;
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (got > 0 || fedInFull_) lastDelivery_ = now;
      fedInFull_ = false;
      if (!worker_.alive()) {
        loseMusic({});
      } else if (now - lastDelivery_ >= limit) {
        loseMusic("delivered nothing for " + std::to_string(kWorkerStallLimit.count()) +
                  " s (stalled)");
      }
    }
  }
  std::fill(interleaved + got, interleaved + count, std::int16_t{0});
  // Volume first, then the device's resolution, as the card would have received it.
  const int volume = volume_;
  const int shift = 16 - active_.bits;
  const int lowest = -(1 << (active_.bits - 1));
  const int highest = (1 << (active_.bits - 1)) - 1;
  for (std::size_t i = 0; i < got; ++i) {
    int v = interleaved[i] * volume / 64;
    if (shift > 0) v = std::clamp((v + (1 << (shift - 1))) >> shift, lowest, highest) << shift;
    interleaved[i] = static_cast<std::int16_t>(v);
  }
}

}  // namespace mag
