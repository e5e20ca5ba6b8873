#include "music/module_player.h"

#include <xmp.h>

#include <algorithm>
#include <cstdio>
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

ModulePlayer::ModulePlayer(AudioOutput& output) : output_(output) {}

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
  if (context_ == nullptr) context_ = xmp_create_context();
}

std::uint16_t ModulePlayer::loadModule(const std::filesystem::path& dir, const std::string& name) {
  // A new module replaces whatever played before.
  stop();
  loadProblem_.clear();
  {
    Lock lock(output_);
    if (context_ == nullptr) context_ = xmp_create_context();
    if (moduleLoaded_) xmp_release_module(context_);
    moduleLoaded_ = false;
  }
  // The module comes through the reader's own file rules into memory, bounded; libxmp gets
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

  Lock lock(output_);
  const ModuleVerdict verdict = loadModuleFromMemory(context_, bytes);
  moduleLoaded_ = verdict.playable;
  if (verdict.playable) return 0;
  reportLoadProblem(opened.name, "not a module libxmp can play (" + verdict.why + ")");
  return player_error::kModuleUnplayable;
}

void ModulePlayer::reportLoadProblem(const std::string& file, const std::string& why) {
  // One line on stderr says what the screen's "Module Not Found" cannot: which file, and why.
  loadProblem_ = printable(file + ": " + why);
  std::fprintf(stderr, "magreader: %s\n", loadProblem_.c_str());
  std::fflush(stderr);
}

void ModulePlayer::start() {
  if (context_ == nullptr || !moduleLoaded_ || form_.channels == 0) return;
  stopOutput();
  {
    Lock lock(output_);
    if (playing_) xmp_end_player(context_);
    const int flags = form_.channels == 1 ? XMP_FORMAT_MONO : 0;
    playing_ = xmp_start_player(context_, form_.rate, flags) == 0;
    active_ = form_;
  }
  if (!playing_) return;
  outputStarted_ = output_.start({.rate = active_.rate, .channels = active_.channels}, this);
  if (!outputStarted_ && !warnedNoDevice_) {
    std::fprintf(stderr, "magreader: no audio device, playing in silence\n");
    std::fflush(stderr);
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
  if (playing_) xmp_end_player(context_);
  playing_ = false;
}

void ModulePlayer::close() {
  stop();
  Lock lock(output_);
  if (moduleLoaded_) xmp_release_module(context_);
  moduleLoaded_ = false;
  if (context_ != nullptr) xmp_free_context(context_);
  context_ = nullptr;
}

void ModulePlayer::render(std::int16_t* interleaved, int frames) {
  const std::size_t count = static_cast<std::size_t>(std::max(frames, 0)) *
                            static_cast<std::size_t>(std::max(active_.channels, 1));
  if (!playing_ || count == 0 ||
      xmp_play_buffer(context_, interleaved, static_cast<int>(count * sizeof(std::int16_t)), 0) !=
          0) {
    std::fill_n(interleaved, count, std::int16_t{0});
    return;
  }
  // Volume first, then the device's resolution, as the card would have received it.
  const int volume = volume_;
  const int shift = 16 - active_.bits;
  const int lowest = -(1 << (active_.bits - 1));
  const int highest = (1 << (active_.bits - 1)) - 1;
  for (std::size_t i = 0; i < count; ++i) {
    int v = interleaved[i] * volume / 64;
    if (shift > 0) v = std::clamp((v + (1 << (shift - 1))) >> shift, lowest, highest) << shift;
    interleaved[i] = static_cast<std::int16_t>(v);
  }
}

}  // namespace mag
