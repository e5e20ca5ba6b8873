// magkit export of the sample: the files it promises, screens that are the reader's own frames,
// pages whose links all lead somewhere and whose text is the article's.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <set>

#include "app/program.h"
#include "build_issue.h"
#include "export_html.h"
#include "export_issue.h"
#include "format/article.h"
#include "format/cp437.h"
#include "format/file_io.h"
#include "format/issue_files.h"
#include "format/picture.h"
#include "format/source_error.h"
#include "host/headless/headless_host.h"
#include "issue_fixture.h"
#include "platform/pc.h"
#include "reader_tour.h"
#include "run_command.h"
#include "screen_png.h"
#include "state/state.h"

namespace magkit::test {
namespace {

// One character as a lower-case string, as used in names such as articles/a.html.
std::string lower(char c) {
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
}

// Reverses the four HTML escapes. &amp; goes last, so "&amp;lt;" becomes "&lt;" and not "<".
std::string unescape(std::string s) {
  for (const auto& [from, to] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at; (at = s.find(from)) != std::string::npos;)
      s.replace(at, std::string(from).size(), to);
  }
  return s;
}

// The sample, built and exported once for every test here.
class ExportTest : public ::testing::Test {
 protected:
  // The sample is built and exported once for the whole suite, so tests only read issue and out
  // and write any output of their own elsewhere.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    writeIssue(makeIssue(SAMPLE_SOURCE_DIR, nullptr), issue());
    summary_ = exportIssues({issue()}, out(), {});
  }
  static void TearDownTestSuite() { delete scratch_; }
  static fs::path issue() { return *scratch_ / "issue"; }
  static fs::path out() { return *scratch_ / "out"; }

  // Decodes the article of the given letter from the built issue.
  static std::vector<mag::ArticleLine> article(char letter) {
    const fs::path file = issue() / mag::articleFileName(letter);
    return mag::decodeArticle(mag::readFileBytes(file), file.string());
  }

  static ScratchDir* scratch_;
  static ExportSummary summary_;
};
ScratchDir* ExportTest::scratch_ = nullptr;
ExportSummary ExportTest::summary_;

TEST_F(ExportTest, WritesEveryScreenTwiceThePagesAndTheModule) {
  // Each screen gives a PNG and a -large PNG. Title and menu are always there; each article adds
  // one description screen, one page, and one screen for each top that articleScreenTops gives for
  // its file size.
  std::set<std::string> expected = {"index.html", "magissu1.mod"};
  const auto screen = [&](const std::string& stem) {
    expected.insert("screens/" + stem + ".png");
    expected.insert("screens/" + stem + "-large.png");
  };
  screen("title");
  screen("menu");
  // Counts the screens the export must report: title and menu, then for each article its
  // description screen plus its article screens.
  int screens = 2;
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    screen("description-" + lower(letter));
    expected.insert("articles/" + lower(letter) + ".html");
    const auto tops = articleScreenTops(
        static_cast<std::int64_t>(fs::file_size(issue() / mag::articleFileName(letter))));
    for (std::size_t s = 0; s < tops.size(); ++s)
      screen("article-" + lower(letter) + "-" + std::to_string(s + 1));
    screens += 1 + static_cast<int>(tops.size());
  }
  std::set<std::string> written;
  // Only regular files count, so the screens and articles folders themselves are left out.
  for (const auto& e : fs::recursive_directory_iterator(out())) {
    if (e.is_regular_file()) written.insert(fs::relative(e.path(), out()).string());
  }
  EXPECT_EQ(written, expected);
  EXPECT_EQ(summary_.screens, screens);
  EXPECT_EQ(mag::readFileBytes(out() / "magissu1.mod"),
            mag::readFileBytes(issue() / "magissu1.mod"));
  for (const auto& name : written) {
    if (name.ends_with(".png")) {
      const auto size = mag::readPngSize(mag::readFileBytes(out() / name), name);
      const bool large = name.ends_with("-large.png");
      // Large screens are four times the reader's 320 × 200 in each direction.
      EXPECT_EQ(size.width, large ? 1280 : 320) << name;
      EXPECT_EQ(size.height, large ? 960 : 200) << name;
    }
  }
}

