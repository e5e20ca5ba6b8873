// magkit unpack: sources that build back to the very bytes of the issue, the text offset found
// from the articles, and the reader's own words for an issue it cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "build_issue.h"
#include "exact_sources.h"
#include "export_issue.h"
#include "format/file_io.h"
#include "format/font_sheet.h"
#include "format/font_text.h"
#include "format/issue_file.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "format/source_error.h"
#include "issue_fixture.h"
#include "reader_tour.h"
#include "unpack_issue.h"

namespace magkit::test {
namespace {

// Each article file's bytes, read in the order of kArticleItems.
std::vector<std::vector<std::uint8_t>> articleFiles(const fs::path& issue) {
  std::vector<std::vector<std::uint8_t>> files;
  for (int item : mag::kArticleItems)
    files.push_back(mag::readFileBytes(issue / mag::articleFileName(mag::articleLetter(item))));
  return files;
}

// The sample's sources with another text offset in their manifest.
void sampleSourcesWithOffset(const fs::path& dir, int offset) {
  // The copy keeps the sample's whole tree, and a [text] table with the given offset is appended
  // at the end of its issue.toml.
  fs::copy(SAMPLE_SOURCE_DIR, dir, fs::copy_options::recursive);
  std::ofstream(dir / "issue.toml", std::ios::app) << "\n[text]\noffset = " << offset << "\n";
}

// Every test starts from the sample issue built into scratch/issue, in a fresh ScratchDir that
// removes itself.
class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override { writeIssue(makeIssue(SAMPLE_SOURCE_DIR, nullptr), scratch / "issue"); }
  ScratchDir scratch;
};

// Round trip: rebuilding the unpacked sources gives exactly the issue's files, and the manifest
// records the sample's offset of 90.
TEST_F(UnpackTest, TheSampleBuildsBackToTheSameBytes) {
  unpackIssue(scratch / "issue", scratch / "src", {});
  EXPECT_EQ(makeIssue(scratch / "src", nullptr), readAll(scratch / "issue"));
  EXPECT_NE(mag::readFileText(scratch / "src" / "issue.toml").find("offset = 90\n"),
            std::string::npos);
}

TEST_F(UnpackTest, AnotherTextOffsetIsFoundAndBuiltAgain) {
  sampleSourcesWithOffset(scratch / "src55", 55);
  writeIssue(makeIssue(scratch / "src55", nullptr), scratch / "issue55");
  // The issue built with offset 55 must differ from the usual one in sprA.pac, or the round trip
  // below would prove nothing about the offset.
  ASSERT_NE(readAll(scratch / "issue55")["sprA.pac"], readAll(scratch / "issue")["sprA.pac"]);

  unpackIssue(scratch / "issue55", scratch / "back55", {});
  EXPECT_EQ(makeIssue(scratch / "back55", nullptr), readAll(scratch / "issue55"));
  EXPECT_NE(mag::readFileText(scratch / "back55" / "issue.toml").find("offset = 55\n"),
            std::string::npos);
  // The same texts as the usual offset gives.
  unpackIssue(scratch / "issue", scratch / "back", {});
  // The decoded article and description texts must not depend on the offset they were stored with.
  for (const char* text : {"articles/a.txt", "articles/x.txt", "descriptions/c.txt"}) {
    EXPECT_EQ(mag::readFileText(scratch / "back55" / text),
              mag::readFileText(scratch / "back" / text))
        << text;
  }
}

TEST_F(UnpackTest, TheOffsetIsTheSpacesWithHighConfidence) {
  const auto usual = articleFiles(scratch / "issue");
  // shiftCodes moves each file from the usual 90 to the tested offset, for example by -90 for 0
  // and by +165 for 255. The guess must find that offset with high confidence and a lead above
  // 2.0, at both extremes as well as at 90.
  for (int offset : {0, 1, 55, 90, 200, 255}) {
    auto files = usual;
    for (auto& f : files) shiftCodes(f, offset - 90);
    const OffsetGuess guess = guessTextOffset(files);
    EXPECT_EQ(guess.offset, offset);
    EXPECT_EQ(guess.confidence, "high") << describeGuess(guess);
    EXPECT_GT(guess.lead, 2.0);
  }
  // Bytes with no favourite say so.
  std::vector<std::uint8_t> flat;
  // 188 bytes, four lines of 47, each i*7 mod 256. Because 7 shares no factor with 256, all 188
  // values differ, so no code stands out as the space.
  for (int i = 0; i < 47 * 4; ++i) flat.push_back(static_cast<std::uint8_t>(i * 7));
  const std::vector<std::vector<std::uint8_t>> flatFiles = {flat};
  EXPECT_EQ(guessTextOffset(flatFiles).confidence, "low");
}

// When offset 55 is given, unpack uses it as it stands, and the sources still rebuild the issue
// byte for byte.
TEST_F(UnpackTest, AGivenOffsetIsTakenAsItIs) {
  sampleSourcesWithOffset(scratch / "src55", 55);
  writeIssue(makeIssue(scratch / "src55", nullptr), scratch / "issue55");
  UnpackOptions options;
  options.offset = 55;
  unpackIssue(scratch / "issue55", scratch / "back", options);
  EXPECT_EQ(makeIssue(scratch / "back", nullptr), readAll(scratch / "issue55"));
}

// A font sheet may use any of the 256 registers; the glyph and pointer files keep each one.
TEST_F(UnpackTest, GlyphsAndPointerOfAnyRegisterBuildBackToTheSameBytes) {
  // The line feed's slot in the sheet's second row; multiplied by kGlyphAdvance, it gives the x of
  // that glyph's cell.
  const std::size_t lineFeedSlot = static_cast<std::size_t>(
      std::find(mag::kSheetRow2Codes.begin(), mag::kSheetRow2Codes.end(), '\n') -
      mag::kSheetRow2Codes.begin());
  // Registers at both ends, on either side of the 9/10 boundary and in the middle; the check below
  // expects the bracketed number only above 9.
  for (const int reg : {0, 9, 10, 127, 255}) {
    SCOPED_TRACE(reg);
    const fs::path issue = scratch / ("issue" + std::to_string(reg));
    const fs::path src = scratch / ("src" + std::to_string(reg));
    fs::copy(scratch / "issue", issue);
    const fs::path sheetFile = issue / "magalpha.pac";
    mag::PictureFile sheet = mag::decodePicture(mag::readFileBytes(sheetFile), "magalpha.pac");
    const auto value = static_cast<std::uint8_t>(reg);
    // Four pixels get the register: one in 'A', one in the line feed glyph (which otherwise draws
    // nothing), and two in the pointer.
    sheet.set(3, mag::kSheetRow1Y + 6, value);  // 'A', bottom right
    sheet.set(static_cast<int>(lineFeedSlot) * mag::kGlyphAdvance, mag::kSheetRow2Y, value);
    sheet.set(mag::kPointerX, mag::kPointerY, value);  // the hot spot
    sheet.set(mag::kPointerX + 9, mag::kPointerY + 10, value);
    mag::writeFileBytes(sheetFile, mag::encodePicture(sheet));

    // Unpacking the changed sheet and rebuilding must reproduce its bytes, so no register is lost
    // or altered on the way through the text files.
    unpackIssue(issue, src, {});
    EXPECT_EQ(makeIssue(src, nullptr), readAll(issue));
    const std::string written = "[" + std::to_string(reg) + "]";
    for (const char* file : {"font/glyphs.txt", "font/pointer.txt"}) {
      // Both files must write a register above 9 as "[n]", for example "[127]", and must write
      // registers 0 to 9 without that form.
      EXPECT_EQ(mag::readFileText(src / file).find(written) != std::string::npos, reg > 9) << file;
    }
  }
}

TEST_F(UnpackTest, NamesAreMatchedWithoutRegardToCase) {
  // Four of the issue's files are renamed to upper case, and unpack must still find them. Each
  // rebuilt file, looked up case-blind with openIssueFile, must equal the renamed original.
  for (const auto& name : {"disk.pac", "sprA.pac", "GoldPlay.ovl", "magissu1.mod"}) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(scratch / "issue" / name, scratch / "issue" / upper);
  }
  unpackIssue(scratch / "issue", scratch / "src", {});
  writeIssue(makeIssue(scratch / "src", nullptr), scratch / "again");
  for (const auto& [name, bytes] : readAll(scratch / "again")) {
    EXPECT_EQ(mag::readFileBytes(mag::openIssueFile(scratch / "issue", name).path), bytes) << name;
  }
}

