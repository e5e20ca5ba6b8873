// The built-in module player: the music worker (a libxmp process behind its own walls) renders
// PCM that the host's audio device pulls from here, shaped the way the chosen sound device
// would have sounded. The program drives it only through the operations in music/player.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "decoder/worker_process.h"
#include "host/host.h"
#include "music/player.h"
#include "platform/memory.h"

namespace mag {

// The programmable interval timer's input clock: the replay rate is this over the divisor.
inline constexpr int kTimerClockHz = 1193182;
// Divisors the player accepts; anything else (0 after an unlisted key) is clamped into it.
inline constexpr int kMinRateDivisor = 33;   // 36157 Hz
inline constexpr int kMaxRateDivisor = 298;  // 4003 Hz

// How the player sounds for a device code and a divisor: the rate libxmp renders at, the
// channels handed to the host and the resolution every sample is cut to. Channels 0 means the
// device is not one the player knows: nothing is played.
struct DeviceForm {
  int rate = 0;
  int channels = 0;
  int bits = 16;
};
DeviceForm deviceFormFor(std::uint16_t deviceCode, std::uint16_t rateDivisor);

// A worker that delivers nothing this long while the music plays is given up on.
inline constexpr std::chrono::seconds kWorkerStallLimit{5};
// A worker that has not loaded the module in this long is given up on too.
inline constexpr std::chrono::seconds kWorkerLoadLimit{10};

class ModulePlayer : public AudioSource {
 public:
  // The player plays through the host's audio and tells its troubles through the host's
  // warnings; the host must outlive it. The worker is the one found beside the running program.
  explicit ModulePlayer(Host& host, std::filesystem::path worker = decoder::findWorker());
  ~ModulePlayer() override;
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // AudioSource: called by the host with its lock held.
  void render(std::int16_t* interleaved, int frames) override;

  // --- The program side; each takes the output's lock around what the callback sees.
  void configure(const SoundSettingsRecord& settings) { configured_ = settings; }
  // Takes the configured settings into use.
  void init();
  // 0 or a player_error code. A failure is also told as a warning, in one line naming the file.
  std::uint16_t loadModule(const std::filesystem::path& dir, const std::string& name);
  void start();
  void setVolume(std::uint16_t volume);
  void stop();
  // Ends playback and the worker, and releases the module.
  void close();

  // --- The player's memory, the overlay file's bytes on the PC's heap.
  bool hasBlock() const { return hasBlock_; }
  FarPtr block() const { return block_; }
  std::uint32_t blockSize() const { return blockSize_; }
  void setBlock(FarPtr block, std::uint32_t size);
  void clearBlock();

  // --- What tests look at.
  std::vector<PlayerCall>& calls() { return calls_; }
  const std::vector<PlayerCall>& calls() const { return calls_; }
  const SoundSettingsRecord& configured() const { return configured_; }
  // The form taken at InitPlayer, and the one the music now playing was started in.
  const DeviceForm& form() const { return form_; }
  const DeviceForm& activeForm() const { return active_; }
  bool moduleLoaded() const { return moduleLoaded_; }
  // Why the last load failed ("MAGISSU1.MOD: a directory, not a file"); empty after a good one.
  const std::string& loadProblem() const { return loadProblem_; }
  bool playing() const { return playing_; }
  // Why the music went silent while it played ("MAGISSU1.MOD: the music worker died by
  // SIGSEGV …"); empty while all is well.
  const std::string& musicLost() const { return musicLost_; }
  // The worker now rendering, for tests that end it; -1 when none runs.
  pid_t workerPid() const { return worker_.pid(); }
  // Tests only: the next worker makes this forbidden call once the module has loaded.
  void setWorkerProbe(decoder::Probe probe) { probe_ = probe; }
  // Tests only: the next worker's address space, lowered to see a module refused for memory.
  void setWorkerAddressSpace(std::uint64_t bytes) { addressSpace_ = bytes; }
  bool outputStarted() const { return outputStarted_; }
  std::uint16_t volume() const { return volume_; }

 private:
  class Lock;
  void stopOutput();
  void reportLoadProblem(const std::string& file, const std::string& why);
  bool startWorker(const DeviceForm& form);
  void loseMusic(const std::string& why);
  void endWorker();

  Host& host_;
  AudioOutput& output_;
  std::filesystem::path workerPath_;
  decoder::WorkerProcess worker_;
  std::vector<std::uint8_t> module_;  // kept for a worker that starts the music anew
  std::string moduleName_;
  DeviceForm workerForm_;     // the form the worker renders in
  bool workerFresh_ = false;  // nothing of its music has been played yet
  decoder::Probe probe_ = decoder::Probe::None;
  std::uint64_t addressSpace_ = decoder::kAddressSpaceBytes;
  std::chrono::steady_clock::time_point lastDelivery_;
  bool fedInFull_ = false;  // the last buffer was delivered whole
  std::string musicLost_;
  SoundSettingsRecord configured_;
  DeviceForm form_;
  DeviceForm active_;
  bool moduleLoaded_ = false;
  bool playing_ = false;
  bool outputStarted_ = false;
  bool warnedNoDevice_ = false;
  std::string loadProblem_;
  std::uint16_t volume_ = 64;
  bool hasBlock_ = false;
  FarPtr block_;
  std::uint32_t blockSize_ = 0;
  std::vector<PlayerCall> calls_;
};

}  // namespace mag
