/*
 * Tests checkIssue on a clean issue and on copies of it spoilt one defect at a time.
 * SetUpTestSuite writes the default fixture sources and builds them once into clean. Each test
 * takes a fresh copy through copyClean and edits bytes in place with edit, setEntry and addRecord.
 * The defect table gives, for each spoil, the file and kind its single finding must name, and the
 * same table drives one run with all defects at once. Further tests cover file names in another
 * case, warnings that leave the check clean, and JSON output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "build_issue.h"
#include "check_issue.h"
#include "format/article.h"
#include "format/file_io.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "format/text_byte_offset.h"
#include "issue_fixture.h"

namespace magkit::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One clean issue, built once; each case spoils a copy of it.
class CheckTest : public ::testing::Test {
 protected:
  // Runs once before the suite. scratch_ is a raw pointer so the directory lives across all tests;
  // TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    IssueSource().writeTo(*scratch_ / "src");
    writeIssue(makeIssue(*scratch_ / "src", nullptr), *scratch_ / "clean");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  // Replaces any earlier copy of the same name with a fresh copy of clean, so no case sees another
  // case's edits.
  fs::path copyClean(const std::string& name) const {
    const fs::path dir = *scratch_ / name;
    fs::remove_all(dir);
    fs::copy(*scratch_ / "clean", dir);
    return dir;
  }
  static ScratchDir* scratch_;
};
ScratchDir* CheckTest::scratch_ = nullptr;

// Reads the whole file, lets change edit the bytes, and writes them back.
void edit(const fs::path& file, const std::function<void(Bytes&)>& change) {
  Bytes bytes = mag::readFileBytes(file);
  change(bytes);
  mag::writeFileBytes(file, bytes);
}

// Writes item's index entry as two big-endian bytes at 2·item; position 300 becomes 0x01, 0x2C.
void setEntry(Bytes& index, int item, std::size_t position) {
  index[static_cast<std::size_t>(2 * item)] = static_cast<std::uint8_t>(position >> 8);
  index[static_cast<std::size_t>(2 * item + 1)] = static_cast<std::uint8_t>(position & 0xFF);
}

// Appends a record and points an item at it.
void addRecord(Bytes& file, int item, const Bytes& text, std::size_t length) {
  // The record starts at the current end of the file. length is written as given even when it
  // disagrees with the text, which is how the cut-off case is made.
  setEntry(file, item, file.size());
  file.push_back(static_cast<std::uint8_t>(length));
  for (auto c : text) file.push_back(mag::encodeTextByte(c));
}

// Copies the bytes unchanged, so the string must already be CP437.
Bytes cp437(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct DefectCase {
  const char* name;
  std::function<void(const fs::path& dir)> spoil;
  std::string file;
  std::string kind;
};

// Each spoil must give exactly one finding, with this file and kind.
std::vector<DefectCase> defects() {
  return {
      {"missing file", [](const fs::path& d) { fs::remove(d / "sprC.pac"); }, "sprC.pac",
       "missing-file"},
      {"missing overlay", [](const fs::path& d) { fs::remove(d / "GoldPlay.ovl"); }, "GoldPlay.ovl",
       "missing-file"},
      {"short picture", [](const fs::path& d) { fs::resize_file(d / "mag3.pac", 64999); },
       "mag3.pac", "picture-too-short"},
      {"palette byte above 63",
       [](const fs::path& d) { edit(d / "disk.pac", [](Bytes& b) { b[7] = 64; }); }, "disk.pac",
       "palette-out-of-range"},
      {"empty pointer",
       [](const fs::path& d) {
         // Zeroes a block of 10 by 11 bytes, columns 0 to 9 of rows 20 to 30, at offset 1000 +
         // 320·y + x.
         edit(d / "magalpha.pac", [](Bytes& b) {
           for (int y = 20; y <= 30; ++y) {
             for (int x = 0; x <= 9; ++x) b[static_cast<std::size_t>(1000 + 320 * y + x)] = 0;
           }
         });
       },
       "magalpha.pac", "empty-pointer"},
      {"empty article", [](const fs::path& d) { fs::resize_file(d / "sprD.pac", 0); }, "sprD.pac",
       "article-empty"},
      {"partial article line",
       [](const fs::path& d) { edit(d / "sprE.pac", [](Bytes& b) { b.push_back(0x7A); }); },
       "sprE.pac", "article-partial-line"},
      {"article of 682 lines",
       [](const fs::path& d) {
         // A freshly encoded file of 682 default lines. It holds only whole lines, so only the
         // line count can be at fault.
         mag::writeFileBytes(d / "sprH.pac",
                             mag::encodeArticle(std::vector<mag::ArticleLine>(682)));
       },
       "sprH.pac", "article-too-long"},
      {"character outside the font in an article",
       [](const fs::path& d) {
         // Overwrites one byte of the first line with the stored form of '&', the character the
         // build test also finds missing from the font.
         edit(d / "sprI.pac", [](Bytes& b) { b[3] = mag::encodeTextByte('&'); });
       },
       "sprI.pac", "character-outside-font"},
      {"index entry past the end",
       [](const fs::path& d) {
         // 47 bytes: item 23's entry is cut in half; the other articles share an empty record
         // at byte 10, which is the unused entry of item 5.
         Bytes file(47, 0);
         // In this zero-filled file, byte 10 is 0, so the record every other article points at is
         // empty.
         for (int item : mag::kArticleItems) {
           if (item != 23) setEntry(file, item, 10);
         }
         mag::writeFileBytes(d / "sprkg.pac", file);
       },
       "sprkg.pac", "index-past-end"},
      {"record past the end",
       [](const fs::path& d) { edit(d / "sprkg.pac", [](Bytes& b) { setEntry(b, 0, b.size()); }); },
       "sprkg.pac", "record-past-end"},
      {"record cut off",
       [](const fs::path& d) {
         // The record claims 9 characters but carries 3, so it runs past the end of the file.
         edit(d / "sprkg.pac", [](Bytes& b) { addRecord(b, 0, cp437("abc"), 9); });
       },
       "sprkg.pac", "record-past-end"},
      {"position of 32768",
       [](const fs::path& d) { edit(d / "sprkg.pac", [](Bytes& b) { setEntry(b, 1, 32768); }); },
       "sprkg.pac", "position-too-large"},
      {"description of 255 characters",
       [](const fs::path& d) {
         Bytes text;
         // 255 characters, one over the limit. Alternating 'a' and space means no single word is
         // wide.
         for (int i = 0; i < 255; ++i) text.push_back(i % 2 ? ' ' : 'a');
         edit(d / "sprkg.pac", [&](Bytes& b) { addRecord(b, 2, text, 255); });
       },
       "sprkg.pac", "description-too-long"},
      {"character outside the font in a description",
       [](const fs::path& d) {
         edit(d / "sprkg.pac", [](Bytes& b) { addRecord(b, 3, cp437("a & b"), 5); });
       },
       "sprkg.pac", "character-outside-font"},
      {"description below the panel",
       [](const fs::path& d) {
         // Six lines in 11 characters; the sixth falls below the panel.
         edit(d / "sprkg.pac", [](Bytes& b) { addRecord(b, 4, cp437("1\n2\n3\n4\n5\n6"), 11); });
       },
       "sprkg.pac", "description-below-panel"},
      {"empty module", [](const fs::path& d) { fs::resize_file(d / "magissu1.mod", 0); },
       "magissu1.mod", "module-empty"},
  };
}

TEST_F(CheckTest, ACleanIssueHasNoFinding) {
  EXPECT_EQ(findingsText(checkIssue(*scratch_ / "clean")), "");
}

TEST_F(CheckTest, FileNamesAreMatchedWithoutRegardToCase) {
  const fs::path dir = copyClean("upper");
  // Renames every file to upper case, and the checker must still match all of them.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    fs::rename(entry.path(), dir / name);
  }
  EXPECT_EQ(findingsText(checkIssue(dir)), "");
  // Findings name the file as it is on disk.
  fs::resize_file(dir / "SPRD.PAC", 0);
  const auto findings = checkIssue(dir);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].file, "SPRD.PAC");
}

TEST_F(CheckTest, EachKindOfDefectIsNamedOnceWithItsFile) {
  for (const auto& c : defects()) {
    SCOPED_TRACE(c.name);
    const fs::path dir = copyClean("spoilt");
    c.spoil(dir);
    const auto findings = checkIssue(dir);
    // Exactly one finding per defect: no spoil may also set off findings of another kind.
    ASSERT_EQ(findings.size(), 1u) << findingsText(findings);
    EXPECT_EQ(findings[0].file, c.file);
    EXPECT_EQ(findings[0].kind, c.kind);
    EXPECT_FALSE(findings[0].message.empty());
  }
}

TEST_F(CheckTest, DefectsTogetherAreAllListed) {
  const fs::path dir = copyClean("many");
  auto cases = defects();
  // The cut index replaces the whole description file and item 0 can be spoilt only once, so
  // those two stay out; the cut-off record goes last, as later records would complete it.
  std::erase_if(cases, [](const DefectCase& c) {
    return std::string(c.name) == "index entry past the end" ||
           std::string(c.name) == "record past the end";
  });
  // stable_partition keeps the other cases in table order and moves the cut-off record to the end.
  std::stable_partition(cases.begin(), cases.end(), [](const DefectCase& c) {
    return std::string(c.name) != "record cut off";
  });
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& c : cases) {
    // All spoils go into the same copy, and each adds its file and kind to the expected list.
    c.spoil(dir);
    expected.emplace_back(c.file, c.kind);
  }
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& f : checkIssue(dir)) found.emplace_back(f.file, f.kind);
  // Both lists are sorted, so the order in which checkIssue lists findings does not matter.
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

// Lines that touch read, so they warn and leave the check clean; JSON lists them apart.
TEST_F(CheckTest, TouchingDescriptionLinesAreAWarningNotAProblem) {
  const fs::path dir = copyClean("touching");
  edit(dir / "sprkg.pac", [](Bytes& b) {
    // 64 characters: 56 'x', a space, then "wie" from character 58, as in the build test's warning
    // case.
    const Bytes text = cp437(std::string(56, 'x') + " wie man");
    addRecord(b, 7, text, text.size());
  });
  std::vector<Finding> warnings;
  // The text still reads, so it is no problem: the problem list is empty and the one warning goes
  // to warnings.
  EXPECT_EQ(findingsText(checkIssue(dir, &warnings)), "");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].file, "sprkg.pac");
  EXPECT_EQ(warnings[0].kind, "description-lines-touch");
  EXPECT_NE(warnings[0].message.find("item 7 (H), character 58: the word \"wie\""),
            std::string::npos)
      << warnings[0].message;
  // The warning's text line starts with the file, then "warning:", then the kind.
  EXPECT_EQ(warningsText(warnings).rfind("sprkg.pac: warning: description-lines-touch: ", 0), 0u);
  // Passing warnings adds a warnings array after problems, while clean stays true.
  const std::string json = findingsJson(dir, {}, warnings);
  EXPECT_NE(json.find("\"clean\": true, \"problems\": [], \"warnings\": [{\"file\": \"sprkg.pac\""),
            std::string::npos)
      << json;
}

TEST_F(CheckTest, JsonListsEveryFindingForMachines) {
  // A message with quotes and a line break, so the JSON must escape both.
  const std::vector<Finding> findings = {{"sprA.pac", "article-empty", "leer \"wirklich\"\n"}};
  EXPECT_EQ(
      findingsJson("/x", findings),
      "{\"directory\": \"/x\", \"clean\": false, \"problems\": [{\"file\": \"sprA.pac\", \"kind\": "
      "\"article-empty\", \"message\": \"leer \\\"wirklich\\\"\\n\"}]}\n");
  // With no findings and no warnings argument, the output has no warnings key.
  EXPECT_EQ(findingsJson("/x", {}), "{\"directory\": \"/x\", \"clean\": true, \"problems\": []}\n");
}

}  // namespace
}  // namespace magkit::test
