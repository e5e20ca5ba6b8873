// The player operations as the program sees them: what each does in each stage of a run,
// the overlay and its heap block, module load errors, the call order and the fade's timing.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>

#include "music_machine.h"

namespace mag::testing {
namespace {

// The operation names in the player call log, in the order they were logged.
std::vector<std::string> operationsOf(const State& st) {
  std::vector<std::string> names;
  for (const auto& call : PlayerCallLog(st)) names.push_back(call.operation);
  return names;
}

// --- What acts when ----------------------------------------------------------------------------

enum Stage { kNoPlayer, kFailedModule, kGoodModule };
// Indexed by Stage, so the order of kNames follows the enum.
const char* stageName(int stage) {
  static constexpr const char* kNames[] = {"before LoadPlayer", "after a failed LoadModule",
                                           "after a good LoadModule"};
  return kNames[stage];
}

void reach(Machine& m, int stage) {
  if (stage == kNoPlayer) return;
  // Removing the module before the start-up calls makes their LoadModule fail; that failure is
  // what separates the failed stage from the good one.
  if (stage == kFailedModule) std::filesystem::remove(m.dir.path() / kModuleName);
  m.prepare(sound_device::kSoundBlasterPro, 33);
  // PlayerError is zero exactly when the stage needs a good load.
  ASSERT_EQ(m.st.PlayerError == 0, stage == kGoodModule);
}

struct ActsCase {
  const char* operation;
  std::function<void(Machine&)> call;
  // Whether the call should act in kNoPlayer, kFailedModule and kGoodModule, in that order.
  std::array<bool, 3> acts;  // by stage
  // The operation's own effect, seen from outside the call log (null: none to see here).
  std::function<bool(Machine&, std::uint32_t heapBefore)> effectSeen;
};

// Each of the nine operations runs in each of the three stages on a fresh Machine, 27 runs in all.
// Its log entry must say whether it acted as the table does, and its visible effect must appear
// exactly when it acted.
TEST(PlayerOperations, ActOnlyWhenTheirConditionHolds) {
  // LoadPlayer acts only while no player is loaded. StartMusic, StopMusic and ClosePlayer need a
  // good module, UnloadPlayer acts in every stage even with no player, and the rest need only the
  // player.
  const std::vector<ActsCase> cases = {
      {"LoadPlayer",
       [](Machine& m) { LoadPlayer(m.pc, m.st, kOverlayName); },
       {true, false, false},
       [](Machine& m, std::uint32_t heap) { return m.pc.heap().bytesInUse() > heap; }},
      {"ConfigurePlayer",
       [](Machine& m) { ConfigurePlayer(m.pc, m.st, 3, 99, 0, 5, 0x240); },
       {false, true, true},
       [](Machine& m, std::uint32_t) {
         // The arguments reach the player in order: device code, rate divisor, DMA channel, IRQ
         // line and port base.
         const auto& c = m.player().configured();
         return c.DeviceCode == 3 && c.RateDivisor == 99 && c.DmaChannel == 0 && c.IrqLine == 5 &&
                c.PortBase == 0x240;
       }},
      {"InitPlayer", [](Machine& m) { InitPlayer(m.pc, m.st); }, {false, true, true}, nullptr},
      {"LoadModule",
       [](Machine& m) { LoadModule(m.pc, m.st, kModuleName); },
       {false, true, true},
       nullptr},
      {"StartMusic",
       [](Machine& m) { StartMusic(m.pc, m.st); },
       {false, false, true},
       [](Machine& m, std::uint32_t) { return m.audio().running(); }},
      {"SetVolume",
       [](Machine& m) { SetVolume(m.pc, m.st, 10); },
       {false, true, true},
       [](Machine& m, std::uint32_t) { return m.player().volume() == 10; }},
      {"StopMusic", [](Machine& m) { StopMusic(m.pc, m.st); }, {false, false, true}, nullptr},
      {"ClosePlayer", [](Machine& m) { ClosePlayer(m.pc, m.st); }, {false, false, true}, nullptr},
      {"UnloadPlayer",
       [](Machine& m) { UnloadPlayer(m.pc, m.st); },
       {true, true, true},
       [](Machine& m, std::uint32_t) {
         return !m.st.PlayerLoaded && m.pc.heap().bytesInUse() == 0;
       }},
  };
  for (const auto& c : cases) {
    for (int stage : {kNoPlayer, kFailedModule, kGoodModule}) {
      SCOPED_TRACE(std::string(c.operation) + " " + stageName(stage));
      Machine m;
      reach(m, stage);
      // Taken after the stage is reached, so LoadPlayer's effect is growth beyond what the stage
      // already holds.
      const std::uint32_t heapBefore = m.pc.heap().bytesInUse();
      const bool errorBefore = m.st.PlayerError != 0;
      c.call(m);
      const auto& log = PlayerCallLog(m.st);
      // Every call is logged, also when it does not act.
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back().operation, c.operation);
      EXPECT_EQ(log.back().acted, c.acts[static_cast<std::size_t>(stage)]);
      if (c.effectSeen) {
        // An effect seen without acting fails, just as acting without a visible effect does.
        EXPECT_EQ(c.effectSeen(m, heapBefore), c.acts[static_cast<std::size_t>(stage)]);
      }
      // Only LoadModule may change PlayerError.
      if (std::string(c.operation) != "LoadModule") {
        EXPECT_EQ(m.st.PlayerError != 0, errorBefore);
      }
      // Nothing but StartMusic after a good load ever starts the sound.
      if (std::string(c.operation) != "StartMusic") {
        EXPECT_FALSE(m.audio().running());
      }
    }
  }
}

// A PlayerError of 7 set before any player exists is cleared to 0 by LoadModule, yet no module
// loads. StartMusic then stays silent because there is still no player.
TEST(PlayerOperations, LoadModuleBeforeLoadPlayerClearsPlayerErrorAndLoadsNothing) {
  Machine m;
  m.st.PlayerError = 7;
  LoadModule(m.pc, m.st, kModuleName);
  EXPECT_EQ(m.st.PlayerError, 0);
  EXPECT_FALSE(m.player().moduleLoaded());
  StartMusic(m.pc, m.st);  // PlayerError 0 but no player: still nothing
  EXPECT_FALSE(m.audio().running());
}

TEST(PlayerOperations, StopAndCloseAfterAGoodLoadEndTheMusic) {
  Machine m;
  m.play(sound_device::kSoundBlaster, 50);
  ASSERT_TRUE(m.audio().running());
  StopMusic(m.pc, m.st);
  EXPECT_FALSE(m.audio().running());
  // Stopping keeps the module loaded; closing drops the module but keeps the overlay's heap block.
  EXPECT_TRUE(m.player().moduleLoaded());
  ClosePlayer(m.pc, m.st);
  EXPECT_FALSE(m.player().moduleLoaded());
  EXPECT_TRUE(m.st.PlayerLoaded);  // closed, but its memory is still taken
}

// Unloading straight from playing both stops the sound and frees every heap byte.
TEST(PlayerOperations, UnloadWhilePlayingSilencesThePlayer) {
  Machine m;
  m.play(sound_device::kSoundBlasterPro, 33);
  UnloadPlayer(m.pc, m.st);
  EXPECT_FALSE(m.audio().running());
  EXPECT_EQ(m.pc.heap().bytesInUse(), 0u);
}

// --- The overlay -------------------------------------------------------------------------------

TEST(PlayerOverlay, IsReadWholeIntoOneHeapBlockFoundCaseBlind) {
  Machine m;
  // The file is renamed to upper case while LoadPlayer asks for the mixed-case name, so the
  // overlay must be found case-blind.
  std::filesystem::rename(m.dir.path() / kOverlayName, m.dir.path() / "GOLDPLAY.OVL");
  LoadPlayer(m.pc, m.st, kOverlayName);
  ASSERT_TRUE(m.st.PlayerLoaded);
  ASSERT_EQ(m.player().blockSize(), kOverlayBytes);
  const auto bytes = m.pc.memory(m.player().block(), kOverlayBytes);
  // Byte i must be i*7+3 cut to 8 bits, the pattern Machine writes (3, 10, 17, ...), which shows
  // the whole file sits in the block.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 7 + 3)) << "byte " << i;
  }
  const std::uint32_t used = m.pc.heap().bytesInUse();
  // GE rather than EQ, because the heap may count more than the overlay's own bytes for the block.
  EXPECT_GE(used, kOverlayBytes);
  LoadPlayer(m.pc, m.st, kOverlayName);  // a second load takes no second block
  EXPECT_EQ(m.pc.heap().bytesInUse(), used);
  UnloadPlayer(m.pc, m.st);
  EXPECT_EQ(m.pc.heap().bytesInUse(), 0u);
  EXPECT_FALSE(m.st.PlayerLoaded);
}

