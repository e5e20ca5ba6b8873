// The four planar pages: what each operation leaves on every page, which page is drawn on and
// which is shown, and when ShowPage and WaitRetraceEnd return on the frame clock.
#include "display/planar.h"

#include <functional>

#include "host/frame_clock.h"
#include "reader_machine.h"

namespace mag::testing {
namespace {

namespace vt = vga_timing;

// One expected colour at (x, y) of one of the four pages.
struct Pixel {
  int page, x, y;
  std::uint8_t colour;
};

// act runs the operations on a fresh planar machine; drawPage and shownPage are the expected page
// numbers afterwards.
struct PlanarCase {
  const char* name;
  std::function<void(Pc&, State&)> act;
  std::vector<Pixel> expect;  // every non-zero pixel of all four pages, and chosen zeros
  int drawPage;
  int shownPage;
};

// Every put selects its page first, so after a run of puts the drawing page is the page of the
// last put, unless the case changes it afterwards.
void put(Pc& pc, State& st, int page, int x, int y, std::uint8_t colour) {
  SetDrawPage(st, static_cast<std::uint8_t>(page));
  PutPixel(pc, st, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), colour);
}

// Colours the nine pixels with x and y from 4 to 6, through put, so the drawing page is left on
// page.
void block3x3(Pc& pc, State& st, int page, std::uint8_t colour) {
  for (int y = 4; y <= 6; ++y) {
    for (int x = 4; x <= 6; ++x) put(pc, st, page, x, y, colour);
  }
}

std::vector<Pixel> block3x3Pixels(int page, std::uint8_t colour) {
  std::vector<Pixel> out;
  for (int y = 4; y <= 6; ++y) {
    for (int x = 4; x <= 6; ++x) out.push_back({page, x, y, colour});
  }
  return out;
}

// Only changes an entry already in the list; a pixel that matches no entry is not appended.
std::vector<Pixel> withPixel(std::vector<Pixel> pixels, Pixel p) {
  for (Pixel& q : pixels) {
    if (q.page == p.page && q.x == p.x && q.y == p.y) q.colour = p.colour;
  }
  return pixels;
}

// Each parameter gets a new ReaderMachine switched to planar mode in SetUp, so no case sees
// another case's pixels.
class PlanarTest : public ::testing::TestWithParam<PlanarCase> {
 protected:
  ReaderMachine m;
  void SetUp() override { InitPlanarMode(m.pc, m.st); }
};

// The count of non-zero pixels over all four pages must equal the count of non-zero entries in
// expect, so any stray write anywhere fails the case, not only a wrong listed pixel.
TEST_P(PlanarTest, PagesAfterTheOperations) {
  const PlanarCase& c = GetParam();
  c.act(m.pc, m.st);
  EXPECT_EQ(m.drawPage(), c.drawPage);
  // For example, shownPage 2 expects start address 0x8000.
  EXPECT_EQ(m.pc.vga().startAddress(), c.shownPage * 0x4000) << "start address low byte stays 0";

  int nonZero = 0;
  for (int page = 0; page < kPages; ++page) {
    const Page p = m.page(page);
    for (std::uint8_t v : p) nonZero += v != 0;
  }
  int expectedNonZero = 0;
  for (const Pixel& px : c.expect) {
    expectedNonZero += px.colour != 0;
    EXPECT_EQ(m.pixel(px.page, px.x, px.y), px.colour)
        << "page " << px.page << " (" << px.x << "," << px.y << ") in the planes";
    // GetPixel reads from the drawing page, so each listed pixel switches to its page; this
    // happens only after drawPage was checked above.
    SetDrawPage(m.st, static_cast<std::uint8_t>(px.page));
    EXPECT_EQ(
        GetPixel(m.pc, m.st, static_cast<std::int16_t>(px.x), static_cast<std::int16_t>(px.y)),
        px.colour)
        << "page " << px.page << " (" << px.x << "," << px.y << ") through GetPixel";
  }
  EXPECT_EQ(nonZero, expectedNonZero) << "pixels written where no case wrote them";
  EXPECT_EQ(m.pc.vga().unmodelledWrites(), 0u);
}

// The three pixels cover both corners of the page, (0, 0) and (319, 199), and one interior point.
const std::vector<Pixel> kPageTwoPixels = {{2, 7, 9, 33}, {2, 319, 199, 34}, {2, 0, 0, 35}};

INSTANTIATE_TEST_SUITE_P(
    Table, PlanarTest,
    ::testing::Values(
        PlanarCase{
            .name = "FreshModeAllZeroPageZeroShown",
            .act = [](Pc&, State&) {},
            .expect = {{0, 0, 0, 0}, {1, 319, 199, 0}, {2, 160, 100, 0}, {3, 3, 0, 0}},
            .drawPage = 0,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "PutAndGetOnTwoPages",
            .act =
                [](Pc& pc, State& st) {
                  // The same coordinates on two pages hold different colours, and pages 0 and 2
                  // stay zero there.
                  put(pc, st, 1, 17, 33, 5);
                  put(pc, st, 3, 17, 33, 9);
                },
            .expect = {{1, 17, 33, 5}, {3, 17, 33, 9}, {0, 17, 33, 0}, {2, 17, 33, 0}},
            .drawPage = 3,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "FourPixelsShareAByte",
            .act =
                [](Pc& pc, State& st) {
                  // Pixels x = 40 to 43 are written, then x = 41 is rewritten; its neighbours must
                  // keep 11, 13 and 14.
                  for (int i = 0; i < 4; ++i)
                    put(pc, st, 2, 40 + i, 7, static_cast<std::uint8_t>(11 + i));
                  put(pc, st, 2, 41, 7, 20);
                },
            .expect = {{2, 40, 7, 11}, {2, 41, 7, 20}, {2, 42, 7, 13}, {2, 43, 7, 14}},
            .drawPage = 2,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "OnePixelClear",
            .act =
                [](Pc& pc, State& st) {
                  // ClearRectangle is passed page 1 while the drawing page is 3; the expected
                  // drawing page of 1 shows that it switches to its page argument.
                  block3x3(pc, st, 1, 6);
                  SetDrawPage(st, 3);
                  st.ClearRect = {5, 5, 5, 5};
                  // The one-pixel rectangle clears only (5, 5); the other eight block pixels keep
                  // colour 6.
                  ClearRectangle(pc, st, 1);
                },
            .expect = withPixel(block3x3Pixels(1, 6), {1, 5, 5, 0}),
            .drawPage = 1,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "EmptyClearAcrossSetsTheDrawingPage",
            .act =
                [](Pc& pc, State& st) {
                  block3x3(pc, st, 2, 6);
                  SetDrawPage(st, 0);
                  // Reversed horizontal bounds clear nothing, yet the drawing page still becomes
                  // page 2.
                  st.ClearRect = {6, 4, 4, 6};
                  ClearRectangle(pc, st, 2);
                },
            .expect = block3x3Pixels(2, 6),
            .drawPage = 2,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "EmptyClearDownSetsTheDrawingPage",
            .act =
                [](Pc& pc, State& st) {
                  block3x3(pc, st, 3, 6);
                  SetDrawPage(st, 1);
                  // Here the vertical bounds are reversed instead; again nothing is cleared and
                  // the drawing page becomes 3.
                  st.ClearRect = {4, 6, 6, 4};
                  ClearRectangle(pc, st, 3);
                },
            .expect = block3x3Pixels(3, 6),
            .drawPage = 3,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "CopyOntoItself",
            .act =
                [](Pc& pc, State& st) {
                  for (const Pixel& p : kPageTwoPixels) put(pc, st, p.page, p.x, p.y, p.colour);
                  SetDrawPage(st, 0);
                  // Copying page 2 onto itself must keep its pixels, leave CurrentPage at 1, and
                  // set the drawing page to the target.
                  st.SourcePage = st.TargetPage = 2;
                  st.CurrentPage = 1;
                  CopyPage(pc, st);
                  EXPECT_EQ(st.CurrentPage, 1);
                },
            .expect = kPageTwoPixels,
            .drawPage = 2,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "CopyToTheOtherPageOfThePair",
            .act =
                [](Pc& pc, State& st) {
                  // After the copy, pages 2 and 3 hold the same three pixels, and the drawing page
                  // is the target page 3.
                  for (const Pixel& p : kPageTwoPixels) put(pc, st, p.page, p.x, p.y, p.colour);
                  st.SourcePage = 2;
                  st.TargetPage = 3;
                  CopyPage(pc, st);
                },
            .expect = {{2, 7, 9, 33},
                       {2, 319, 199, 34},
                       {2, 0, 0, 35},
                       {3, 7, 9, 33},
                       {3, 319, 199, 34},
                       {3, 0, 0, 35}},
            .drawPage = 3,
            .shownPage = 0,
        },
        PlanarCase{
            .name = "SetDrawPageLeavesTheShownPage",
            .act =
                [](Pc& pc, State& st) {
                  // Both orders of ShowPage and SetDrawPage are tested, so neither call may
                  // disturb the other page number.
                  ShowPage(pc, 2);
                  SetDrawPage(st, 1);
                },
            .expect = {},
            .drawPage = 1,
            .shownPage = 2,
        },
        PlanarCase{
            .name = "ShowPageLeavesTheDrawingPage",
            .act =
                [](Pc& pc, State& st) {
                  SetDrawPage(st, 3);
                  ShowPage(pc, 1);
                },
            .expect = {},
            .drawPage = 3,
            .shownPage = 1,
        },
        // Without the mend, (0, 205) on page 0 would land on page 1's first row, and (0, 220) on
        // page 3 would wrap round the window onto page 0.
        PlanarCase{
            .name = "OffThePageNeverWritten",
            .act =
                [](Pc& pc, State& st) {
                  // Every put here lies outside 0–319 × 0–199; none may write. The zeros listed in
                  // expect probe the places a wrapped address would reach, and the non-zero count
                  // catches any write elsewhere.
                  put(pc, st, 0, 0, 205, 7);
                  put(pc, st, 0, 320, 0, 7);
                  put(pc, st, 0, -1, 5, 7);
                  put(pc, st, 1, 5, -1, 7);
                  put(pc, st, 2, 0, 200, 7);
                  put(pc, st, 3, 0, 220, 7);
                  put(pc, st, 3, 400, 199, 7);
                },
            .expect = {{1, 64, 0, 0}, {0, 0, 15, 0}, {1, 0, 4, 0}},
            .drawPage = 3,
            .shownPage = 0,
        }),
    CaseName());

// Off-page reads must return 0 even when the wrapped address holds a real pixel; the final read of
// 9 on page 1 proves that pixel was planted.
TEST(PlanarOffPage, ReadsZeroWhereTheWrapWouldFindAnotherPage) {
  ReaderMachine m;
  InitPlanarMode(m.pc, m.st);
  put(m.pc, m.st, 1, 64, 0, 9);  // where (0, 205) of page 0 would read
  put(m.pc, m.st, 0, 0, 15, 8);  // where (0, 220) of page 3 would read
  SetDrawPage(m.st, 0);
  EXPECT_EQ(GetPixel(m.pc, m.st, 0, 205), 0);
  EXPECT_EQ(GetPixel(m.pc, m.st, -4, 0), 0);
  SetDrawPage(m.st, 3);
  EXPECT_EQ(GetPixel(m.pc, m.st, 0, 220), 0);
  EXPECT_EQ(GetPixel(m.pc, m.st, 320, 0), 0);
  SetDrawPage(m.st, 1);
  EXPECT_EQ(GetPixel(m.pc, m.st, 64, 0), 9);
}

// SetPages(draw, shown) sets the drawing page and CurrentPage to its first argument and shows the
// second, returning at the start of a retrace.
TEST(PagePairs, SetPagesDrawsOnOneShowsTheOtherAtTheRetrace) {
  ReaderMachine m;
  InitPlanarMode(m.pc, m.st);
  SetPages(m.pc, m.st, 1, 0);
  EXPECT_EQ(m.drawPage(), 1);
  EXPECT_EQ(m.st.CurrentPage, 1);
  EXPECT_EQ(m.shownPage(), 0);
  SetPages(m.pc, m.st, 0, 1);
  EXPECT_EQ(m.drawPage(), 0);
  EXPECT_EQ(m.st.CurrentPage, 0);
  EXPECT_EQ(m.shownPage(), 1);
  EXPECT_EQ(m.pc.now(), vt::retraceStart(vt::frameAt(m.pc.now())));
}

// The expected twins are 1 for kArticlePage, 0 for kArticleTwinPage, 3 for kMenuPage and 2 for
// kMenuTwinPage.
TEST(PagePairs, APagesTwinIsTheOtherPageOfItsPair) {
  struct TwinCase {
    std::uint8_t page, twin;
  };
  const TwinCase cases[] = {
      {kArticlePage, 1}, {kArticleTwinPage, 0}, {kMenuPage, 3}, {kMenuTwinPage, 2}};
  for (const TwinCase& c : cases) EXPECT_EQ(twinPage(c.page), c.twin) << "page " << int{c.page};
}

// When the call is made, relative to frame f of the clock, and when it must return.
struct RetraceCase {
  const char* name;
  bool show;            // ShowPage, else WaitRetraceEnd
  bool samePage;        // ShowPage of the page already displayed
  bool inRetrace;       // called while a retrace is in progress
  bool returnsAtStart;  // at the next retrace's start, else at a retrace's end
  int frameOffset;      // of the frame whose retrace it returns at
};

class RetraceTest : public ::testing::TestWithParam<RetraceCase> {};

// The pixel (100, 50) = 42 on page 2 lets the captured frame prove that page 2 was the page on
// screen when ShowPage returned.
TEST_P(RetraceTest, ReturnsOnTheFrameClock) {
  const RetraceCase& c = GetParam();
  ReaderMachine m;
  InitPlanarMode(m.pc, m.st);
  put(m.pc, m.st, 2, 100, 50, 42);
  if (c.samePage) ShowPage(m.pc, 2);
  // Aiming three frames ahead keeps the target after the current time, so sleepUntil moves the
  // clock forward to it; the 1000 ns margin lands just inside the chosen phase.
  const std::int64_t f = vt::frameAt(m.pc.now()) + 3;
  const Nanos at = c.inRetrace ? vt::retraceStart(f) + 1000 : vt::frameStart(f) + 1000;
  m.pc.sleepUntil(at, WaitReason::Delay);
  // The ASSERT confirms that the sleep landed in the phase the case describes, inside or outside a
  // retrace, before the call under test.
  ASSERT_EQ(vt::inRetrace(m.pc.now()), c.inRetrace);
  const std::uint64_t retraces = m.pc.retraceCount();

  if (c.show) {
    ShowPage(m.pc, 2);
  } else {
    WaitRetraceEnd(m.pc);
  }
  const Nanos expected =
      c.returnsAtStart ? vt::retraceStart(f + c.frameOffset) : vt::retraceEnd(f + c.frameOffset);
  EXPECT_EQ(m.pc.now(), expected);
  // One retrace passes when the call returns at a retrace start or waits from between retraces;
  // none passes when WaitRetraceEnd, called inside a retrace, returns at that retrace's end.
  EXPECT_EQ(m.pc.retraceCount() - retraces, c.returnsAtStart || !c.inRetrace ? 1u : 0u);
  if (c.show) {
    // The retrace it returns at latched the new page.
    EXPECT_EQ(m.pc.lastFrame().time, expected);
    // Index 50 * kScreenWidth + 100 is the planted pixel in the frame's flat pixel array.
    EXPECT_EQ(m.pc.lastFrame().pixels[50 * kScreenWidth + 100], 42);
    EXPECT_EQ(m.drawPage(), 2) << "ShowPage keeps the drawing page";
  }
}

// Taken together, the cases require that ShowPage always returns at a retrace start, the next one
// if it is called during a retrace, even for the page already shown, and that WaitRetraceEnd
// returns at frame f's retrace end from either phase.
const RetraceCase kRetraceCases[] = {
    {
        .name = "ShowBetweenRetraces",
        .show = true,
        .samePage = false,
        .inRetrace = false,
        .returnsAtStart = true,
        .frameOffset = 0,
    },
    {
        .name = "ShowDuringARetraceWaitsForTheNext",
        .show = true,
        .samePage = false,
        .inRetrace = true,
        .returnsAtStart = true,
        .frameOffset = 1,
    },
    {
        .name = "ShowThePageAlreadyShown",
        .show = true,
        .samePage = true,
        .inRetrace = false,
        .returnsAtStart = true,
        .frameOffset = 0,
    },
    {
        .name = "ShowThePageAlreadyShownDuringARetrace",
        .show = true,
        .samePage = true,
        .inRetrace = true,
        .returnsAtStart = true,
        .frameOffset = 1,
    },
    {
        .name = "EndBetweenRetraces",
        .show = false,
        .samePage = false,
        .inRetrace = false,
        .returnsAtStart = false,
        .frameOffset = 0,
    },
    {
        .name = "EndDuringARetraceIsThatRetracesEnd",
        .show = false,
        .samePage = false,
        .inRetrace = true,
        .returnsAtStart = false,
        .frameOffset = 0,
    },
};

INSTANTIATE_TEST_SUITE_P(Clock, RetraceTest, ::testing::ValuesIn(kRetraceCases), CaseName());

}  // namespace
}  // namespace mag::testing
