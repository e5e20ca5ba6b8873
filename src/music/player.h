// The nine operations through which the reader drives its module player, and the fade-out.
// The player is built in (libxmp); "GoldPlay.ovl" is still loaded, as the program always did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "state/state.h"

namespace mag {

// PlayerError after LoadModule: 0 when the module is ready to play, else one of these.
namespace player_error {
inline constexpr std::uint16_t kModuleMissing = 1;     // no file of that name, in any case
inline constexpr std::uint16_t kModuleUnreadable = 2;  // a refused name, not a plain file
                                                       // (directory, pipe, link to nothing, link
                                                       // loop), or a read that failed
inline constexpr std::uint16_t kModuleUnplayable = 3;  // empty, far too large, compressed,
                                                       // garbage, cut off, or a format libxmp
                                                       // converts only through a temporary file
}  // namespace player_error

void LoadPlayer(Pc& pc, State& st, std::string_view fileName);
void ConfigurePlayer(Pc& pc, State& st, std::uint16_t deviceCode, std::uint16_t rateDivisor,
                     std::uint16_t dmaChannel, std::uint16_t irqLine, std::uint16_t portBase);
void InitPlayer(Pc& pc, State& st);
void LoadModule(Pc& pc, State& st, std::string_view moduleName);
void StartMusic(Pc& pc, State& st);
void SetVolume(Pc& pc, State& st, std::uint16_t volume);
void StopMusic(Pc& pc, State& st);
void ClosePlayer(Pc& pc, State& st);
// Frees the player's memory; whatever still plays is stopped and closed first.
void UnloadPlayer(Pc& pc, State& st);

// Every player operation as the program called it, with its arguments and the time on the
// PC's clock: what tests and the headless machine check the call order against.
struct PlayerCall {
  std::string operation;              // "LoadPlayer", "ConfigurePlayer", "SetVolume", ...
  std::vector<std::int32_t> numbers;  // numeric arguments in order (ConfigurePlayer: five words)
  std::string text;                   // the file name of LoadPlayer and LoadModule
  Nanos at = 0;
  bool acted = false;  // false when the operation's precondition did not hold
};
const std::vector<PlayerCall>& PlayerCallLog(const State& st);

// Volume 64 down to 0 with a 50 ms pause after each step, then stop, close and unload.
void FadeOutMusic(Pc& pc, State& st);

}  // namespace mag
