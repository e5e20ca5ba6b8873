// Article pages: what one render leaves on both article pages for files of every length that
// matters, and the sizes the reader takes from files past the longest article.
#include "text/article.h"

#include "article_model.h"

namespace mag::testing {
namespace {

// One render to check: the file's lines, the index of the line at the top of the screen, and a
// name for the instantiated case.
struct RenderCase {
  const char* name;
  std::vector<ArticleLine> lines;
  std::size_t topLine;
};

// Two lines whose first holds raw line feeds and a carriage return; the model draws each byte as a
// glyph and pads the line with spaces, so no byte there breaks the line.
std::vector<ArticleLine> withControlCodes() {
  std::vector<ArticleLine> lines = articleLines(2);
  lines[0] = {'a', '\n', 'b', '\r', 'c', '\n', '\n'};
  return lines;
}

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, BothArticlePagesShowTheScreenFromTheTop) {
  const RenderCase& c = GetParam();
  ReaderMachine m;
  m.prepareScreens();
  openArticle(m, c.lines);
  // Old pixels inside the text area go; those around it stay.
  const Point inside[] = {{1, 42}, {319, 170}, {300, 100}, {5, 169}};
  // Each lies one pixel past the cleared area of x 1..319, y 42..170.
  const Point outside[] = {{0, 100}, {1, 41}, {1, 171}, {319, 171}};
  for (std::uint8_t p : {std::uint8_t{0}, std::uint8_t{1}}) {
    SetDrawPage(m.st, p);
    for (Point q : inside)
      PutPixel(m.pc, m.st, static_cast<std::int16_t>(q.x), static_cast<std::int16_t>(q.y), 250);
    for (Point q : outside)
      PutPixel(m.pc, m.st, static_cast<std::int16_t>(q.x), static_cast<std::int16_t>(q.y), 250);
  }
  // The top counts bytes, 47 to a line: topLine 16 gives 752.
  m.st.ArticleTop = static_cast<std::int16_t>(47 * c.topLine);
  // Any other page beforehand; the render must leave page 1 current whatever came before.
  m.st.CurrentPage = 3;
  RenderArticlePage(m.pc, m.st);

  Page expected = articleModel(m.articlePicture(), c.lines, c.topLine);
  for (Point q : outside) setPixel(expected, q.x, q.y, 250);
  EXPECT_TRUE(samePage(m.page(0), expected));
  EXPECT_TRUE(samePage(m.page(1), expected));
  // Menu pages 2 and 3 keep their picture.
  EXPECT_TRUE(samePage(m.page(2), m.menuPicture()));
  EXPECT_TRUE(samePage(m.page(3), m.menuPicture()));
  // The render ends drawing on page 1 while page 0 is shown.
  EXPECT_EQ(m.st.CurrentPage, 1);
  EXPECT_EQ(m.drawPage(), 1);
  EXPECT_EQ(m.shownPage(), 0);
  // 700 lines are 32900 bytes, which reads as 32007, the size of 681 lines.
  EXPECT_EQ(m.st.ArticleSize, articleSizeOf(static_cast<std::int32_t>(47 * c.lines.size())));
  EXPECT_EQ(m.st.ArticleTop, 47 * static_cast<int>(c.topLine));
  EXPECT_TRUE(m.st.LineText.empty());
}

const RenderCase kRenderCases[] = {
    {.name = "OneLine", .lines = articleLines(1), .topLine = 0},
    {.name = "Exactly16Lines", .lines = articleLines(16), .topLine = 0},
    {.name = "Line17WaitsForAMove", .lines = articleLines(17), .topLine = 0},
    {.name = "TwentyLinesFromTheTop", .lines = articleLines(20), .topLine = 0},
    {.name = "TwentyLinesSecondScreen", .lines = articleLines(20), .topLine = 16},
    {.name = "LineFeedAndCarriageReturnDrawnAsGlyphs", .lines = withControlCodes(), .topLine = 0},
    // Past 681 lines the file reads as its first 681: line 681 stands alone.
    {.name = "LongerThan681LinesEndsAtLine681", .lines = articleLines(700), .topLine = 680},
};
INSTANTIATE_TEST_SUITE_P(Files, RenderTest, ::testing::ValuesIn(kRenderCases), CaseName());

// Sizes follow the byte count up to 32007 (681 lines of 47) and stay there above it; 65536 + 47
// would give 47 if only the low 16 bits counted.
TEST(ArticleSizeTest, FilesPastTheLongestArticleReadAsIts681Lines) {
  const std::pair<std::int32_t, std::int16_t> cases[] = {
      {0, 0},         {47, 47},       {752, 752},          {32007, 32007},
      {32008, 32007}, {40000, 32007}, {65536 + 47, 32007}, {1'000'000, 32007}};
  for (const auto& [bytes, size] : cases)
    EXPECT_EQ(articleSizeOf(bytes), size) << bytes << " bytes";
}

}  // namespace
}  // namespace mag::testing
