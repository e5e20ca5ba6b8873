// Pictures under attack on both paths a build reads them by: damaged chunks and chunks that
// inflate to far more than they weigh. Each ends refused with the file named, or built, within
// the memory bound.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <map>

#include "build_issue.h"
#include "format/file_io.h"
#include "issue_fixture.h"
#include "run_command.h"

namespace magkit::test {
namespace {

// A zlib stream of `bytes` zeros: a few hundred KB that inflate to far more.
std::string deflatedZeros(std::size_t bytes) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::vector<unsigned char> zeros(1 << 20, 0);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  for (std::size_t left = bytes;;) {
    const std::size_t now = std::min(left, zeros.size());
    left -= now;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(now);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

// Where each chunk of a PNG starts: type to byte offset, the first of each type.
std::map<std::string, std::size_t> chunkOffsets(const std::string& png) {
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 8; i + 12 <= png.size();) {
    const std::uint32_t length = static_cast<std::uint32_t>(
        static_cast<unsigned char>(png[i]) << 24 | static_cast<unsigned char>(png[i + 1]) << 16 |
        static_cast<unsigned char>(png[i + 2]) << 8 | static_cast<unsigned char>(png[i + 3]));
    at.emplace(png.substr(i + 4, 4), i);
    i += 12 + length;
  }
  return at;
}

// A damaged or hostile PNG, made from a good one.
struct PngSpoil {
  const char* name;
  std::function<std::string(const std::string& png)> spoil;
  int status;
  std::string says;  // after the picture's path
};

std::vector<PngSpoil> pngSpoils() {
  const auto afterHeader = [](const std::string& png, const std::string& extra) {
    const std::size_t at = chunkOffsets(png).at("PLTE");
    return png.substr(0, at) + extra + png.substr(at);
  };
  const auto beforeEnd = [](const std::string& png, const std::string& extra) {
    const std::size_t at = chunkOffsets(png).at("IEND");
    return png.substr(0, at) + extra + png.substr(at);
  };
  const auto flipCrc = [](std::string png, const std::string& type) {
    const std::size_t at = chunkOffsets(png).at(type);
    const std::uint32_t length = static_cast<std::uint32_t>(
        static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
        static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
    png[at + 8 + length] = static_cast<char>(png[at + 8 + length] ^ 0x5A);
    return png;
  };
  // 256 MB inflated: far past any bound for a chunk, yet quick to make.
  const std::string bomb = deflatedZeros(std::size_t{256} << 20);
  return {
      {"an iCCP profile that inflates to 256 MB",
       [=](const std::string& png) {
         return afterHeader(png, pngChunk("iCCP", std::string("bomb\0\0", 6) + bomb));
       },
       1, ""},
      {"a zTXt text that inflates to 256 MB",
       [=](const std::string& png) {
         return beforeEnd(png, pngChunk("zTXt", std::string("Comment\0\0", 9) + bomb));
       },
       -1, ""},
      {"an iTXt text that inflates to 256 MB",
       [=](const std::string& png) {
         return afterHeader(png, pngChunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + bomb));
       },
       -1, ""},
      {"an IDAT whose CRC is wrong", [=](const std::string& png) { return flipCrc(png, "IDAT"); },
       1, ": the IDAT chunk at byte "},
      {"a PLTE whose CRC is wrong", [=](const std::string& png) { return flipCrc(png, "PLTE"); }, 1,
       ": the PLTE chunk at byte "},
      {"a tEXt whose CRC is wrong (skipped: it is only a comment)",
       [=](const std::string& png) {
         return flipCrc(afterHeader(png, pngChunk("tEXt", std::string("Comment\0Hallo", 13))),
                        "tEXt");
       },
       0, ""},
  };
}

// Both ways a picture is read: mapped onto the shared palette, and indexed as unpack writes it.
TEST(HostilePng, EachPictureIsReadWithTheSameChecksAndLimitsOnBothPaths) {
  ScratchDir scratch;
  IssueSource().writeTo(scratch / "true-colour");
  fs::create_directory(scratch / "run");
  writeIssue(makeIssue(scratch / "true-colour", nullptr), scratch / "issue");
  ASSERT_EQ(
      runMagkit({"unpack", "--quiet", (scratch / "issue").string(), (scratch / "indexed").string()},
                scratch / "run")
          .status,
      0);
  for (const char* path : {"true-colour", "indexed"}) {
    const fs::path clean = scratch / path;
    const fs::path picture =
        clean / (std::string(path) == "indexed" ? "pictures/disk.png" : "pictures/title.png");
    const std::string good = mag::readFileText(picture);
    for (const PngSpoil& c : pngSpoils()) {
      SCOPED_TRACE(std::string(path) + ": " + c.name);
      const fs::path src = scratch / "src";
      fs::remove_all(src);
      fs::copy(clean, src, fs::copy_options::recursive);
      const fs::path spoilt = src / picture.lexically_relative(clean);
      writeText(spoilt, c.spoil(good));
      const CommandRun run = runMagkit(
          {"build", "--quiet", src.string(), (scratch / "out").string()}, scratch / "run");
      // -1: either refused, naming the picture, or built without it mattering.
      if (c.status >= 0) {
        EXPECT_EQ(run.status, c.status) << run.err;
      }
      if (run.status != 0) {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(spoilt.string() + c.says), std::string::npos) << run.err;
      }
      EXPECT_LT(run.peakKilobytes, kPeakLimitKilobytes);
      fs::remove_all(scratch / "out");
    }
  }
}

}  // namespace
}  // namespace magkit::test
