// The score language: what a score becomes, where its mistakes are reported, and that the
// module it writes plays in a real player.
#include "score.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <cstdlib>
#include <memory>

#include "format/module.h"
#include "format/source_error.h"

namespace magkit {
namespace {

using mag::ModuleCell;
using mag::SourceError;

// A four-channel score: each row holds four cells, "..." leaves a cell empty, a note without ":n"
// keeps its channel's instrument, "v30" sets a volume and "^^^" silences the channel. Pattern a
// has four rows, b has one, and the order plays a, b, a.
const char* kScore = R"(# a short test tune
title Probe
speed 4
tempo 140
instrument 1 square 48
instrument 2 triangle 64
instrument 3 kick 64
instrument 4 hat 20
pattern a
C-2:1  C-1:2  C-2:3  ...
E-2    ...    ...    C-3:4
G-2v30 ...    ...    ...
^^^    G-1    C-2:3  C-3:4
pattern b
C-3:1  F-1:2  C-2:3  C-3:4
order a b a
)";

// Bytes 1080 to 1083 of the encoded module hold the four-channel tag "M.K.". Decoding the bytes
// again must give back a module equal to the parsed one.
TEST(Score, TheModuleItWritesReadsBackEqual) {
  const mag::Module m = parseScore(kScore, "t.score");
  const auto bytes = mag::encodeModule(m);
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
  EXPECT_EQ(mag::decodeModule(bytes, "m.mod"), m);
}

TEST(Score, BecomesPatternsWithBreaksTempoAndInstruments) {
  const mag::Module m = parseScore(kScore, "t.score");
  EXPECT_EQ(m.title, "Probe");
  ASSERT_EQ(m.patterns.size(), 2u);
  EXPECT_EQ(m.order, (std::vector<std::uint8_t>{0, 1, 0}));
  const auto& a = m.patterns[0];
  // Periods traced from the score: C-2 gives 428, C-1 an octave lower gives 856, and G-2 gives
  // 285. v30 becomes effect 0xC with 30, and ^^^ becomes effect 0xC with 0, with no period and no
  // sample.
  EXPECT_EQ(a[0][0], (ModuleCell{428, 1, 0, 0}));
  EXPECT_EQ(a[1][0].sample, 1);  // the channel keeps its instrument
  EXPECT_EQ(a[2][0], (ModuleCell{285, 1, 0xC, 30}));
  EXPECT_EQ(a[3][0], (ModuleCell{0, 0, 0xC, 0}));
  // Speed and tempo sit in free cells of the first row, the break on the last row of 4.
  EXPECT_EQ(a[0][3], (ModuleCell{0, 0, 0xF, 4}));
  // Tempo 140 shares channel 2's first cell with its kick note, while speed 4 takes the empty cell
  // of channel 3.
  EXPECT_EQ(a[0][2], (ModuleCell{428, 3, 0xF, 140}));
  EXPECT_EQ(a[0][1], (ModuleCell{856, 2, 0, 0}));
  EXPECT_EQ(a[3][3].effect, 0xD);
  // Samples count from zero: index 0 is instrument 1's square with a loop length of 16, and index
  // 2 is the kick with a loop length of 1. Index 4 belongs to an instrument the score never
  // defines, so it stays empty.
  EXPECT_EQ(m.samples[0].loopLength, 16);
  EXPECT_GT(m.samples[2].data.size(), 100u);
  EXPECT_EQ(m.samples[2].loopLength, 1);
  EXPECT_TRUE(m.samples[4].data.empty());
}

TEST(Score, MistakesAreReportedWhereTheyAre) {
  const std::string head = "instrument 1 square 40\n";
  struct Case {
    const char* name;
    std::string text;
    int line, column;
  };
  const std::vector<Case> cases = {
      {"unknown word", "tune x\n", 1, 1},
      {"bad wave", "instrument 1 organ 40\n", 1, 14},
      {"volume too high", "instrument 1 square 65\n", 1, 21},
      {"bad note", head + "pattern a\nC-2:1 ... H-2 ...\n", 3, 11},
      {"octave out of range", head + "pattern a\nC-4:1 ... ... ...\n", 3, 1},
      {"undefined instrument", head + "pattern a\nC-2:2 ... ... ...\n", 3, 1},
      {"note before any instrument", head + "pattern a\n... C-2 ... ...\n", 3, 5},
      {"three cells", head + "pattern a\n... ... ...\n", 3, 1},
      {"unknown pattern in order", head + "pattern a\n... ... ... ...\norder a b\n", 4, 9},
      {"no order", head + "pattern a\n... ... ... ...\n", 4, 1},
      {"no room for the break", head + "pattern a\nv1 v2 v3 v4\norder a\n", 3, 1},
  };
  // Each case must be refused with a SourceError that names the file, line and column; a case that
  // parses counts as a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseScore(c.text, "t.score");
      ADD_FAILURE() << "accepted";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.file(), "t.score");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
    }
  }
}

// The module the score writes must be one a real player accepts and that makes sound.
TEST(Score, ItsModuleLoadsInLibxmpAndIsNotSilent) {
  const auto bytes = mag::encodeModule(parseScore(kScore, "t.score"));
  // The deleter frees the libxmp context on every way out of the test, including the ASSERTs
  // below.
  std::unique_ptr<char, decltype(&xmp_free_context)> ctx(xmp_create_context(), &xmp_free_context);
  ASSERT_EQ(xmp_load_module_from_memory(ctx.get(), bytes.data(), static_cast<long>(bytes.size())),
            0);
  xmp_module_info info{};
  xmp_get_module_info(ctx.get(), &info);
  // Four channels, and an order of three positions: a b a.
  EXPECT_EQ(info.mod->chn, 4);
  EXPECT_EQ(info.mod->len, 3);
  ASSERT_EQ(xmp_start_player(ctx.get(), 22050, 0), 0);
  // At 22050 Hz with format 0 the player writes interleaved 16-bit stereo, so 44100 samples make
  // one second. The size passed is in bytes, two per sample.
  std::vector<std::int16_t> buffer(22050 * 2);
  ASSERT_EQ(xmp_play_buffer(ctx.get(), buffer.data(), static_cast<int>(buffer.size() * 2), 0), 0);
  int loudest = 0;
  // The loudest sample of that second must pass 1000 out of 32767, so the tune is really heard and
  // is not near silence.
  for (auto s : buffer) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  EXPECT_GT(loudest, 1000);
  xmp_end_player(ctx.get());
  xmp_release_module(ctx.get());
}

}  // namespace
}  // namespace magkit
