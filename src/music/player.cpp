#include "music/player.h"

#include "music/module_player.h"

namespace mag {

namespace {

ModulePlayer& playerOf(Pc& pc, State& st) {
  if (!st.Player) st.Player = std::make_shared<ModulePlayer>(pc.host());
  return *st.Player;
}

// Records the call before it acts, so a call that stops the run is in the log too.
void note(Pc& pc, ModulePlayer& player, const char* operation, std::vector<std::int32_t> numbers,
          std::string_view text, bool acted) {
  player.calls().push_back({.operation = operation,
                            .numbers = std::move(numbers),
                            .text = std::string(text),
                            .at = pc.now(),
                            .acted = acted});
}

bool moduleReady(const State& st) { return st.PlayerLoaded && st.PlayerError == 0; }

}  // namespace

void LoadPlayer(Pc& pc, State& st, std::string_view fileName) {
  ModulePlayer& player = playerOf(pc, st);
  const bool acts = !st.PlayerLoaded;
  note(pc, player, "LoadPlayer", {}, fileName, acts);
  if (!acts) return;
  // The overlay's bytes go to the heap as they always did, so a tight heap still shows; the
  // player itself is built in and never looks at them.
  DosFile file;
  pc.open(file, fileName, 1);
  const auto size = static_cast<std::uint32_t>(pc.fileSize(file));
  const FarPtr block = pc.getMem(size);
  for (std::uint8_t& byte : pc.memory(block, size)) byte = pc.readByte(file);
  pc.close(file);
  player.setBlock(block, size);
  st.PlayerLoaded = true;
}

void ConfigurePlayer(Pc& pc, State& st, std::uint16_t deviceCode, std::uint16_t rateDivisor,
                     std::uint16_t dmaChannel, std::uint16_t irqLine, std::uint16_t portBase) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "ConfigurePlayer", {deviceCode, rateDivisor, dmaChannel, irqLine, portBase}, {},
       st.PlayerLoaded);
  if (!st.PlayerLoaded) return;
  // Port, IRQ and DMA are kept as given; on this machine they change nothing.
  player.configure({.DeviceCode = deviceCode,
                    .RateDivisor = rateDivisor,
                    .DmaChannel = dmaChannel,
                    .IrqLine = irqLine,
                    .PortBase = portBase});
}

void InitPlayer(Pc& pc, State& st) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "InitPlayer", {}, {}, st.PlayerLoaded);
  if (st.PlayerLoaded) player.init();
}

void LoadModule(Pc& pc, State& st, std::string_view moduleName) {
  ModulePlayer& player = playerOf(pc, st);
  st.PlayerError = 0;
  note(pc, player, "LoadModule", {}, moduleName, st.PlayerLoaded);
  if (!st.PlayerLoaded) return;
  st.PlayerError = player.loadModule(pc.magazineDir(), std::string(moduleName));
}

void StartMusic(Pc& pc, State& st) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "StartMusic", {}, {}, moduleReady(st));
  if (moduleReady(st)) player.start();
}

void SetVolume(Pc& pc, State& st, std::uint16_t volume) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "SetVolume", {volume}, {}, st.PlayerLoaded);
  if (st.PlayerLoaded) player.setVolume(volume);
}

void StopMusic(Pc& pc, State& st) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "StopMusic", {}, {}, moduleReady(st));
  if (moduleReady(st)) player.stop();
}

void ClosePlayer(Pc& pc, State& st) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "ClosePlayer", {}, {}, moduleReady(st));
  if (moduleReady(st)) player.close();
}

void UnloadPlayer(Pc& pc, State& st) {
  ModulePlayer& player = playerOf(pc, st);
  note(pc, player, "UnloadPlayer", {}, {}, true);
  // With its memory gone nothing of the player may go on playing, even when the program
  // never stopped it.
  player.close();
  if (player.hasBlock()) {
    pc.freeMem(player.block(), player.blockSize());
    player.clearBlock();
  }
  st.PlayerLoaded = false;
}

void FadeOutMusic(Pc& pc, State& st) {
  for (int volume = 64; volume >= 0; --volume) {
    SetVolume(pc, st, static_cast<std::uint16_t>(volume));
    pc.delay(50);
  }
  StopMusic(pc, st);
  ClosePlayer(pc, st);
  UnloadPlayer(pc, st);
}

const std::vector<PlayerCall>& PlayerCallLog(const State& st) {
  static const std::vector<PlayerCall> kNoCalls;
  return st.Player ? st.Player->calls() : kNoCalls;
}

}  // namespace mag
