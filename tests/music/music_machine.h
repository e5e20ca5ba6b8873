// A fresh headless PC with the player overlay and a module in a temporary magazine directory,
// whose host also listens: the sound the program would have sent while it slept is rendered.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "format/module.h"
#include "host/headless/headless_host.h"
#include "module_fixture.h"
#include "music/module_player.h"
#include "music/player.h"
#include "platform/pc.h"
#include "state/state.h"
#include "temp_dir.h"

namespace mag::testing {

// Renders, at a fixed rate, every stretch of virtual time the program sleeps through, the way
// a sound card pulls while the program waits; frame n of heard() is at time n / rate.
class ListeningHost : public HeadlessHost {
 public:
  void listenAt(int rate) { rate_ = rate; }
  void sleepUntil(Nanos deadline, WaitReason why, InputSink& input) override {
    HeadlessHost::sleepUntil(deadline, why, input);
    if (rate_ == 0) return;
    const std::int64_t target = frameAt(now());
    if (target > heardFrames_) {
      const auto chunk = headlessAudio().render(static_cast<int>(target - heardFrames_));
      heard_.insert(heard_.end(), chunk.begin(), chunk.end());
      heardFrames_ = target;
    }
  }
  std::int64_t frameAt(Nanos t) const { return t * rate_ / seconds(1); }
  const std::vector<std::int16_t>& heard() const { return heard_; }

 private:
  int rate_ = 0;
  std::int64_t heardFrames_ = 0;
  std::vector<std::int16_t> heard_;
};

inline constexpr const char* kOverlayName = "GoldPlay.ovl";
inline constexpr const char* kModuleName = "magissu1.mod";
inline constexpr std::uint32_t kOverlayBytes = 3000;

struct Machine {
  TempDir dir;
  ListeningHost host;
  Pc pc{host, dir.path()};
  State st;  // after the host: the player stops its output before the host goes

  Machine() {
    std::vector<std::uint8_t> overlay(kOverlayBytes);
    for (std::size_t i = 0; i < overlay.size(); ++i)
      overlay[i] = static_cast<std::uint8_t>(i * 7 + 3);
    dir.write(kOverlayName, overlay);
    dir.write(kModuleName, encodeModule(squareModule()));
  }

  HeadlessAudio& audio() { return host.headlessAudio(); }
  ModulePlayer& player() { return *st.Player; }

  // The start-up calls of a run, up to the module load.
  void prepare(std::uint16_t device, std::uint16_t divisor) {
    LoadPlayer(pc, st, kOverlayName);
    ConfigurePlayer(pc, st, device, divisor, 1, 7, 0x220);
    InitPlayer(pc, st);
    LoadModule(pc, st, kModuleName);
  }
  void play(std::uint16_t device, std::uint16_t divisor) {
    prepare(device, divisor);
    ASSERT_EQ(st.PlayerError, 0);
    StartMusic(pc, st);
  }
  // Pulls this much sound from the playing source at its own rate.
  std::vector<std::int16_t> render(double seconds) {
    return audio().render(static_cast<int>(audio().spec().rate * seconds));
  }
};

}  // namespace mag::testing