TEST_F(ExportTest, AnArticleScreenIsTheReadersFramePixelForPixel) {
  // The reader on its own: article A's second screen, the pointer where the tour leaves it.
  mag::HeadlessHost host;
  // Frames are kept so that the one on screen before the exit click can be found after the run.
  host.setCaptureFrames(true);
  mag::Pc pc{host, issue()};
  mag::State st;
  st.TitleMs = 0;
  host.type(mag::milliseconds(500), "ah");
  const TourPoint cell = menuCellPoint(0);
  // The click on menu cell 0 at 4 s opens article A, whose second screen the PNG is compared with.
  host.click(mag::milliseconds(4000), cell.x, cell.y, 1);
  // The pointer is moved to the forward field and clicked there, so the screen compared shows the
  // pointer where it was left.
  host.mouseMove(mag::milliseconds(4100), kForwardFieldPoint.x, kForwardFieldPoint.y);
  host.click(mag::milliseconds(4200), kForwardFieldPoint.x, kForwardFieldPoint.y, 1);
  const mag::Nanos shown = mag::milliseconds(4400);
  host.click(shown, kExitFieldPoint.x, kExitFieldPoint.y, 1);
  const TourPoint quit = menuCellPoint(21);
  host.click(mag::milliseconds(4600), quit.x, quit.y, 1);
  ASSERT_EQ(mag::RunProgram(pc, st), 0);
  // Keeps the last frame captured before shown, the screen as it stood when the exit click came.
  const mag::Frame* frame = nullptr;
  for (const mag::Frame& f : host.frames()) {
    if (f.time < shown) frame = &f;
  }
  ASSERT_NE(frame, nullptr);

  const auto png =
      mag::decodePng(mag::readFileBytes(out() / "screens/article-a-2.png"), "article-a-2.png");
  // The PNG must hold 3 bytes for each frame pixel.
  ASSERT_EQ(png.rgb.size(), frame->pixels.size() * 3);
  std::size_t differing = 0;
  // Each channel of each pixel is compared through the frame's palette, with the DAC value
  // converted by dacTo8Bit; each mismatching channel adds one.
  for (std::size_t i = 0; i < frame->pixels.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      const auto dac = frame->palette[3 * frame->pixels[i] + c];
      if (png.rgb[3 * i + c] != mag::dacTo8Bit(dac)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

// Collects every href and src value in document order; a value ends at its first double quote.
std::vector<std::string> linksOf(const std::string& html) {
  static const std::regex link(R"re((?:href|src)="([^"]*)")re");
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator();
       ++it) {
    links.push_back((*it)[1]);
  }
  return links;
}

TEST_F(ExportTest, EveryLinkOfEveryPageLeadsToAFileAndAPlaceInIt) {
  std::vector<fs::path> pages = {out() / "index.html"};
  for (const auto& e : fs::directory_iterator(out() / "articles")) pages.push_back(e.path());
  int checked = 0;
  for (const fs::path& page : pages) {
    for (const std::string& link : linksOf(mag::readFileText(page))) {
      SCOPED_TRACE(page.string() + ": " + link);
      // A colon would mean a scheme or an absolute location, so every link must stay inside the
      // folder.
      ASSERT_EQ(link.find(':'), std::string::npos) << "nothing from outside the folder";
      const auto hash = link.find('#');
      // A link that is only "#anchor" points into the page itself; any other link is resolved from
      // the page's folder.
      const fs::path target =
          link.substr(0, hash).empty() ? page : page.parent_path() / link.substr(0, hash);
      ASSERT_TRUE(fs::is_regular_file(target));
      // The part after '#' must match an id attribute in the target file.
      if (hash != std::string::npos) {
        EXPECT_NE(mag::readFileText(target).find("id=\"" + link.substr(hash + 1) + "\""),
                  std::string::npos);
      }
      ++checked;
    }
  }
  // More than 100 links must have been followed, so pages without links cannot pass.
  EXPECT_GT(checked, 100);
}

TEST_F(ExportTest, TheIndexNamesAndLinksEveryArticle) {
  const std::string index = mag::readFileText(out() / "index.html");
  // The heading is the issue's name, the title its module carries; not the folder's "issue".
  EXPECT_NE(index.find("<h1>Bitwelle 1/96</h1>"), std::string::npos);
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    // The first article line is its title; trailing padding spaces are cut before comparing.
    std::string title = mag::cp437ToUtf8(article(letter).front());
    title.erase(title.find_last_not_of(' ') + 1);
    SCOPED_TRACE(title);
    // The index lists each article as "letter: title", with the title HTML-escaped.
    EXPECT_NE(index.find(">" + std::string(1, letter) + ": " + escapeHtml(title) + "</a>"),
              std::string::npos);
    EXPECT_NE(index.find("<area shape=\"rect\""), std::string::npos);
    // The image map links to each article page as well.
    EXPECT_NE(index.find("href=\"articles/" + lower(letter) + ".html\" alt="), std::string::npos)
        << "in the map";
  }
}

TEST_F(ExportTest, AnArticlePageHoldsTheArticleAsText) {
  // Article text sits in pre blocks of class text; all of them are joined in order and unescaped.
  static const std::regex pre(R"(<pre class="text">([^<]*)</pre>)");
  for (int item : mag::kArticleItems) {
    const char letter = mag::articleLetter(item);
    SCOPED_TRACE(letter);
    const std::string page = mag::readFileText(out() / ("articles/" + lower(letter) + ".html"));
    std::string shown;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), pre);
         it != std::sregex_iterator(); ++it) {
      shown += unescape((*it)[1]);
    }
    std::string decoded;
    // Each stored line is decoded from CP437, its trailing spaces are cut and a line break is
    // added: the form the page must match.
    for (const auto& line : article(letter)) {
      std::string text = mag::cp437ToUtf8(line);
      text.erase(text.find_last_not_of(' ') + 1);
      decoded += text + "\n";
    }
    EXPECT_EQ(shown, decoded);
  }
}

