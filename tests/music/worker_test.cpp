// The music worker seen from both sides of the wall: every format the tests write plays; damaged
// modules get the same verdict from the reader and from check; a module that needs more memory
// than the worker may take is refused by both; and the wall changes no sample.
#include <xmp.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "decoder/worker_process.h"
#include "music_machine.h"
#include "tracker_fixture.h"

namespace mag::testing {
namespace {

// What the reader makes of a module: loads it, and plays three seconds of it to the end of
// what it asked for, without the worker failing on the way.
struct ReaderOutcome {
  bool loaded = false;
  bool playedThrough = false;
  double loudness = 0;
};

ReaderOutcome playInReader(const std::vector<std::uint8_t>& bytes,
                           std::uint64_t addressSpace = decoder::kAddressSpaceBytes) {
  Machine m;
  m.dir.write(kModuleName, bytes);
  m.st.Player = std::make_shared<ModulePlayer>(m.host);
  m.player().setWorkerAddressSpace(addressSpace);
  ::testing::internal::CaptureStderr();
  m.prepare(sound_device::kSoundBlasterPro, 54);
  ReaderOutcome outcome;
  outcome.loaded = m.st.PlayerError == 0;
  if (outcome.loaded) {
    StartMusic(m.pc, m.st);
    const auto pcm = m.render(3.0);
    outcome.playedThrough = m.player().musicLost().empty();
    outcome.loudness = rms(pcm, 2, 0) + rms(pcm, 2, 1);
  }
  ::testing::internal::GetCapturedStderr();
  return outcome;
}

struct FormatCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, PlayInTheReaderAndPassCheck) {
  const auto bytes = GetParam().make();
  EXPECT_TRUE(decoder::judgeModule(bytes).playable) << decoder::judgeModule(bytes).why;
  const ReaderOutcome reader = playInReader(bytes);
  EXPECT_TRUE(reader.loaded);
  EXPECT_TRUE(reader.playedThrough);
  EXPECT_GT(reader.loudness, 1000.0) << "a sound, not silence";
}

INSTANTIATE_TEST_SUITE_P(
    Written, Formats,
    ::testing::Values(FormatCase{"Mod", [] { return encodeModule(squareModule()); }},
                      FormatCase{"S3m", s3mModule}, FormatCase{"Xm", [] { return xmModule(); }},
                      FormatCase{"It", itModule}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Damaged modules: reader and check agree ---------------------------------------------------

struct FaultCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  bool playable;    // what both must say
  const char* why;  // a part of check's reason, when it must give one
};

// ProTracker's layout: 20 title bytes, 31 sample headers of 30, song length, restart, 128
// orders, "M.K.", then the patterns and the sample data.
constexpr std::size_t kSampleHeader = 20;
constexpr std::size_t kSongLength = 950;
constexpr std::size_t kOrders = 952;
constexpr std::size_t kPatterns = 1084;

void put16be(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ReaderAndCheckAgree) {
  auto bytes = encodeModule(busyModule());
  GetParam().damage(bytes);
  const ModuleVerdict verdict = decoder::judgeModule(bytes);
  const ReaderOutcome reader = playInReader(bytes);
  EXPECT_EQ(verdict.playable, GetParam().playable) << verdict.why;
  EXPECT_EQ(reader.loaded && reader.playedThrough, verdict.playable) << verdict.why;
  EXPECT_EQ(verdict.why.empty(), verdict.playable) << "a refusal says why";
  EXPECT_NE(verdict.why.find(GetParam().why), std::string::npos) << verdict.why;
}

INSTANTIATE_TEST_SUITE_P(
    Made, Faults,
    ::testing::Values(
        FaultCase{"Intact", [](auto&) {}, true, ""},
        FaultCase{"OneByte", [](auto& b) { b.resize(1); }, false,
                  "not a module format libxmp knows"},
        FaultCase{"TruncatedInThePatterns", [](auto& b) { b.resize(kPatterns + 700); }, false, ""},
        FaultCase{"TruncatedInTheSamples", [](auto& b) { b.erase(b.end() - 40, b.end()); }, true,
                  ""},
        FaultCase{"HugeSongLength", [](auto& b) { b[kSongLength] = 255; }, true, ""},
        FaultCase{"HugeSampleLengths",
                  [](auto& b) {
                    for (std::size_t s = 0; s < 31; ++s)
                      put16be(b, kSampleHeader + s * 30 + 22, 0xFFFF);
                  },
                  true, ""},
        FaultCase{"TwoHundredFiftyFivePatterns",
                  [](auto& b) {
                    for (std::size_t i = 0; i < 128; ++i) b[kOrders + i] = 254;
                    b[kSongLength] = 128;
                  },
                  true, ""},
        FaultCase{"LoopPastTheEnd",
                  [](auto& b) {
                    for (std::size_t s = 0; s < 31; ++s) {
                      put16be(b, kSampleHeader + s * 30 + 26, 0xFFF0);  // loop start, words
                      put16be(b, kSampleHeader + s * 30 + 28, 0x0800);  // loop length
                    }
                  },
                  true, ""},
        FaultCase{"ZeroSamples",
                  [](auto& b) {
                    std::size_t sampleBytes = 0;
                    for (std::size_t s = 0; s < 31; ++s) {
                      const std::size_t at = kSampleHeader + s * 30 + 22;
                      sampleBytes += 2 * (std::size_t{b[at]} << 8 | b[at + 1]);
                      put16be(b, at, 0);
                    }
                    b.erase(b.end() - static_cast<std::ptrdiff_t>(sampleBytes), b.end());
                  },
                  true, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// --- The address-space limit ----------------------------------------------------------------

TEST(WorkerLimits, AModuleThatNeedsMoreThanTheAddressSpaceIsRefusedByBoth) {
#if defined(MAG_SANITIZED)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit allows";
#endif
  // The worker holds the file's bytes and libxmp a copy of the sample: a 12 MB sample needs
  // 24 MB beside the program itself. Under a 32 MB limit a small module still plays, so what
  // refuses the big one is the limit, and under the worker's own limit the big one plays.
  constexpr std::uint64_t kTight = std::uint64_t{24} << 20;
  const auto big = xmModule(14u << 20);
  const auto small = xmModule();
  EXPECT_TRUE(decoder::judgeModule(small, decoder::findWorker(), kTight).playable);
  EXPECT_TRUE(playInReader(small, kTight).loaded);
  EXPECT_TRUE(decoder::judgeModule(big).playable);

  const ModuleVerdict verdict = decoder::judgeModule(big, decoder::findWorker(), kTight);
  EXPECT_FALSE(verdict.playable);
  EXPECT_NE(verdict.why.find("memory"), std::string::npos) << verdict.why;
  EXPECT_FALSE(playInReader(big, kTight).loaded) << "\"Module Not Found\"";
}

// --- The wall changes no sample ------------------------------------------------------------

TEST(WorkerSamples, EqualLibxmpInProcessForTheSampleModule) {
  std::ifstream in(std::filesystem::path(SAMPLE_ISSUE_DIR) / "magissu1.mod", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(bytes.size(), 1084u);
  constexpr int kRate = 1193182 / 33;
  constexpr std::size_t kSamples = 1024 * 1400;  // 20 s of stereo, in whole buffers

  // In-process, as the reader played before the worker.
  std::vector<std::int16_t> expected(kSamples);
  xmp_context context = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())), 0);
  ASSERT_EQ(xmp_start_player(context, kRate, 0), 0);
  for (std::size_t at = 0; at < kSamples; at += 1024) {
    xmp_play_buffer(context, &expected[at], static_cast<int>(1024 * sizeof(std::int16_t)), 0);
  }
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);

  decoder::Request request;
  request.rate = kRate;
  request.channels = 2;
  request.addressSpaceBytes = decoder::kAddressSpaceBytes;
  request.cpuSeconds = decoder::kPlayCpuSeconds;
  decoder::WorkerProcess worker;
  ASSERT_TRUE(worker.start(decoder::findWorker(), bytes, request, std::chrono::seconds(10)))
      << worker.problem();
  std::vector<std::int16_t> got(kSamples);
  std::size_t done = 0;
  while (done < kSamples && worker.alive()) {
    done += worker.take(&got[done], std::min<std::size_t>(kSamples - done, 777),
                        std::chrono::seconds(10));
  }
  ASSERT_EQ(done, kSamples) << worker.problem();
  EXPECT_TRUE(got == expected);
  EXPECT_GT(rms(got, 2, 0), 100.0);
}

}  // namespace
}  // namespace mag::testing