// A missing overlay stops the run with the file-not-found number, and a heap half the overlay's
// size stops it with heap overflow. Either way the stop is a runtime error whose message carries
// "Runtime error N", and nothing stays loaded or allocated.
TEST(PlayerOverlay, FailuresStopTheRunWithTheirErrorNumber) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> arrange;
    int exitCode;
  };
  const Case cases[] = {
      {"missing overlay", [](Machine& m) { std::filesystem::remove(m.dir.path() / kOverlayName); },
       dos_error::kFileNotFound},
      {"heap too small for it", [](Machine& m) { m.pc.heap().setHeapLimit(kOverlayBytes / 2); },
       dos_error::kHeapOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    c.arrange(m);
    try {
      LoadPlayer(m.pc, m.st, kOverlayName);
      ADD_FAILURE() << "LoadPlayer went on";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.exitCode(), c.exitCode);
      EXPECT_TRUE(stop.isRuntimeError());
      EXPECT_NE(stop.message().find("Runtime error " + std::to_string(c.exitCode)),
                std::string::npos)
          << stop.message();
    }
    EXPECT_FALSE(m.st.PlayerLoaded);
    EXPECT_EQ(m.pc.heap().bytesInUse(), 0u);
  }
}

// --- Module errors -----------------------------------------------------------------------------