struct PrewrappedCase {
  const char* text;
  std::vector<std::string> lines;  // empty: refused
};

// keepArticleLines keeps one article line per source line: blank lines and inner spaces stay, and
// a last line without LF still counts. Empty text is refused, and so is a line of 48 characters,
// one more than the 47 of an article line.
TEST(PrewrappedArticle, EachSourceLineIsOneLine) {
  const std::vector<PrewrappedCase> cases = {
      {"eins\nzwei\n", {"eins", "zwei"}},
      {"eins\n\n\n", {"eins", "", ""}},
      {"  eingerückt  \n",
       {"  einger\x81"
        "ckt"}},
      {"ohne Zeilenende", {"ohne Zeilenende"}},
      {"\n", {""}},
      {"", {}},
      {"x12345678901234567890123456789012345678901234567\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The UTF-8 is read into font codes first; that is where ü becomes 0x81.
    const auto text = mag::readFontText(c.text, "a.txt");
    if (c.lines.empty()) {
      EXPECT_THROW(keepArticleLines(text, "a.txt"), mag::SourceError);
      continue;
    }
    std::vector<std::string> got;
    for (const auto& line : keepArticleLines(text, "a.txt"))
      got.emplace_back(line.begin(), line.end());
    EXPECT_EQ(got, c.lines);
  }
}

// What the reader stops on, unpack and export stop on, in the reader's words, and OUT stays.
struct DamageCase {
  const char* name;
  std::function<void(const fs::path&)> damage;
  // The exact message the reader gives for this damage.
  const char* readerSays;
};

// Cuts FILE down to its first BYTES bytes.
void cut(const fs::path& file, std::size_t bytes) {
  auto data = mag::readFileBytes(file);
  data.resize(bytes);
  mag::writeFileBytes(file, data);
}

const std::vector<DamageCase>& damageCases() {
  static const std::vector<DamageCase> cases = {
      {"NotAnIssue",
       [](const fs::path& d) {
         fs::remove_all(d);
         fs::create_directory(d);
       },
       "Runtime error 2: file not found (GoldPlay.ovl)"},
      {"ShortPicture", [](const fs::path& d) { cut(d / "mag3.pac", 30000); },
       "Runtime error 100: read past end of file (mag3.pac)"},
      {"MissingFontSheet", [](const fs::path& d) { fs::remove(d / "magalpha.pac"); },
       "Runtime error 2: file not found (magalpha.pac)"},
      {"CutDescriptions", [](const fs::path& d) { cut(d / "sprkg.pac", 20); },
       "Runtime error 100: read past end of file (sprkg.pac: record of item 0 at 48)"},
      {"PartialArticleLine", [](const fs::path& d) { cut(d / "sprC.pac", 100); },
       "Runtime error 100: read past end of file (sprC.pac: line 3 of an article of 100 bytes, not "
       "whole lines of 47)"},
  };
  return cases;
}

// The built issue in SCRATCH copied under the case's name, with the case's damage done to it.
fs::path damagedCopy(const fs::path& scratch, const DamageCase& c) {
  // Each case gets its own copy under scratch, named after it, so the intact scratch/issue stays
  // usable for the next case.
  const fs::path issue = scratch / c.name;
  fs::copy(scratch / "issue", issue);
  c.damage(issue);
  return issue;
}

// Every regular file under DIR, keyed by its path relative to DIR, so a directory can be compared
// before and after.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const fs::path& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file())
      files[fs::relative(e.path(), dir).string()] = mag::readFileBytes(e.path());
  }
  return files;
}

