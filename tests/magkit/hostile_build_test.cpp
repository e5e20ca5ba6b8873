// magkit build against hostile sources: one row per kind of fault, run as a user runs the
// program. Each ends with its exit status and a message naming the file, within the memory
// bound, and writes nothing but OUT.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>

#include "build_issue.h"
#include "format/article.h"
#include "format/file_io.h"
#include "format/module.h"
#include "format/utf8.h"
#include "issue_fixture.h"
#include "run_command.h"

namespace magkit::test {
namespace {

// A sparse file: its size costs no disk and no time, only a reader that trusts it pays.
void writeSparse(const fs::path& path, std::uint64_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).put('x');
  fs::resize_file(path, size);
}

std::uint32_t crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG of a few dozen bytes whose header declares width x height true-colour pixels.
void writeClaimingPng(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  const std::string ihdr =
      "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + bigEndian(13) + ihdr +
                          bigEndian(crc32(ihdr)) + bigEndian(0) + "IEND" + bigEndian(crc32("IEND"));
  writeText(path, png);
}

void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = mag::readFileText(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  writeText(file, text);
}

int lineOf(const std::string& text, const std::string& part) {
  const auto at = text.find(part);
  return at == std::string::npos
             ? 0
             : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

struct Paths {
  fs::path src;
  fs::path out;
  fs::path scratch;
};

struct HostileBuild {
  const char* name;
  std::function<void(const Paths&)> spoil;
  int status;
  // Parts the stderr must hold; a part may use {src}, replaced by the source directory.
  std::vector<std::string> says;
  std::function<std::vector<std::string>(const Paths&)> args =
      nullptr;     // default: build --quiet SRC OUT
  int lines = -1;  // how many lines stderr must have, when it matters
};

std::vector<HostileBuild> hostileBuilds() {
  return {
      {"a key of 5,000 dotted parts",
       [](const Paths& p) {
         std::string key = "x";
         for (int i = 0; i < 5000; ++i) key += ".x";
         writeText(p.src / "issue.toml", key + " = 1\n");
       },
       1,
       {"{src}/issue.toml:1:", "dotted parts"}},
      {"a table header of 5,000 parts",
       [](const Paths& p) {
         std::string key = "x";
         for (int i = 0; i < 5000; ++i) key += ".x";
         writeText(p.src / "issue.toml", "# deep\n[" + key + "]\n");
       },
       1,
       {"{src}/issue.toml:2:", "dotted parts"}},
      {"values nested 20,000 deep",
       [](const Paths& p) {
         writeText(p.src / "issue.toml",
                   "a = " + std::string(20000, '[') + std::string(20000, ']'));
       },
       1,
       {"{src}/issue.toml:1:", "nested more than"}},
      {"a character beyond ASCII outside any string",
       [](const Paths& p) { writeText(p.src / "issue.toml", "# Ausgabe\n\xCE\x94 = 1\n"); },
       1,
       {"{src}/issue.toml:2:1", "not ASCII outside a string or comment"}},
      {"a manifest of 3 GB (sparse)",
       [](const Paths& p) { writeSparse(p.src / "issue.toml", 3ull << 30); },
       1,
       {"{src}/issue.toml: the file is 3221225472 bytes, more than the 65536 bytes an issue "
        "manifest may have"}},
      {"a 51-byte PNG that claims 100000x100000 pixels",
       [](const Paths& p) { writeClaimingPng(p.src / "pictures/title.png", 100000, 100000); },
       1,
       {"{src}/pictures/title.png: picture is 100000x100000 pixels, must be 320x200"}},
      {"an article text of 2 GB (sparse)",
       [](const Paths& p) { writeSparse(p.src / "articles/A.txt", 2ull << 30); },
       1,
       {"{src}/articles/A.txt: the file is 2147483648 bytes, more than the 262144 bytes an article "
        "text may have"}},
      {"a module of 2 GB (sparse)",
       [](const Paths& p) {
         writeSparse(p.src / "music/big.mod", 2ull << 30);
         replaceIn(p.src / "issue.toml", "score = \"music/tune.score\"",
                   "module = \"music/big.mod\"");
       },
       1,
       {"{src}/music/big.mod: the file is 2147483648 bytes, more than the 16777216 bytes a module "
        "may have"}},
      {"a module cut off",
       [](const Paths& p) {
         auto bytes = mag::encodeModule(mag::parseScore(
             "instrument 1 square 40\npattern a\nC-2:1 ... ... ...\norder a\n", "s"));
         bytes.resize(1084 + 1024);
         mag::writeFileBytes(p.src / "music/cut.mod", bytes);
         replaceIn(p.src / "issue.toml", "score = \"music/tune.score\"",
                   "module = \"music/cut.mod\"");
       },
       1,
       {"{src}/music/cut.mod: ", "cut off"}},
      {"an absolute source path",
       [](const Paths& p) {
         replaceIn(p.src / "issue.toml", "\"articles/A.txt\"", "\"/etc/hostname\"");
       },
       1,
       {"{src}/issue.toml:", "\"/etc/hostname\" is an absolute path"}},
      {"a path climbing out with ..",
       [](const Paths& p) {
         writeText(p.scratch / "outside.txt", "Draussen.\n");
         replaceIn(p.src / "issue.toml", "\"articles/B.txt\"", "\"articles/../../outside.txt\"");
       },
       1,
       {"{src}/issue.toml:", "lies outside the source directory"}},
      {"a symbolic link out of the source directory",
       [](const Paths& p) {
         writeText(p.scratch / "environ", "secret\n");
         fs::remove(p.src / "font/glyphs.txt");
         fs::create_symlink(p.scratch / "environ", p.src / "font/glyphs.txt");
       },
       1,
       {"{src}/issue.toml:", "\"font/glyphs.txt\" lies outside the source directory"}},
      {"a path with an embedded NUL",
       [](const Paths& p) {
         replaceIn(p.src / "issue.toml", "\"articles/C.txt\"", "\"articles/C.txt\\u0000.png\"");
       },
       1,
       {"{src}/issue.toml:", "a path may not contain a NUL character"}},
      {"a named pipe as a source",
       [](const Paths& p) {
         fs::remove(p.src / "font/pointer.txt");
         ASSERT_EQ(::mkfifo((p.src / "font/pointer.txt").c_str(), 0600), 0);
       },
       1,
       {"{src}/issue.toml:", "\"font/pointer.txt\" is not a file"}},
      {"an article in Windows-1252",
       [](const Paths& p) {
         writeText(p.src / "articles/D.txt",
                   "Gr\xFC\xDF"
                   "e aus der Redaktion.\n");
       },
       1,
       {"{src}/articles/D.txt:1:3: not valid UTF-8", "looks like Latin-1 or Windows-1252",
        "iconv -f WINDOWS-1252"}},
      {"a bad byte in a glyph header far down the file",
       [](const Paths& p) {
         const fs::path glyphs = p.src / "font/glyphs.txt";
         replaceIn(glyphs, "glyph U+000D", "glyph \xFF");
       },
       1,
       {"{src}/font/glyphs.txt:{line of glyph \xFF}:7: not valid UTF-8"}},
      {"a code point past Unicode",
       [](const Paths& p) {
         replaceIn(p.src / "font/glyphs.txt", "glyph U+000D", "glyph U+FFFFFFFF");
       },
       1,
       {"{src}/font/glyphs.txt:{line of glyph U+FFFFFFFF}:9: bad code point \"U+FFFFFFFF\""}},
      {"a code point with a space",
       [](const Paths& p) { replaceIn(p.src / "font/glyphs.txt", "glyph U+000D", "glyph U+ 0D"); },
       1,
       {"{src}/font/glyphs.txt:{line of glyph U+ 0D}:9: bad code point \"U+ 0D\""}},
      {"a NUL inside a glyph header",
       [](const Paths& p) {
         replaceIn(p.src / "font/glyphs.txt", "glyph U+000D",
                   std::string("glyph U+00\0"
                               "0D",
                               13));
       },
       1,
       {"bad code point \"U+00\\x000D\""}},
      {"characters the font lacks in three texts",
       [](const Paths& p) {
         writeText(p.src / "articles/E.txt", "Bits & Bytes\n");
         writeText(p.src / "articles/H.txt", "Preis: 5 \xE2\x82\xAC\n");
         writeText(p.src / "descriptions/I.txt", "Caf\xC3\xA9\n");
       },
       1,
       {"{src}/articles/E.txt:1:6: the font has no character '&' (U+0026)",
        "{src}/articles/H.txt:1:10: the font has no character '\xE2\x82\xAC' (U+20AC)",
        "{src}/descriptions/I.txt:1:4: the font has no character '\xC3\xA9' (U+00E9)"},
       nullptr,
       3},
      {"byte-order marks at the start of every text source",
       [](const Paths& p) {
         for (const char* file : {"font/glyphs.txt", "font/pointer.txt", "music/tune.score",
                                  "articles/A.txt", "descriptions/A.txt", "issue.toml"}) {
           writeText(p.src / file, "\xEF\xBB\xBF" + mag::readFileText(p.src / file));
         }
       },
       0,
       {}},
      {"an empty OUT",
       [](const Paths&) {},
       2,
       {"OUT"},
       [](const Paths& p) {
         return std::vector<std::string>{"build", p.src.string(), ""};
       }},
      {"a SRC that is a symbolic link loop",
       [](const Paths& p) { fs::create_symlink(p.scratch / "loop", p.scratch / "loop"); },
       2,
       {"loop: not a directory"},
       [](const Paths& p) {
         return std::vector<std::string>{"build", (p.scratch / "loop").string(), p.out.string()};
       }},
      {"an OUT name of 240 characters",
       [](const Paths&) {},
       0,
       {},
       [](const Paths& p) {
         return std::vector<std::string>{"build", "--quiet", p.src.string(),
                                         (p.scratch / std::string(240, 'o')).string()};
       }},
  };
}

std::string expand(std::string text, const Paths& p) {
  if (const auto at = text.find("{src}"); at != std::string::npos)
    text.replace(at, 5, p.src.string());
  if (const auto at = text.find("{line of "); at != std::string::npos) {
    const auto end = text.find('}', at);
    const std::string header = text.substr(at + 9, end - at - 9);
    const int line = lineOf(mag::readFileText(p.src / "font/glyphs.txt"), header);
    text.replace(at, end + 1 - at, std::to_string(line));
  }
  return text;
}

TEST(HostileBuild, EachFaultEndsWithItsStatusAndAMessageNamingTheFile) {
  for (const HostileBuild& c : hostileBuilds()) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const Paths p{scratch / "src", scratch / "out", scratch.path()};
    IssueSource().writeTo(p.src);
    c.spoil(p);
    const std::vector<std::string> args =
        c.args ? c.args(p)
               : std::vector<std::string>{"build", "--quiet", p.src.string(), p.out.string()};
    const fs::path runDir = scratch / "run";
    fs::create_directory(runDir);
    const CommandRun run = runMagkit(args, runDir);

    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& part : c.says) {
      EXPECT_NE(run.err.find(expand(part, p)), std::string::npos)
          << "missing: " << expand(part, p) << "\nin: " << run.err;
    }
    if (c.lines >= 0) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << run.err;
    }
    // Every message is text: valid UTF-8, no control characters but the line ends.
    for (std::size_t i = 0; i < run.err.size();) {
      const auto d = mag::utf8::decodeAt(run.err, i);
      ASSERT_EQ(d.fault, mag::utf8::Fault::None) << "byte " << i << " of: " << run.err;
      ASSERT_TRUE(d.cp >= 0x20 || d.cp == '\n') << "byte " << i << " of: " << run.err;
      i += d.length;
    }
    EXPECT_LT(run.peakKilobytes, kPeakLimitKilobytes);
    // Nothing was written beside the sources but OUT, and OUT only when the build succeeded.
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "src" || name == "run" || name == "outside.txt" || name == "environ" ||
          name == "loop")
        continue;
      EXPECT_EQ(run.status, 0) << "left behind: " << name;
      EXPECT_EQ(name.rfind("o", 0), 0u) << "left behind: " << name;
    }
  }
}