// Hostile module files: each fails as "Module Not Found" would show it, with one warning
// that names the file and why, and nothing written anywhere (libxmp would write its
// temporary files to TMPDIR, which is watched here).
TEST(PlayerModule, LoadResultNamesWhatWentWrong) {
  // The square module's bytes, from which the truncated and compressed cases are cut or built.
  const auto good = encodeModule(squareModule());
  struct Case {
    const char* what;
    std::function<void(TempDir&)> arrange;
    std::uint16_t error;
    std::string problem;  // a part of the stderr line; empty: no line at all
  };
  // Removes the module first, so that a directory, pipe or link can take its name.
  const auto replace = [](TempDir& d,
                          const std::function<void(const std::filesystem::path&)>& make) {
    std::filesystem::remove(d.path() / kModuleName);
    make(d.path() / kModuleName);
  };
  // 1084 bytes end right after the "M.K." tag at 1080 to 1083, and 1500 bytes stop inside the
  // pattern data. The gzip case puts 1F 8B 08 00 ahead of a whole module, and the sparse file
  // claims 2^31 bytes against a limit of 2^24.
  const Case cases[] = {
      {"good module", [](TempDir&) {}, 0, ""},
      {"upper-case file name",
       [](TempDir& d) {
         std::filesystem::rename(d.path() / kModuleName, d.path() / "MAGISSU1.MOD");
       },
       0, ""},
      {"missing", [](TempDir& d) { std::filesystem::remove(d.path() / kModuleName); },
       player_error::kModuleMissing, "magissu1.mod: no such file in the issue directory"},
      {"empty", [](TempDir& d) { d.write(kModuleName, {}); }, player_error::kModuleUnplayable,
       "magissu1.mod: not a module libxmp can play (the file is empty)"},
      {"garbage",
       [](TempDir& d) {
         d.write(kModuleName, std::vector<std::uint8_t>(4000, static_cast<std::uint8_t>('x')));
       },
       player_error::kModuleUnplayable, "(not a module format libxmp knows)"},
      {"header only: libxmp would convert it through a temporary file",
       [&good](TempDir& d) { d.write(kModuleName, std::span(good).first(1084)); },
       player_error::kModuleUnplayable, "through a temporary file"},
      {"truncated in the pattern data",
       [&good](TempDir& d) { d.write(kModuleName, std::span(good).first(1500)); },
       player_error::kModuleUnplayable, "through a temporary file"},
      {"compressed",
       [&good](TempDir& d) {
         std::vector<std::uint8_t> gzip = {0x1F, 0x8B, 0x08, 0x00};
         gzip.insert(gzip.end(), good.begin(), good.end());
         d.write(kModuleName, gzip);
       },
       player_error::kModuleUnplayable, "(a gzip-compressed file; unpack the module first)"},
      {"far too large (sparse, never read)",
       [&](TempDir& d) {
         replace(d, [](const std::filesystem::path& p) {
           std::ofstream(p, std::ios::binary).put('x');
           std::filesystem::resize_file(p, std::uint64_t{1} << 31);
         });
       },
       player_error::kModuleUnplayable,
       "(2147483648 bytes, more than the 16777216 a module may have)"},
      {"a directory of that name",
       [&](TempDir& d) {
         replace(d, [](const std::filesystem::path& p) { std::filesystem::create_directory(p); });
       },
       player_error::kModuleUnreadable, "magissu1.mod: cannot be read: a directory, not a file"},
      {"a named pipe of that name",
       [&](TempDir& d) {
         replace(d, [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); });
       },
       player_error::kModuleUnreadable, "cannot be read: a named pipe, not a file"},
      {"a link to nothing",
       [&](TempDir& d) {
         replace(d, [](const std::filesystem::path& p) {
           std::filesystem::create_symlink("nowhere.mod", p);
         });
       },
       player_error::kModuleUnreadable, "cannot be read: a symbolic link to nothing"},
      {"a link loop",
       [&](TempDir& d) {
         replace(d, [](const std::filesystem::path& p) {
           // The link names its own file name, so resolving it leads back to itself.
           std::filesystem::create_symlink(p.filename(), p);
         });
       },
       player_error::kModuleUnreadable, "cannot be read: a symbolic link loop"},
  };
  // One directory for libxmp's temporaries across all cases; TMPDIR points at it only while the
  // start-up calls run.
  TempDir temporaries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    c.arrange(m.dir);
    ::testing::internal::CaptureStderr();
    ::setenv("TMPDIR", temporaries.path().c_str(), 1);
    // Adding or removing an entry changes a directory's modification time, so equal times before
    // and after mean no temporary file was made, not even one that was deleted again.
    struct stat before {};
    ::stat(temporaries.path().c_str(), &before);
    m.prepare(sound_device::kSoundBlasterPro, 33);
    struct stat after {};
    ::stat(temporaries.path().c_str(), &after);
    ::unsetenv("TMPDIR");
    // Stderr is captured over the whole start-up, so any line printed during the load shows up
    // here.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.st.PlayerError, c.error);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << "a file came and went in TMPDIR";
    // The worker writes nothing either: the one line is the host's to tell.
    EXPECT_EQ(err, "");
    // The host collects warnings: a failing case must leave exactly one, naming the file and the
    // reason, and a good load must leave none.
    const std::vector<std::string> warnings = m.host.warnings();
    if (c.problem.empty()) {
      EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    } else {
      ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
      EXPECT_NE(warnings[0].find(c.problem), std::string::npos) << warnings[0];
    }
    // Sound may start only when the load left no error.
    StartMusic(m.pc, m.st);
    EXPECT_EQ(m.audio().running(), c.error == 0);
  }
}