TEST_F(ExportTest, SeveralIssuesGetAFolderEachAndAnIndex) {
  const fs::path several = *scratch_ / "several";
  // The same issue twice: the second copy's folder gets the suffix -2, and both of their indexes
  // must equal the single export's index.
  const auto summary = exportIssues({issue(), issue()}, several, {});
  EXPECT_EQ(summary.issues, 2);
  EXPECT_EQ(mag::readFileText(several / "issue" / "index.html"),
            mag::readFileText(out() / "index.html"));
  EXPECT_EQ(mag::readFileText(several / "issue-2" / "index.html"),
            mag::readFileText(out() / "index.html"));
  for (const std::string& link : linksOf(mag::readFileText(several / "index.html"))) {
    EXPECT_TRUE(fs::is_regular_file(several / link)) << link;
  }
  EXPECT_EQ(linksOf(mag::readFileText(several / "index.html")).size(), 6u);
}

// The large screen is the window's scaler's picture, pixel for pixel, whether it was written
// indexed (a screen of the reader's few colours) or in true colour (one whose scaled picture has
// more than 256).
struct LargeCase {
  const char* name;
  std::function<void(TourScreen&)> paint;
  std::uint8_t colourType;  // byte 25 of the PNG: 3 indexed, 2 true colour
};