// Line ends as authors' editors write them. Each row turns every LF of every text source into
// its own ending; the issue built must be the one the LF sources give, line for line.
struct LineEnding {
  const char* name;
  std::function<std::string(int line)> end;  // the ending after line `line`, from 0
};

TEST(HostileBuild, EveryKindOfLineEndEndsALine) {
  const std::vector<LineEnding> endings = {
      {"LF (Unix)", [](int) { return "\n"; }},
      {"CR LF (DOS)", [](int) { return "\r\n"; }},
      {"CR alone (classic Mac)", [](int) { return "\r"; }},
      {"all three in turn",
       [](int line) {
         return std::array{"\r\n", "\r", "\n"}[static_cast<std::size_t>(line % 3)];
       }},
      {"CR alone, then CR LF", [](int line) { return line % 2 == 0 ? "\r" : "\r\n"; }},
  };
  ScratchDir scratch;
  IssueSource source;
  source.texts['A'] = "Zeile eins\nZeile zwei\n";
  source.descriptions['A'] = "Kurz\nund b\xC3\xBCndig\n";
  source.writeTo(scratch / "lf");
  const IssueFiles expected = makeIssue(scratch / "lf", nullptr);
  const auto lines = mag::decodeArticle(expected.at("sprA.pac"), "sprA.pac");
  // One paragraph, wrapped: the line end is the space between the two lines' words.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::string(lines[0].begin(), lines[0].end()).substr(0, 22), "Zeile eins Zeile zwei ");
  for (const LineEnding& e : endings) {
    SCOPED_TRACE(e.name);
    const fs::path src = scratch / "src";
    fs::remove_all(src);
    fs::copy(scratch / "lf", src, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (entry.path().extension() != ".txt" && entry.path().extension() != ".score") continue;
      std::string text;
      int line = 0;
      for (char c : mag::readFileText(entry.path()))
        text += c == '\n' ? e.end(line++) : std::string(1, c);
      writeText(entry.path(), text);
    }
    EXPECT_EQ(makeIssue(src, nullptr), expected);
  }
}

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