// A failed LoadModule with another name sets kModuleMissing. Loading the right module on the same
// player clears it, and the music then starts.
TEST(PlayerModule, AGoodLoadAfterAFailedOneClearsTheError) {
  Machine m;
  m.prepare(sound_device::kSoundBlasterPro, 33);
  LoadModule(m.pc, m.st, "nothere.mod");
  EXPECT_EQ(m.st.PlayerError, player_error::kModuleMissing);
  LoadModule(m.pc, m.st, kModuleName);
  EXPECT_EQ(m.st.PlayerError, 0);
  StartMusic(m.pc, m.st);
  EXPECT_TRUE(m.audio().running());
}

// --- A whole run and the fade ------------------------------------------------------------------

TEST(PlayerRun, CallsComeInTheProgramsOrderWithTheirArguments) {
  Machine m;
  m.play(sound_device::kSoundBlasterPro, 50);
  // One second of virtual time passes before the fade; the log times below show it.
  m.pc.delay(1000);
  FadeOutMusic(m.pc, m.st);

  // Five start-up calls, then 65 volume steps from 64 down to 0, then the fade itself stops,
  // closes and unloads the player.
  std::vector<std::string> expected = {"LoadPlayer", "ConfigurePlayer", "InitPlayer", "LoadModule",
                                       "StartMusic"};
  expected.insert(expected.end(), 65, "SetVolume");
  expected.insert(expected.end(), {"StopMusic", "ClosePlayer", "UnloadPlayer"});
  EXPECT_EQ(operationsOf(m.st), expected);

  const auto& log = PlayerCallLog(m.st);
  for (const auto& call : log) EXPECT_TRUE(call.acted) << call.operation;
  EXPECT_EQ(log[0].text, kOverlayName);
  // The Sound Blaster Pro is logged as device code 6, followed by divisor 50 and the 1, 7 and
  // 0x220 that prepare passes.
  EXPECT_EQ(log[1].numbers, (std::vector<std::int32_t>{6, 50, 1, 7, 0x220}));
  EXPECT_EQ(log[3].text, kModuleName);
  // Entry 5 is the first SetVolume, and it comes exactly the one-second delay after StartMusic.
  EXPECT_EQ(log[5].at - log[4].at, milliseconds(1000));

  // Nothing of the player is left: no sound, no memory, no module.
  EXPECT_FALSE(m.st.PlayerLoaded);
  EXPECT_FALSE(m.audio().running());
  EXPECT_EQ(m.pc.heap().bytesInUse(), 0u);
  EXPECT_FALSE(m.player().moduleLoaded());
  // The audio was locked at least once during the run.
  EXPECT_GT(m.audio().lockCount(), 0);
}

