// magkit build against hostile sources: one row per kind of fault, run as a user runs the
// program. Each ends with its exit status and a message naming the file, within the memory
// bound, and writes nothing but OUT.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>

#include "build_issue.h"
#include "format/article.h"
#include "format/file_io.h"
#include "format/module.h"
#include "score.h"
#include "format/utf8.h"
#include "issue_fixture.h"
#include "run_command.h"

namespace magkit::test {
namespace {

// A PNG of a few dozen bytes whose header declares width x height true-colour pixels.
void writeClaimingPng(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  // The IHDR payload is the two sizes in big-endian order and then five fixed header bytes; no
  // image data follows, so the file stays a few dozen bytes however large the sizes are.
  const std::string ihdr =
      pngBigEndian(width) + pngBigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  // Signature, IHDR and an empty IEND, with nothing between them, so only the header's claimed
  // size can make a reader allocate.
  writeText(path,
            std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", ""));
}

// Replaces only the first occurrence of from. ASSERT_NE returns from this helper alone, so a spoil
// that calls it keeps running after the assertion fails, but the row still fails.
void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = mag::readFileText(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  writeText(file, text);
}

// Gives the 1-based line of the first occurrence of part, or 0 when it is absent; for
// "a\nb\nglyph" and "glyph", two newlines precede it, so the result is 3.
int lineOf(const std::string& text, const std::string& part) {
  const auto at = text.find(part);
  return at == std::string::npos
             ? 0
             : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// src is the source directory the fixture writes, out is the default OUT argument, and scratch is
// the directory that holds both, where spoils put files that lie outside the sources.
struct Paths {
  fs::path src;
  fs::path out;
  fs::path scratch;
};

// One row of the table: a spoil applied to fresh, good sources, then the exit status and stderr
// that build must give.
struct HostileBuild {
  const char* name;
  std::function<void(const Paths&)> spoil;
  // Expected exit status: 1 for a fault in the sources, 2 for a bad argument, 0 where the build
  // must succeed.
  int status;
  // Parts the stderr must hold; a part may use {src}, replaced by the source directory.
  std::vector<std::string> says;
  std::function<std::vector<std::string>(const Paths&)> args =
      nullptr;     // default: build --quiet SRC OUT
  int lines = -1;  // how many lines stderr must have, when it matters
};

// Each row starts from a fresh IssueSource, so a spoil only needs to damage one thing.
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
         // 20,000 opening brackets and their matching closers; the message must name the nesting
         // limit rather than the program running out of stack.
         writeText(p.src / "issue.toml",
                   "a = " + std::string(20000, '[') + std::string(20000, ']'));
       },
       1,
       {"{src}/issue.toml:1:", "nested more than"}},
      {"a character beyond ASCII outside any string",
       [](const Paths& p) { writeText(p.src / "issue.toml", "# Ausgabe\n\xCE\x94 = 1\n"); },
       1,
       {"{src}/issue.toml:2:1", "not ASCII outside a string or comment"}},
      {"a table header that begins with no key",
       [](const Paths& p) { writeText(p.src / "issue.toml", "# Ausgabe\n[%alette]\n"); },
       1,
       {"{src}/issue.toml:2:2", "a table header that does not begin with a key"}},
      {"an array-of-tables header that begins with no key",
       [](const Paths& p) { writeText(p.src / "issue.toml", "[[ =x]]\n"); },
       1,
       {"{src}/issue.toml:1:4", "a table header that does not begin with a key"}},
      // Two states toml++ 3.3 assumes no input reaches; both are checked now, not assumed.
      {"an array closed by a brace",
       [](const Paths& p) { writeText(p.src / "issue.toml", "# Ausgabe\ni=[}\n"); },
       1,
       {"{src}/issue.toml: not TOML: a bracket, quote or value is out of place"}},
      {"a quote and an umlaut straight after a number",
       [](const Paths& p) { writeText(p.src / "issue.toml", "t=0\"\xC3\xA4\"\n"); },
       1,
       {"{src}/issue.toml:1:4", "expected digit"}},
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
         // 2ull << 30 is 2147483648 bytes.
         writeSparse(p.src / "music/big.mod", 2ull << 30);
         // The manifest must name the module instead of the score, or build would never open the
         // file.
         replaceIn(p.src / "issue.toml", "score = \"music/tune.score\"",
                   "module = \"music/big.mod\"");
       },
       1,
       {"{src}/music/big.mod: the file is 2147483648 bytes, more than the 16777216 bytes a module "
        "may have"}},
      {"a module cut off",
       [](const Paths& p) {
         // The same small score the check test uses for a good module.
         auto bytes = mag::encodeModule(magkit::parseScore(
             "instrument 1 square 40\npattern a\nC-2:1 ... ... ...\norder a\n", "s"));
         // The check test treats the first 1084 bytes as a module that is only a header; this
         // keeps 1024 bytes more, so the file ends inside the data after the header.
         bytes.resize(1084 + 1024);
         mag::writeFileBytes(p.src / "music/cut.mod", bytes);
         replaceIn(p.src / "issue.toml", "score = \"music/tune.score\"",
                   "module = \"music/cut.mod\"");
       },
       1,
       {"{src}/music/cut.mod: ", "cut off"}},
      {"an absolute source path",
       [](const Paths& p) {
         // The named file exists on the host, so the refusal has to come from the absolute path
         // itself.
         replaceIn(p.src / "issue.toml", "\"articles/A.txt\"", "\"/etc/hostname\"");
       },
       1,
       {"{src}/issue.toml:", "\"/etc/hostname\" is an absolute path"}},
      {"a path climbing out with ..",
       [](const Paths& p) {
         // The target exists, since articles/../../outside.txt leads from src to
         // scratch/outside.txt, so the build must refuse the path and not merely fail to find the
         // file.
         writeText(p.scratch / "outside.txt", "Draussen.\n");
         replaceIn(p.src / "issue.toml", "\"articles/B.txt\"", "\"articles/../../outside.txt\"");
       },
       1,
       {"{src}/issue.toml:", "lies outside the source directory"}},
      {"a symbolic link out of the source directory",
       [](const Paths& p) {
         // The link replaces a real source file and its target exists, so following it would
         // succeed; the build must refuse it because it leads out of src.
         writeText(p.scratch / "environ", "secret\n");
         fs::remove(p.src / "font/glyphs.txt");
         fs::create_symlink(p.scratch / "environ", p.src / "font/glyphs.txt");
       },
       1,
       {"{src}/issue.toml:", "\"font/glyphs.txt\" lies outside the source directory"}},
      {"a path with an embedded NUL",
       [](const Paths& p) {
         // The C++ text holds a backslash escape, not a NUL, so the NUL only appears once the
         // manifest string is decoded.
         replaceIn(p.src / "issue.toml", "\"articles/C.txt\"", "\"articles/C.txt\\u0000.png\"");
       },
       1,
       {"{src}/issue.toml:", "a path may not contain a NUL character"}},
      {"a named pipe as a source",
       [](const Paths& p) {
         fs::remove(p.src / "font/pointer.txt");
         // ASSERT_EQ here returns from the lambda only; the run still goes ahead, and the row
         // fails.
         ASSERT_EQ(::mkfifo((p.src / "font/pointer.txt").c_str(), 0600), 0);
       },
       1,
       {"{src}/issue.toml:", "\"font/pointer.txt\" is not a file"}},
      {"an article in Windows-1252",
       [](const Paths& p) {
         // The literal is split so that the letter after the last hex escape is not read as
         // another hex digit of that escape; the bad byte follows "Gr", hence column 3.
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
         // "glyph " is six characters, so the bad byte is at column 7; {line of ...} is resolved
         // by expand from the spoiled file.
         replaceIn(glyphs, "glyph U+000D", "glyph \xFF");
       },
       1,
       {"{src}/font/glyphs.txt:{line of glyph \xFF}:7: not valid UTF-8"}},
      {"a code point past Unicode",
       [](const Paths& p) {
         // "glyph U+" is eight characters, so the code point starts at column 9.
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
         // The length 13 keeps the embedded NUL, which a char* constructor would stop at. The
         // literal is split so that "0D" is not read into the octal escape. The message must show
         // the NUL escaped, not raw.
         replaceIn(p.src / "font/glyphs.txt", "glyph U+000D",
                   std::string("glyph U+00\0"
                               "0D",
                               13));
       },
       1,
       {"bad code point \"U+00\\x000D\""}},
      {"characters the font lacks in three texts",
       [](const Paths& p) {
         // "Bits " is five characters, so '&' is column 6; "Preis: 5 " gives column 10, and "Caf"
         // gives column 4.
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
         // A byte-order mark is prepended to each text source; with status 0 and nothing required
         // on stderr, each file must still build.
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
         // No --quiet and an empty OUT: a usage error with status 2 whose message names OUT.
         return std::vector<std::string>{"build", p.src.string(), ""};
       }},
      {"a SRC that is a symbolic link loop",
       [](const Paths& p) { fs::create_symlink(p.scratch / "loop", p.scratch / "loop"); },
       2,
       {"loop: not a directory"},
       [](const Paths& p) {
         // The link named loop points to itself, so SRC can never resolve to a directory.
         return std::vector<std::string>{"build", (p.scratch / "loop").string(), p.out.string()};
       }},
      {"an OUT name of 240 characters",
       [](const Paths&) {},
       0,
       {},
       [](const Paths& p) {
         // The long name begins with 'o', so the left-behind check accepts it as OUT.
         return std::vector<std::string>{"build", "--quiet", p.src.string(),
                                         (p.scratch / std::string(240, 'o')).string()};
       }},
  };
}

