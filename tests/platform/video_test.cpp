// The VGA as the reader programs it: planes, map mask, read map select, the window's wrap,
// the start address and the DAC, and the BIOS video functions.
#include "host/frame_clock.h"
#include "test_machine.h"

namespace mag::testing {
namespace {

using VideoTest = PcTest;

// Pages are 0x400 paragraphs apart in the window, which is 16384 bytes of each plane. Pixel x goes
// to plane x % 4 at byte 80 * y + x / 4 of its page: page 1, (5, 7) is plane 1, byte 16384 + 560 +
// 1 = 16945.
TEST_F(VideoTest, PixelOfPageLiesInItsPlaneAtPageOffset) {
  setPlanarMode();
  struct Case {
    int page, x, y;
  } cases[] = {{0, 0, 0}, {0, 319, 199}, {1, 5, 7}, {2, 318, 100}, {3, 3, 199}, {3, 319, 0}};
  for (const auto& c : cases) {
    // The colour mixes page and x so that a write landing on the wrong page reads back
    // differently, and the + 1 keeps it from matching the zeroed planes.
    const std::uint8_t colour = static_cast<std::uint8_t>(c.page * 50 + c.x % 7 + 1);
    const auto segment = static_cast<std::uint16_t>(kVideoSegment + c.page * 0x400);
    const auto offset = static_cast<std::uint16_t>(80 * c.y + (c.x >> 2));
    setMapMask(static_cast<std::uint8_t>(1 << (c.x % 4)));
    pc.pokeVideo(segment, offset, colour);
    const auto planeOffset = static_cast<std::uint16_t>(c.page * 16384 + 80 * c.y + c.x / 4);
    SCOPED_TRACE(::testing::Message() << "page " << c.page << " (" << c.x << "," << c.y << ")");
    for (int plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(pc.vga().plane(plane, planeOffset), plane == c.x % 4 ? colour : 0);
    }
    // Reading back needs the read map to select the same plane the map mask wrote.
    setReadMap(static_cast<std::uint8_t>(c.x % 4));
    EXPECT_EQ(pc.peekVideo(segment, offset), colour);
  }
}

// Each round first zeroes offset 100 in all planes, so 0xAB left over from an earlier mask cannot
// pass for this one.
TEST_F(VideoTest, WritesReachEveryPlaneInTheMapMask) {
  setPlanarMode();
  for (int maskValue : {0x0, 0x1, 0x5, 0xA, 0xF}) {
    const auto mask = static_cast<std::uint8_t>(maskValue);
    setMapMask(0xF);
    pc.pokeVideo(kVideoSegment, 100, 0);
    // Mask bit n enables plane n: 0x5 writes planes 0 and 2, 0xA writes planes 1 and 3, and 0x0
    // writes none.
    setMapMask(mask);
    pc.pokeVideo(kVideoSegment, 100, 0xAB);
    for (int plane = 0; plane < 4; ++plane) {
      setReadMap(static_cast<std::uint8_t>(plane));
      EXPECT_EQ(pc.peekVideo(kVideoSegment, 100), (mask >> plane) & 1 ? 0xAB : 0)
          << "mask " << int(mask) << " plane " << plane;
    }
  }
}

TEST_F(VideoTest, OffsetsWrapInsideTheWindow) {
  setPlanarMode();
  setMapMask(0x1);
  setReadMap(0);
  // AC00:4000 is linear B0000, one past the window: it lands on the window's first byte.
  pc.pokeVideo(0xAC00, 0x4000, 7);
  EXPECT_EQ(pc.vga().plane(0, 0), 7);
  pc.pokeVideo(0xA000, 0xFFFF, 9);
  EXPECT_EQ(pc.vga().plane(0, 0xFFFF), 9);
  pc.pokeVideoWord(0xA000, 0xFFFF, 0x0201);  // the high byte wraps to offset 0
  // The word is little-endian: its low byte 0x01 lands at 0xFFFF and its high byte 0x02 at offset
  // 0, read through plane 0.
  EXPECT_EQ(pc.vga().plane(0, 0xFFFF), 1);
  EXPECT_EQ(pc.peekVideo(0xA000, 0), 2);
}

// outw sends its low byte to the index port and its high byte to the data port: 0x400C puts 0x40
// into CRTC register 0x0C, which then stays selected on the index port.
TEST_F(VideoTest, WordWriteToIndexPortSetsIndexThenData) {
  pc.outw(kCrtcIndex, 0x400C);
  EXPECT_EQ(pc.vga().crtc(kCrtcStartHigh), 0x40);
  EXPECT_EQ(pc.in(kCrtcIndex), kCrtcStartHigh);
  pc.outw(kGraphicsIndex, 0x0304);
  EXPECT_EQ(pc.vga().graphics(kGcReadMapSelect), 3);
}

// Start address 0x4000 is byte 16384 of each plane, the page written at segment A400.
TEST_F(VideoTest, StartAddressShowsFromTheNextRetrace) {
  setPlanarMode();
  setMapMask(0xF);
  pc.pokeVideo(0xA400, 0, 42);  // page 1, pixels 0..3 of the top row
  pc.sleepUntil(vga_timing::retraceStart(0) + 1000, WaitReason::Delay);
  ASSERT_EQ(host.lastPresented().pixels[0], 0);  // page 0 on screen

  pc.sleepUntil(vga_timing::retraceEnd(0) + 1000, WaitReason::Delay);
  // The write comes after retrace 0 has ended, so the screen keeps page 0 until retrace 1 latches
  // the new start.
  pc.outw(kCrtcIndex, 0x400C);
  EXPECT_EQ(host.lastPresented().pixels[0], 0) << "shown before the retrace latched it";
  pc.sleepUntil(vga_timing::retraceStart(1), WaitReason::Delay);
  EXPECT_EQ(host.lastPresented().pixels[0], 42);
  EXPECT_EQ(host.lastPresented().number, 2u);
}

// The fill differs per plane and drifts with the offset through offset / 251, so a pixel read from
// the wrong plane or offset is caught.
TEST_F(VideoTest, LatchedPictureReadsThePlanesInTurnFromTheStartAddress) {
  setPlanarMode();
  for (int plane = 0; plane < 4; ++plane) {
    setMapMask(static_cast<std::uint8_t>(1 << plane));
    for (std::uint32_t offset = 0; offset < kPlaneSize; ++offset) {
      pc.pokeVideo(kVideoSegment, static_cast<std::uint16_t>(offset),
                   static_cast<std::uint8_t>(offset * 7 + offset / 251 + plane * 61));
    }
  }
  // Pages of the reader, an odd start, and starts whose page runs past the planes' end.
  for (const int start : {0x0000, 0x4000, 0xC000, 0x0001, 0xC181, 0xF000, 0xFFFF}) {
    SCOPED_TRACE(::testing::Message() << "start " << std::hex << start);
    pc.outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartHigh | (start & 0xFF00)));
    pc.outw(kCrtcIndex, static_cast<std::uint16_t>(kCrtcStartLow | (start & 0xFF) << 8));
    Frame frame;
    pc.vga().latchInto(frame);
    int wrong = 0;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
      // Pixel i comes from plane i % 4 at start + i / 4, cut to 16 bits: with start 0xFFFF, pixel
      // 4 reads offset 0.
      const auto offset = static_cast<std::uint16_t>(start + i / 4);
      if (frame.pixels[static_cast<std::size_t>(i)] != pc.vga().plane(i % 4, offset) &&
          wrong++ == 0) {
        ADD_FAILURE() << "pixel " << i << " is not plane " << i % 4 << " at " << int{offset};
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(VideoTest, StartAddressWrittenLateStillMissesARetraceThatBegan) {
  setPlanarMode();
  setMapMask(0xF);
  pc.pokeVideo(0xA400, 0, 42);
  // The clock has passed a retrace the program never polled; the write comes after it.
  host.sleepUntil(vga_timing::retraceEnd(0), WaitReason::Delay, pc.input());
  // host.sleepUntil moved the clock without any call to Pc, so the only frame presented is the one
  // from retrace 0, and the late write does not change it.
  pc.outw(kCrtcIndex, 0x400C);
  ASSERT_EQ(host.presentCount(), 1u);
  EXPECT_EQ(host.lastPresented().pixels[0], 0);
}

// Function 1012h loads CX registers starting at BX from ES:DX, three bytes each, keeping the low
// six bits: register 100's green is (301 * 7) & 0x3F = 59. A count of 255 covers registers 0 to
// 254, so register 255 keeps its value.
TEST_F(VideoTest, DacTakesSixBitValuesFromMemoryAndKeepsRegister255) {
  setMode(0x13);
  const auto before255 = pc.vga().dac(255);
  EXPECT_EQ(before255, (std::array<std::uint8_t, 3>{0, 0, 0}));
  const FarPtr table = pc.getMem(768);
  // memory gives write access to the heap block that the palette call reads from.
  auto bytes = pc.memory(table, 768);
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  Registers r;
  r.ax = 0x1012;
  r.bx = 0;
  r.cx = 255;
  r.es = table.segment;
  r.dx = table.offset;
  const Registers sent = r;
  pc.intr(0x10, r);
  EXPECT_EQ(r, sent) << "the palette call returns nothing";
  for (int reg : {0, 1, 100, 254}) {
    const auto c = pc.vga().dac(reg);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], (reg * 3 + i) * 7 & 0x3F) << reg;
  }
  EXPECT_EQ(pc.vga().dac(255), before255);
}

// A set of mode 13h zeroes the planes and sets the map mask to 0x0F and the start address to 0,
// whatever the planar setup left.
TEST_F(VideoTest, ModeSetsClearMemoryAsTheBiosDoes) {
  setPlanarMode();
  setMapMask(0xF);
  pc.pokeVideo(0xA000, 123, 5);
  setMode(0x13);
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(pc.vga().plane(plane, 123), 0);
  EXPECT_EQ(pc.vga().sequencer(kSeqMapMask), 0x0F);
  EXPECT_EQ(pc.vga().startAddress(), 0);

  for (int modeValue : {0x02, 0x03}) {
    const auto mode = static_cast<std::uint8_t>(modeValue);
    Registers r;
    r.ax = 0x0905;  // scribble on page 5 first
    r.bx = 0x050F;
    r.cx = 3;
    setMode(mode);
    pc.intr(0x10, r);
    Registers select;
    // 0x0503 makes page 3 active, so the second mode set must also bring the active page back to
    // 0.
    select.ax = 0x0503;
    pc.intr(0x10, select);
    setMode(mode);
    EXPECT_EQ(pc.vga().activePage(), 0);
    // Every text page must read as spaces with attribute 0x07 and have its cursor at 0, 0. Only
    // the four corners of each page are sampled.
    for (int page = 0; page < kTextPages; ++page) {
      EXPECT_EQ(pc.vga().cursorColumn(page), 0);
      EXPECT_EQ(pc.vga().cursorRow(page), 0);
      for (int row : {0, 24}) {
        for (int column : {0, 79}) {
          EXPECT_EQ(pc.vga().textChar(page, column, row), ' ');
          EXPECT_EQ(pc.vga().textAttr(page, column, row), 0x07);
        }
      }
    }
  }
}

// Function 02h sets page BH's cursor. Function 09h writes AL CX times with attribute BL, so three
// copies from column 78 fill columns 78 and 79 and wrap to column 0 of row 11.
TEST_F(VideoTest, WriteCharacterRepeatsFromThePageCursorWithoutMovingIt) {
  Registers cursor;
  cursor.ax = 0x0200;
  cursor.bx = 0x0100;  // page 1
  cursor.dx = 0x0A4E;  // row 10, column 78
  pc.intr(0x10, cursor);
  Registers write;
  write.ax = 0x09B0;
  write.bx = 0x010F;
  write.cx = 3;  // runs over into the next row
  pc.intr(0x10, write);
  EXPECT_EQ(pc.vga().textChar(1, 78, 10), 0xB0);
  EXPECT_EQ(pc.vga().textChar(1, 79, 10), 0xB0);
  EXPECT_EQ(pc.vga().textChar(1, 0, 11), 0xB0);
  EXPECT_EQ(pc.vga().textAttr(1, 0, 11), 0x0F);
  EXPECT_EQ(pc.vga().textChar(1, 1, 11), ' ');
  EXPECT_EQ(pc.vga().textChar(0, 78, 10), ' ') << "page 0 untouched";
  // The cursor stays where function 02h put it.
  EXPECT_EQ(pc.vga().cursorColumn(1), 78);
  EXPECT_EQ(pc.vga().cursorRow(1), 10);
  EXPECT_EQ(write.cx, 3) << "fields keep their values";
}

// Function 09h writes 'A' at page 1's cursor, still at 0, 0. Function 05h changes activePage at
// once, but the screen shows page 1 only from the next retrace.
TEST_F(VideoTest, SelectPageShowsThatTextPageFromTheNextRetrace) {
  Registers write;
  write.ax = 0x0941;
  write.bx = 0x010F;
  write.cx = 1;
  pc.intr(0x10, write);
  Registers select;
  select.ax = 0x0501;
  pc.intr(0x10, select);
  EXPECT_EQ(pc.vga().activePage(), 1);
  pc.sleepUntil(vga_timing::retraceStart(0), WaitReason::Delay);
  const Frame& frame = host.lastPresented();
  EXPECT_EQ(frame.kind, Frame::Kind::Text);
  EXPECT_EQ(frame.textPage, 1);
  EXPECT_EQ(frame.chars[0], 'A');
  EXPECT_EQ(frame.attrs[0], 0x0F);
}

TEST_F(VideoTest, UnknownVideoFunctionsLeaveEverythingAlone) {
  Registers r;
  r.ax = 0x0E41;  // teletype output: never used by the reader
  r.bx = 0x1234;
  const Registers sent = r;
  pc.intr(0x10, r);
  // An unknown function returns every register as sent and writes nothing to the screen.
  EXPECT_EQ(r, sent);
  EXPECT_EQ(pc.vga().textChar(0, 0, 0), ' ');
  setMode(0x04);  // a CGA mode the emulated BIOS does not offer
  // The refused mode leaves the text mode the machine started in.
  EXPECT_EQ(pc.vga().mode(), Vga::Mode::Text03);
}

}  // namespace
}  // namespace mag::testing