TEST(PlayerRun, FadeStepsVolume64To0Every50msThenStops) {
  Machine m;
  m.play(sound_device::kSoundBlaster, 99);
  const Nanos start = m.pc.now();
  FadeOutMusic(m.pc, m.st);
  const Nanos end = m.pc.now();

  std::vector<const PlayerCall*> volumes;
  for (const auto& call : PlayerCallLog(m.st)) {
    if (call.operation == "SetVolume") volumes.push_back(&call);
  }
  ASSERT_EQ(volumes.size(), 65u);
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    // Step i sets 64 - i at start + 50 ms * i: volume 64 at 0 ms, 32 at 1600 ms and 0 at 3200 ms.
    EXPECT_EQ(volumes[i]->numbers, std::vector<std::int32_t>{64 - static_cast<std::int32_t>(i)});
    EXPECT_EQ(volumes[i]->at, start + milliseconds(50) * static_cast<Nanos>(i));
  }
  // The end test follows the pause after volume 0: the fade takes 65 x 50 ms.
  EXPECT_EQ(end - start, milliseconds(3250));
  const auto& log = PlayerCallLog(m.st);
  // The five start-up calls, the 65 volume steps and the closing three, which all share the fade's
  // end time.
  ASSERT_EQ(log.size(), 5u + 65u + 3u);
  for (std::size_t i = log.size() - 3; i < log.size(); ++i) EXPECT_EQ(log[i].at, end);
}

// With no audio device the run still loads, fades and unloads, and the host warns only once
// although StartMusic is asked twice.
TEST(PlayerRun, WithoutASoundDeviceTheRunGoesOnInSilenceWithOneWarning) {
  Machine m;
  m.audio().setDeviceAvailable(false);
  m.play(sound_device::kSoundBlasterPro, 33);
  StartMusic(m.pc, m.st);  // asked again: still no second warning
  FadeOutMusic(m.pc, m.st);
  EXPECT_EQ(m.host.warnings(), std::vector<std::string>{"no audio device, playing in silence"});
  EXPECT_FALSE(m.audio().running());
  EXPECT_FALSE(m.st.PlayerLoaded);
  EXPECT_EQ(m.pc.heap().bytesInUse(), 0u);
}

}  // namespace
}  // namespace mag::testing