// Replaces only the first {src}; every row has at most one.
std::string expand(std::string text, const Paths& p) {
  if (const auto at = text.find("{src}"); at != std::string::npos)
    text.replace(at, 5, p.src.string());
  // Nine is the length of "{line of "; the text up to the closing brace is searched in the glyph
  // file as the spoil left it.
  if (const auto at = text.find("{line of "); at != std::string::npos) {
    const auto end = text.find('}', at);
    const std::string header = text.substr(at + 9, end - at - 9);
    const int line = lineOf(mag::readFileText(p.src / "font/glyphs.txt"), header);
    text.replace(at, end + 1 - at, std::to_string(line));
  }
  return text;
}

TEST(HostileBuild, EachFaultEndsWithItsStatusAndAMessageNamingTheFile) {
  // Each row gets its own scratch directory and freshly written sources, so no row sees another's
  // damage.
  for (const HostileBuild& c : hostileBuilds()) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const Paths p{scratch / "src", scratch / "out", scratch.path()};
    IssueSource().writeTo(p.src);
    c.spoil(p);
    // Rows without args run "build --quiet SRC OUT", so with --quiet a successful build should
    // print nothing.
    const std::vector<std::string> args =
        c.args ? c.args(p)
               : std::vector<std::string>{"build", "--quiet", p.src.string(), p.out.string()};
    // The command runs in its own working directory, and the left-behind check skips it.
    const fs::path runDir = scratch / "run";
    fs::create_directory(runDir);
    const CommandRun run = runMagkit(args, runDir);

    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& part : c.says) {
      EXPECT_NE(run.err.find(expand(part, p)), std::string::npos)
          << "missing: " << expand(part, p) << "\nin: " << run.err;
    }
    if (c.lines >= 0) {
      // Counts newlines, so lines = 3 means exactly three messages, one per missing character, and
      // not just the first.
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
      // rfind with position 0 is a prefix test; it accepts both "out" and the 240-character name,
      // and only when the status was 0.
      EXPECT_EQ(name.rfind("o", 0), 0u) << "left behind: " << name;
    }
  }
}