std::string chunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc32(typed));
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
         return afterHeader(png, chunk("iCCP", std::string("bomb\0\0", 6) + bomb));
       },
       1, ""},
      {"a zTXt text that inflates to 256 MB",
       [=](const std::string& png) {
         return beforeEnd(png, chunk("zTXt", std::string("Comment\0\0", 9) + bomb));
       },
       -1, ""},
      {"an iTXt text that inflates to 256 MB",
       [=](const std::string& png) {
         return afterHeader(png, chunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + bomb));
       },
       -1, ""},
      {"an IDAT whose CRC is wrong", [=](const std::string& png) { return flipCrc(png, "IDAT"); },
       1, ": the IDAT chunk at byte "},
      {"a PLTE whose CRC is wrong", [=](const std::string& png) { return flipCrc(png, "PLTE"); }, 1,
       ": the PLTE chunk at byte "},
      {"a tEXt whose CRC is wrong (skipped: it is only a comment)",
       [=](const std::string& png) {
         return flipCrc(afterHeader(png, chunk("tEXt", std::string("Comment\0Hallo", 13))), "tEXt");
       },
       0, ""},
  };
}

// Both ways a picture is read: mapped onto the shared palette, and indexed as unpack writes it.
TEST(HostileBuild, EachPngIsReadWithTheSameChecksAndLimitsOnBothPaths) {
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