// For every damage, unpack must throw ReaderStopped with the reader's message and the damaged
// issue's path. It must create no OUT and leave no entry whose name starts with ".magkit-" in
// scratch.
TEST_F(UnpackTest, ADamagedIssueStopsAsTheReaderDoesAndOutStaysAsItWas) {
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.name);
    const fs::path issue = damagedCopy(scratch.path(), c);
    try {
      unpackIssue(issue, scratch / "out", {});
      ADD_FAILURE() << "unpacked";
    } catch (const ReaderStopped& e) {
      EXPECT_EQ(std::string(e.what()), c.readerSays);
      EXPECT_EQ(e.issue(), issue);
    }
    EXPECT_FALSE(fs::exists(scratch / "out"));
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
      EXPECT_EQ(entry.path().filename().string().rfind(".magkit-", 0), std::string::npos)
          << entry.path();
    }
  }
}

// When OUT already holds a file, unpack refuses with a SourceError, and that file is still the
// only one there afterwards.
TEST_F(UnpackTest, AnOutThatHoldsFilesIsLeftAlone) {
  writeText(scratch / "out" / "notes.txt", "mine");
  try {
    unpackIssue(scratch / "issue", scratch / "out", {});
    ADD_FAILURE() << "unpacked";
  } catch (const mag::SourceError& e) {
    EXPECT_NE(std::string(e.what()).find("exists and is not empty; not replacing it"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(snapshot(scratch / "out").size(), 1u);
}

// A good issue is listed first, then a damaged one. Export still fails with the reader's words,
// and OUT's file names and bytes must match the earlier export exactly.
TEST_F(UnpackTest, ExportOfADamagedIssueStopsAsTheReaderDoesAndLeavesAnEarlierExport) {
  // An earlier export in OUT, which a failed one must not touch.
  writeText(scratch / "out" / "index.html",
            "<!DOCTYPE html>\n<meta name=\"generator\" content=\"magkit export\">\n");
  writeText(scratch / "out" / "screens" / "title.png", "old");
  const auto before = snapshot(scratch / "out");
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.name);
    const fs::path issue = damagedCopy(scratch.path(), c);
    try {
      exportIssues({scratch / "issue", issue}, scratch / "out", {});
      ADD_FAILURE() << "exported";
    } catch (const ReaderStopped& e) {
      EXPECT_EQ(std::string(e.what()), c.readerSays);
      EXPECT_EQ(e.issue(), issue);
    }
    EXPECT_EQ(snapshot(scratch / "out"), before);
  }
}

}  // namespace
}  // namespace magkit::test