// Line ends as authors' editors write them. Each row turns every LF of every text source into
// its own ending; the issue built must be the one the LF sources give, line for line.
struct LineEnding {
  const char* name;
  // Called once for each LF in a file, with a counter that restarts at 0 for each file.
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
  // Two lines of one paragraph, so a line end that is dropped or doubled changes the wrapped text.
  source.texts['A'] = "Zeile eins\nZeile zwei\n";
  source.descriptions['A'] = "Kurz\nund b\xC3\xBCndig\n";
  source.writeTo(scratch / "lf");
  // The LF build is the reference that every other ending must reproduce exactly.
  const IssueFiles expected = makeIssue(scratch / "lf", nullptr);
  const auto lines = mag::decodeArticle(expected.at("sprA.pac"), "sprA.pac");
  // One paragraph, wrapped: the line end is the space between the two lines' words.
  ASSERT_EQ(lines.size(), 1u);
  // "Zeile eins Zeile zwei " is 22 characters; the two lines are joined by a single space.
  EXPECT_EQ(std::string(lines[0].begin(), lines[0].end()).substr(0, 22), "Zeile eins Zeile zwei ");
  for (const LineEnding& e : endings) {
    SCOPED_TRACE(e.name);
    const fs::path src = scratch / "src";
    fs::remove_all(src);
    fs::copy(scratch / "lf", src, fs::copy_options::recursive);
    // Only .txt and .score sources are rewritten; issue.toml keeps its LF endings.
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (entry.path().extension() != ".txt" && entry.path().extension() != ".score") continue;
      std::string text;
      int line = 0;
      for (char c : mag::readFileText(entry.path()))
        text += c == '\n' ? e.end(line++) : std::string(1, c);
      writeText(entry.path(), text);
    }
    // Compares every built file, not only the article.
    EXPECT_EQ(makeIssue(src, nullptr), expected);
  }
}

}  // namespace
}  // namespace magkit::test
