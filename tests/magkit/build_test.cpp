/*
 * Builds magazine issues from the IssueSource fixture and checks the output: the set of files, the
 * byte layout of articles and descriptions, the shared picture palette, the music, repeatable
 * output, errors for spoilt sources, and warnings. Each BuildTest writes the fixture to
 * scratch/src, then build() turns it into scratch/out through makeIssue and writeIssue. Tests that
 * spoil or change sources work on a copy of the fixture, so the cases stay independent. The
 * SampleIssue tests build the sample sources instead and check them with checkIssue, the
 * description estimate and a headless run of the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/program.h"
#include "build_issue.h"
#include "check_issue.h"
#include "format/article.h"
#include "format/description.h"
#include "format/file_io.h"
#include "format/issue_files.h"
#include "format/module.h"
#include "score.h"
#include "format/source_error.h"
#include "format/text_byte_offset.h"
#include "host/headless/headless_host.h"
#include "issue_fixture.h"
#include "music/player.h"

namespace magkit::test {
namespace {

// Gives the bytes an article line should hold on disk. Each input byte gets 0x5A added, wrapping
// modulo 256 in the uint8_t cast, so 'K' (0x4B) becomes 0xA5 and 0xB0 becomes 0x0A. The input must
// already be CP437 bytes, not UTF-8.
std::vector<std::uint8_t> stored(std::string_view cp437) {
  std::vector<std::uint8_t> out;
  for (char c : cp437)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + 0x5A));
  return out;
}

// Pads or cuts the text to exactly 47 characters, the line width these tests expect; the
// 4-character "Kopf" gains 43 spaces.
std::string pad47(std::string s) {
  s.resize(47, ' ');
  return s;
}

// A fresh scratch directory is made for each test. source holds the default issue sources, which a
// test may change before writing them out.
class BuildTest : public ::testing::Test {
 protected:
  // Builds from scratch/src into scratch/out, so source.writeTo must have run first.
  void build() { writeIssue(makeIssue(scratch / "src", nullptr), out()); }
  fs::path out() const { return scratch / "out"; }

  ScratchDir scratch;
  IssueSource source;
};

TEST_F(BuildTest, WritesEveryFileTheReaderAsksFor) {
  source.writeTo(scratch / "src");
  build();
  const auto files = readAll(out());
  auto expected = mag::issueFileNames();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  // The names read back are compared in order with this list, so for the test to pass readAll must
  // return them sorted.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // The built issue must also pass the checker with no finding at all.
  EXPECT_TRUE(checkIssue(out()).empty());
}

TEST_F(BuildTest, ArticlesAreWrappedPaddedAndStoredByteForByte) {
  // The second paragraph is longer than one 47-character line and holds an ä, so this case covers
  // both wrapping and the CP437 mapping.
  source.texts['A'] =
      "Kopf\n\nEin Satz, der länger ist als eine Zeile von siebenundvierzig Zeichen.\n";
  source.writeTo(scratch / "src");
  build();
  std::vector<std::uint8_t> expected;
  // The blank line between the paragraphs stays. The sentence breaks after "von" (43 characters),
  // because adding " siebenundvierzig" would give 60. CP437 byte 0x84 is ä.
  for (const std::string line : {"Kopf", "", "Ein Satz, der l\x84nger ist als eine Zeile von",
                                 "siebenundvierzig Zeichen."}) {
    // Each line is padded to 47 characters before it is encoded, so the file holds no line breaks
    // and is 4 × 47 = 188 bytes here.
    const auto bytes = stored(pad47(line));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(mag::readFileBytes(out() / "sprA.pac"), expected);
}

TEST_F(BuildTest, DescriptionsSitBehindTheIndexOfTheirItems) {
  // The source is UTF-8 with ö, ß and ä. The decoded record below holds their CP437 bytes 0x94,
  // 0xE1 and 0x84, and the final line break is dropped.
  source.descriptions['X'] = "Größe\nzählt\n";
  source.writeTo(scratch / "src");
  build();
  const auto bytes = mag::readFileBytes(out() / "sprkg.pac");
  const auto file = mag::decodeDescriptions(bytes, "sprkg.pac");
  EXPECT_EQ(file.texts[23],
            (std::vector<std::uint8_t>{'G', 'r', 0x94, 0xE1, 'e', '\n', 'z', 0x84, 'h', 'l', 't'}));
  // Of the 24 index entries, only items that isArticleItem accepts carry a text; every other item
  // must decode to an empty text.
  for (int item = 0; item < 24; ++item) {
    if (mag::isArticleItem(item)) {
      EXPECT_FALSE(file.texts[static_cast<std::size_t>(item)].empty()) << item;
    } else {
      EXPECT_TRUE(file.texts[static_cast<std::size_t>(item)].empty()) << item;
    }
  }
  // Item 23's entry is bytes 46 and 47, big-endian.
  const std::size_t position = std::size_t{bytes[46]} << 8 | bytes[47];
  // The record starts with its length byte: 11 for "Größe\nzählt". The text after it is shifted by
  // TextByteOffset, whereas decodeDescriptions returned it unshifted above.
  EXPECT_EQ(bytes[position], 11);
  EXPECT_EQ(bytes[position + 1], 'G' + mag::TextByteOffset);
}

TEST_F(BuildTest, PicturesShareOnePaletteAndTheSheetHoldsTheFontAndPointer) {
  source.writeTo(scratch / "src");
  build();
  std::vector<mag::PictureFile> pictures;
  for (auto name : mag::kPictureFiles) {
    const auto bytes = mag::readFileBytes(out() / std::string(name));
    // Every picture file must be exactly 65000 bytes. The ASSERT stops at the first wrong one,
    // before it is decoded.
    ASSERT_EQ(bytes.size(), 65000u) << name;
    pictures.push_back(mag::decodePicture(bytes, std::string(name)));
  }
  // Every picture must carry the same palette as the first.
  for (const auto& p : pictures) {
    EXPECT_EQ(p.palette, pictures[0].palette);
    EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), 255), 0);  // register 255 is never set
  }
  // The palette begins with kFixedColours, in order.
  for (std::size_t i = 0; i < kFixedColours.size(); ++i)
    EXPECT_EQ(pictures[0].palette[i], kFixedColours[i]);
  // Each picture shows the colours of its source, pixel for pixel.
  const std::vector<std::pair<std::string, std::size_t>> sources = {
      {"title", 0}, {"article", 2}, {"menu", 3}};
  for (const auto& [name, at] : sources) {
    const auto& want = source.pictures.at(name);
    const auto& got = pictures[at];
    // Colours are compared through each palette rather than by index, because the shared palette
    // can renumber registers. Every 97th pixel is sampled: 0, 97, 194 and so on up to kPixelCount.
    for (std::size_t i = 0; i < mag::kPixelCount; i += 97) {
      ASSERT_EQ(got.palette[got.pixels[i]], want.palette[want.pixels[i]]) << name << " pixel " << i;
    }
  }
  // The font and pointer read back from the sheet's pixels must equal the fixture's.
  EXPECT_EQ(mag::captureFont(pictures[1].pixels), source.font);
  EXPECT_EQ(mag::capturePointer(pictures[1].pixels), source.pointer);
}

TEST_F(BuildTest, MusicComesFromTheScoreOrFromAGivenModule) {
  source.writeTo(scratch / "src");
  build();
  // With a score and no module in the manifest, the module written must decode to the parsed
  // score.
  EXPECT_EQ(mag::decodeModule(mag::readFileBytes(out() / "magissu1.mod"), "m"),
            magkit::parseScore(source.score, "s"));
  const auto overlay = mag::readFileBytes(out() / "GoldPlay.ovl");
  // The overlay is written as the fixed placeholder text.
  EXPECT_EQ(std::string(overlay.begin(), overlay.end()), mag::kOverlayPlaceholder);

  // A module of the author's own is copied as it is.
  const auto own = mag::encodeModule(
      magkit::parseScore("instrument 3 saw 20\npattern p\nA-1:3 ... ... ...\norder p p\n", "s"));
  mag::writeFileBytes(scratch / "src" / "music" / "own.mod", own);
  auto toml = mag::readFileText(scratch / "src" / "issue.toml");
  // Swaps the manifest's score line for a module line. 26 is the length of score =
  // "music/tune.score" with its quotes, and find must succeed, so the fixture's manifest has to
  // hold that exact line.
  toml.replace(toml.find("score = \"music/tune.score\""), 26, "module = \"music/own.mod\"");
  writeText(scratch / "src" / "issue.toml", toml);
  build();
  // The given module comes out byte for byte as it was, with no parse and re-encode.
  EXPECT_EQ(mag::readFileBytes(out() / "magissu1.mod"), own);
}

TEST_F(BuildTest, TheSameSourcesGiveTheSameBytes) {
  source.writeTo(scratch / "src");
  build();
  const auto first = readAll(out());
  // The second build writes over an out that holds only an earlier build's issue, which it may
  // replace.
  build();
  EXPECT_EQ(readAll(out()), first);
}

// One way to spoil the sources. spoil edits files already written from a copy of the fixture, and
// file is where the error must point. A line of 0 means only the file is checked, as for pictures,
// glyphs and the manifest.
struct BadSourceCase {
  const char* name;
  std::function<void(IssueSource&, const fs::path& src)> spoil;  // applied after writing
  std::string file;                                              // relative to src
  int line, column;
};

std::vector<BadSourceCase> badSources() {
  return {
      {"a character the font lacks",
       [](IssueSource& s, const fs::path& src) {
         writeText(src / "articles/C.txt", s.texts['C'] + "Bits & Bytes\n");
       },
       "articles/C.txt", 4, 6},
      {"a word wider than a line",
       [](IssueSource&, const fs::path& src) {
         writeText(src / "articles/D.txt", "kurz\n" + std::string(48, 'x'));
       },
       "articles/D.txt", 2, 1},
      {"a description over 254 characters",
       [](IssueSource&, const fs::path& src) {
         // 255 characters are one over the limit, and the error is reported at the 255th.
         writeText(src / "descriptions/E.txt", std::string(255, 'e'));
       },
       "descriptions/E.txt", 1, 255},
      {"a description that runs below the panel",
       [](IssueSource&, const fs::path& src) {
         // Five lines fit in the panel; the sixth line is the one reported.
         writeText(src / "descriptions/H.txt", "1\n2\n3\n4\n5\n6\n");
       },
       "descriptions/H.txt", 6, 1},
      {"a picture of the wrong size",
       [](IssueSource&, const fs::path& src) {
         // One row short of 320 × 200.
         writeRgbPng(src / "pictures/menu.png", 320, 199,
                     std::vector<std::uint8_t>(320 * 199 * 3, 0));
       },
       "pictures/menu.png", 0, 0},
      {"more than 255 colours",
       [](IssueSource&, const fs::path& src) {
         std::vector<std::uint8_t> rgb(320 * 200 * 3, 0);
         for (int x = 0; x < 320; ++x) {
           // Row 0 gets 320 different colours: red runs through 0..63 and green steps from 10 to
           // 14 every 64 columns. All other rows stay black.
           rgb[static_cast<std::size_t>(3 * x)] = mag::dacTo8Bit(static_cast<std::uint8_t>(x % 64));
           rgb[static_cast<std::size_t>(3 * x + 1)] =
               mag::dacTo8Bit(static_cast<std::uint8_t>(10 + x / 64));
         }
         writeRgbPng(src / "pictures/article.png", 320, 200, rgb);
       },
       // The title brings 4 colours to the 3 fixed ones; column 249 brings the 256th.
       "pictures/article.png", 1, 249},
      {"a glyph colour the palette lacks",
       [](IssueSource& s, const fs::path& src) {
         // Sets a glyph pixel to colour 7, which the expected error says the palette lacks.
         s.font.glyphs['A'][0] = 7;
         writeText(src / "font/glyphs.txt", mag::writeGlyphFile(s.font));
       },
       "font/glyphs.txt", 0, 0},
      {"an unknown manifest key",
       [](IssueSource&, const fs::path& src) {
         writeText(src / "issue.toml", mag::readFileText(src / "issue.toml") + "\n[extra]\n");
       },
       "issue.toml", 0, 0},
      {"a score mistake",
       [](IssueSource&, const fs::path& src) {
         // Column 14 is where "flute" begins, the place the error must point at.
         writeText(src / "music/tune.score", "instrument 1 flute 40\n");
       },
       "music/tune.score", 1, 14},
  };
}

TEST_F(BuildTest, BadSourcesAreNamedWithPlaceAndLeaveTheOldIssueAlone) {
  source.writeTo(scratch / "src");
  build();
  const auto before = readAll(out());
  for (const auto& c : badSources()) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy in scratch/bad, which is removed first, so a spoilt file
    // never carries over into the next case.
    IssueSource spoilt = source;
    const fs::path src = scratch / "bad";
    fs::remove_all(src);
    spoilt.writeTo(src);
    c.spoil(spoilt, src);
    try {
      // This build must throw. Reaching the next line means it built, which fails the case.
      writeIssue(makeIssue(src, nullptr), out());
      ADD_FAILURE() << "built";
    } catch (const mag::SourceError& e) {
      EXPECT_EQ(fs::path(e.file()), src / c.file) << e.what();
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_EQ(e.column(), c.column) << e.what();
      }
    }
    // After the failed build, out must read back byte for byte as it was before.
    EXPECT_EQ(readAll(out()), before);
  }
  // No scratch directories are left next to OUT.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bad", "out", "src"}));
}

TEST_F(BuildTest, AnOutDirectoryWithOtherFilesIsNotReplaced) {
  source.writeTo(scratch / "src");
  writeText(out() / "notes.txt", "mine");
  // out holds a file the build did not write, so the build must refuse with SourceError.
  EXPECT_THROW(build(), mag::SourceError);
  // Nothing was added or removed: notes.txt is still the only file, and its text is intact.
  EXPECT_EQ(readAll(out()).size(), 1u);
  EXPECT_EQ(mag::readFileText(out() / "notes.txt"), "mine");
}

// What builds but will not read as meant: each case one warning line, or none.
TEST_F(BuildTest, WarnsOfTouchingDescriptionLinesAndMissingArticles) {
  // After these 56 characters, a space at 57 puts the next word at character 58.
  const std::string line56(56, 'x');
  struct Case {
    const char* name;
    std::function<void(IssueSource&)> change;
    std::vector<std::string> warnings;  // each a piece of one line, in order
  } cases[] = {
      {"clean", [](IssueSource&) {}, {}},
      // 56 characters and "wie": the estimate of "wie" passes x 300 before its glyphs would.
      {"a word the estimate wraps",
       [&](IssueSource& s) { s.descriptions['B'] = line56 + " wie man\n"; },
       {"descriptions/B.txt:1:58: the word \"wie\" goes to a new line only 6 pixels down"}},
      {"a line ended by the author",
       [&](IssueSource& s) { s.descriptions['B'] = line56 + "\nwie\n"; },
       {}},
      {"an umlaut named as written",
       [&](IssueSource& s) { s.descriptions['C'] = line56 + " für\n"; },
       {"descriptions/C.txt:1:58: the word \"für\""}},
      {"two missing articles",
       [](IssueSource& s) {
         s.texts.erase('D');
         s.descriptions.erase('D');
         s.texts.erase('X');
         s.descriptions.erase('X');
       },
       {"[articles] has no D: a click on cell D will do nothing",
        "[articles] has no X: a click on cell X will do nothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IssueSource changed = source;
    c.change(changed);
    // Each case gets its own folder, named after the case, so nothing from one case remains for
    // the next.
    const fs::path src = scratch / c.name;
    changed.writeTo(src);
    std::vector<std::string> warnings;
    // Warnings go into the vector and the files are still made. With D and X erased, 13 of the 15
    // texts remain, so two fewer files are expected than issueFileNames lists.
    const IssueFiles files = makeIssue(src, nullptr, &warnings);
    // The number of warnings must match exactly. Each expected text then only has to appear
    // somewhere inside its warning.
    ASSERT_EQ(warnings.size(), c.warnings.size()) << ::testing::PrintToString(warnings);
    for (std::size_t i = 0; i < warnings.size(); ++i)
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
    // Built all the same: a missing article is no file, as the reader skips it.
    EXPECT_EQ(files.size(), mag::issueFileNames().size() - (15 - changed.texts.size()));
  }
}

// The sample reads as its author meant: no description has lines that touch.
TEST(SampleIssue, NoDescriptionWrapsSixPixelsDown) {
  std::vector<std::string> warnings;
  // The sample sources must produce no warning at all.
  const IssueFiles files = makeIssue(SAMPLE_SOURCE_DIR, nullptr, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  const mag::DescriptionFile descriptions =
      mag::decodeDescriptions(files.at(std::string(mag::kDescriptionFileName)), "sprkg.pac");
  // Every article item must have a description, and none may reach a point where the estimate
  // would wrap it.
  for (int item : mag::kArticleItems) {
    const auto& text = descriptions.texts[static_cast<std::size_t>(item)];
    EXPECT_FALSE(text.empty()) << mag::articleLetter(item);
    EXPECT_EQ(mag::firstEstimateWrap(text), std::nullopt) << mag::articleLetter(item);
  }
}

// Our sample issue builds and is clean: what the README's first command relies on.
TEST(SampleIssue, BuildsCleanFromTheSampleSources) {
  ScratchDir scratch;
  writeIssue(makeIssue(SAMPLE_SOURCE_DIR, nullptr), scratch / "issue");
  // findingsText of no findings is the empty string.
  EXPECT_EQ(findingsText(checkIssue(scratch / "issue")), "");
}

// The built sample runs in the reader: the player overlay and the module the toolkit writes
// are what the reader's start-up loads, and its pictures take the reader to the menu, which
// it leaves through a quit cell.
TEST(SampleIssue, RunsInTheReaderFromTheDialogToTheShutdown) {
  ScratchDir scratch;
  writeIssue(makeIssue(SAMPLE_SOURCE_DIR, nullptr), scratch / "issue");
  // The headless host replays scripted input while the reader runs: key presses at one second and
  // a click at six.
  mag::HeadlessHost host;
  host.type(mag::seconds(1), "cbaab");           // Sound Blaster Pro at 220h, IRQ 5, DMA 0, 8000 Hz
  host.click(mag::seconds(6), 2 * 120, 115, 1);  // the quit cell 21
  mag::Pc pc(host, scratch / "issue");
  mag::State st;
  st.TitleMs = 0;
  // The run that ends at the quit cell must return exit code 0.
  EXPECT_EQ(mag::RunProgram(pc, st), 0);
  EXPECT_EQ(st.PlayerError, 0);
  bool started = false;
  // Only the last StartMusic call counts; a later call that did not act sets started back to
  // false.
  for (const mag::PlayerCall& call : mag::PlayerCallLog(st)) {
    if (call.operation == "StartMusic") started = call.acted;
  }
  EXPECT_TRUE(started) << "the module magkit wrote did not play";
  // Every heap block the reader took must be free again at the end.
  EXPECT_EQ(pc.heap().bytesInUse(), 0u);
}

}  // namespace
}  // namespace magkit::test