TEST(LargeScreen, IsTheScaledFramePixelForPixelIndexedOrNot) {
  const std::vector<LargeCase> cases = {
      {"bands of six colours",
       [](TourScreen& s) {
         // Bands 40 pixels wide and 50 rows tall cycle through registers 0 to 5, so the scaled
         // picture keeps few colours and is written indexed.
         for (std::size_t i = 0; i < s.pixels.size(); ++i)
           s.pixels[i] = static_cast<std::uint8_t>((i % 320 / 40 + i / 320 / 50) % 6);
       },
       3},
      {"every register in noise, blended where rows meet",
       [](TourScreen& s) {
         // A linear congruential generator seeded with 5 fills each pixel from its top byte, so
         // all 256 registers appear. The scaled picture then has more than 256 colours and must be
         // written in true colour.
         std::uint32_t seed = 5;
         for (auto& p : s.pixels)
           p = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
       },
       2},
  };
  for (const LargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TourScreen screen;
    for (std::size_t reg = 0; reg < 256; ++reg) {  // 256 colours, each its own
      // Red, green and blue are reg % 64, reg·5 % 64 and reg / 4, all within 0..63; register 13,
      // for example, is (13, 1, 3).
      screen.palette[3 * reg] = static_cast<std::uint8_t>(reg % 64);
      screen.palette[3 * reg + 1] = static_cast<std::uint8_t>(reg * 5 % 64);
      screen.palette[3 * reg + 2] = static_cast<std::uint8_t>(reg / 4);
    }
    c.paint(screen);
    LargeScreenEncoder encoder;
    encoder.encode(screen);  // a screen before, so that rows kept from it are checked too
    const auto png = encoder.encode(screen);
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[25], c.colourType);

    // Builds the expected picture as opaque ARGB, with red in bits 16 to 23, green in 8 to 15 and
    // blue in 0 to 7, for SharpScaler.
    std::vector<std::uint32_t> argb(screen.pixels.size());
    for (std::size_t i = 0; i < argb.size(); ++i) {
      const std::size_t reg = screen.pixels[i];
      argb[i] = 0xFF000000u | std::uint32_t{mag::dacTo8Bit(screen.palette[3 * reg])} << 16 |
                std::uint32_t{mag::dacTo8Bit(screen.palette[3 * reg + 1])} << 8 |
                mag::dacTo8Bit(screen.palette[3 * reg + 2]);
    }
    // The reference scaler takes 320 × 200 to kLargeWidth × kLargeHeight, and its output must
    // match the decoded PNG.
    mag::SharpScaler scaler;
    scaler.scale(argb, {320, 200}, {kLargeWidth, kLargeHeight});
    const mag::RgbImage decoded = mag::decodePng(png, c.name);
    ASSERT_EQ(decoded.rgb.size(), scaler.output().size() * 3);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < scaler.output().size(); ++i) {
      const std::uint32_t want = scaler.output()[i];
      // Counts pixels, not channels: a pixel with any wrong channel adds 1.
      differing += decoded.rgb[3 * i] != static_cast<std::uint8_t>(want >> 16) ||
                   decoded.rgb[3 * i + 1] != static_cast<std::uint8_t>(want >> 8) ||
                   decoded.rgb[3 * i + 2] != static_cast<std::uint8_t>(want);
    }
    EXPECT_EQ(differing, 0u);
  }
}

// Each screen goes to disk as the reader shows it: an issue of many long articles costs the
// export no more memory than one of short ones.
TEST_F(ExportTest, MemoryStaysFlatInTheNumberOfScreens) {
#if defined(MAG_SANITIZED)
  GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine: peaks are the plain tree's";
#endif
  const fs::path longIssue = *scratch_ / "long";
  fs::copy(issue(), longIssue);
  for (int item : mag::kArticleItems) {
    const fs::path file = longIssue / mag::articleFileName(mag::articleLetter(item));
    auto bytes = mag::readFileBytes(file);
    const std::size_t lines = 250;
    std::vector<std::uint8_t> longer;
    // Each article grows to 250 lines by repeating its own bytes, then is cut to a whole number of
    // lines.
    while (longer.size() < lines * mag::kArticleLineLength)
      longer.insert(longer.end(), bytes.begin(), bytes.end());
    longer.resize(lines * mag::kArticleLineLength);
    mag::writeFileBytes(file, longer);
  }
  fs::create_directory(*scratch_ / "run");
  const auto peak = [&](const fs::path& dir, const std::string& name) {
    // Runs the real binary with two jobs and returns its peak memory in kilobytes.
    const CommandRun run =
        runMagkit({"export", "--quiet", "--jobs", "2", dir.string(), (*scratch_ / name).string()},
                  *scratch_ / "run");
    EXPECT_EQ(run.status, 0) << run.err;
    return run.peakKilobytes;
  };
  const long shortPeak = peak(issue(), "short-out");
  const long longPeak = peak(longIssue, "long-out");
  // With 250 lines in each article, more than 500 screens must be on disk.
  EXPECT_GT(std::distance(fs::directory_iterator(*scratch_ / "long-out" / "screens"),
                          fs::directory_iterator()),
            2 * 250);
  // The bound is 2 × 64 × 1024 KB, that is 128 MiB.
  EXPECT_LT(longPeak, 2 * 64 * 1024);
  // The same bound both ways; the long issue has six times the screens.
  EXPECT_LT(longPeak, shortPeak + 8 * 1024) << "short: " << shortPeak << " KB";
}

// An issue built without article D: the reader skips its cell, and so does the export.
TEST(ExportGap, AMissingArticleHasNoPageAndNoLink) {
  ScratchDir scratch;
  IssueSource source;
  source.texts.erase('D');
  source.descriptions.erase('D');
  source.writeTo(scratch / "src");
  writeIssue(makeIssue(scratch / "src", nullptr), scratch / "issue");
  exportIssues({scratch / "issue"}, scratch / "out", {});
  // There is no page for D, while the next article's page still exists.
  EXPECT_FALSE(fs::exists(scratch / "out" / "articles" / "d.html"));
  EXPECT_TRUE(fs::is_regular_file(scratch / "out" / "articles" / "e.html"));
  const std::string index = mag::readFileText(scratch / "out" / "index.html");
  EXPECT_EQ(index.find("articles/d.html"), std::string::npos);
  for (const std::string& link : linksOf(index)) {
    const std::string file = link.substr(0, link.find('#'));
    // Links that are only an anchor stay inside the index and are skipped.
    if (!file.empty()) {
      EXPECT_TRUE(fs::is_regular_file(scratch / "out" / file)) << link;
    }
  }
}

// export --web, for one issue and for two: the reader's files once at the top, each issue's
// files where its live link says, and every index linking it.
TEST_F(ExportTest, WithTheWebReaderEveryIndexLinksALiveReadingOfTheIssuesOwnFiles) {
  const fs::path kit = *scratch_ / "kit";
  fs::create_directories(kit);
  // Each kit file holds its own name as text, so a copy shows its origin: a read.html reading
  // "index.html" is the kit's index page.
  for (const char* name :
       {"index.html", "issue_path.js", "issue_files.js", "magreader.js", "magreader.wasm"})
    mag::writeFileBytes(kit / name, std::vector<std::uint8_t>(name, name + std::strlen(name)));
  ExportOptions options;
  options.webReader = kit;
  // Captures the optional "../" climb and the issue folder named after ?issue=.
  static const std::regex live(R"re(href="((?:\.\./)?)read\.html\?issue=([^"]*)")re");

  struct Case {
    const char* name;
    std::vector<fs::path> issues;
    std::vector<std::string> indexes;  // relative to OUT
    int liveLinks;
  };
  // With two issues, four live links must appear across the three indexes.
  const std::vector<Case> cases = {
      {"one issue", {issue()}, {"index.html"}, 1},
      {"two issues",
       {issue(), issue()},
       {"index.html", "issue/index.html", "issue-2/index.html"},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path site = *scratch_ / (std::string("web-") + c.name);
    exportIssues(c.issues, site, options);
    // The kit's index.html is copied once to the top as read.html, and the wasm module keeps its
    // name.
    EXPECT_EQ(mag::readFileText(site / "read.html"), "index.html");
    EXPECT_EQ(mag::readFileText(site / "magreader.wasm"), "magreader.wasm");
    int links = 0;
    std::set<std::string> folders;
    for (const std::string& index : c.indexes) {
      const std::string html = mag::readFileText(site / index);
      for (auto it = std::sregex_iterator(html.begin(), html.end(), live);
           it != std::sregex_iterator(); ++it, ++links) {
        // The link climbs to the page at the top; the page reads ?issue= from there.
        const fs::path page = (site / index).parent_path() / (*it)[1].str() / "read.html";
        EXPECT_TRUE(fs::equivalent(page, site / "read.html")) << index;
        const std::string folder = (*it)[2];
        folders.insert(folder);
        // Every issue file must sit in the folder the link names, byte for byte as in the built
        // issue.
        for (const std::string& name : mag::issueFileNames()) {
          EXPECT_EQ(mag::readFileBytes(site / folder / name), mag::readFileBytes(issue() / name))
              << folder << name;
        }
      }
    }
    EXPECT_EQ(links, c.liveLinks);
    // Each issue must get its own folder, so two issues give two different folder names.
    EXPECT_EQ(folders.size(), c.issues.size());
  }

  // Without the reader's files the export says which one is missing and writes nothing.
  fs::remove(kit / "magreader.wasm");
  const fs::path untouched = *scratch_ / "web-missing";
  try {
    exportIssues({issue()}, untouched, options);
    ADD_FAILURE() << "exported without magreader.wasm";
  } catch (const mag::SourceError& e) {
    EXPECT_NE(std::string(e.what()).find("magreader.wasm"), std::string::npos) << e.what();
  }
  // Nothing may be written, not even the index: the missing kit file must stop the export before
  // any page.
  EXPECT_FALSE(fs::exists(untouched / "index.html"));
}

}  // namespace
}  // namespace magkit::test
