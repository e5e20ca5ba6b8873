#include "tracker_fixture.h"

#include <algorithm>
#include <string_view>

namespace mag::testing {

namespace {

constexpr std::size_t kSquareLength = 32;

// Little-endian bytes written at the end or patched in place.
struct Bytes {
  std::vector<std::uint8_t> data;

  std::size_t size() const { return data.size(); }
  void u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8(v >> 8 & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void text(std::string_view s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void zeros(std::size_t n) { data.insert(data.end(), n, 0); }
  void padTo(std::size_t multiple) {
    while (data.size() % multiple != 0) u8(0);
  }
  void put16(std::size_t at, unsigned v) {
    data[at] = static_cast<std::uint8_t>(v & 0xFF);
    data[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
  }
  void put32(std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
};

// A square wave as signed 8-bit values.
std::uint8_t squareAt(std::size_t i) { return i < kSquareLength / 2 ? 0x50 : 0xB0; }

}  // namespace

std::vector<std::uint8_t> s3mModule() {
  Bytes b;
  b.text("square s3m", 28);
  b.u8(0x1A);
  b.u8(16);  // a Scream Tracker 3 module
  b.zeros(2);
  b.u16(2);  // orders
  b.u16(1);  // instruments
  b.u16(1);  // patterns
  b.u16(0);  // flags
  b.u16(0x1320);
  b.u16(2);  // unsigned samples
  b.text("SCRM", 4);
  b.u8(64);    // global volume
  b.u8(6);     // speed
  b.u8(125);   // tempo
  b.u8(0xB0);  // stereo, master volume 48
  b.u8(0);
  b.u8(0);  // no panning table
  b.zeros(8);
  b.u16(0);
  for (unsigned c = 0; c < 32; ++c) b.u8(c < 4 ? c : 255);
  b.u8(0);    // the one pattern
  b.u8(255);  // end of song
  const std::size_t instrumentPointer = b.size();
  b.u16(0);
  const std::size_t patternPointer = b.size();
  b.u16(0);
  b.padTo(16);

  const std::size_t instrument = b.size();
  b.put16(instrumentPointer, static_cast<unsigned>(instrument / 16));
  b.u8(1);  // a sample
  b.text("square.raw", 12);
  const std::size_t memseg = b.size();
  b.zeros(3);
  b.u32(kSquareLength);
  b.u32(0);
  b.u32(kSquareLength);  // loop end
  b.u8(64);
  b.u8(0);
  b.u8(0);
  b.u8(1);  // looped
  b.u32(8363);
  b.zeros(12);
  b.text("square", 28);
  b.text("SCRS", 4);
  b.padTo(16);

  const std::size_t pattern = b.size();
  b.put16(patternPointer, static_cast<unsigned>(pattern / 16));
  b.u16(0);        // packed length, patched below
  b.u8(0x20 | 0);  // channel 0: note and instrument
  b.u8(0x40);      // C-4
  b.u8(1);
  b.u8(0);  // end of row 0
  for (int row = 1; row < 64; ++row) b.u8(0);
  b.put16(pattern, static_cast<unsigned>(b.size() - pattern));
  b.padTo(16);

  const std::size_t sample = b.size();
  b.data[memseg] = static_cast<std::uint8_t>(sample / 16 >> 16);
  b.put16(memseg + 1, static_cast<unsigned>(sample / 16 & 0xFFFF));
  for (std::size_t i = 0; i < kSquareLength; ++i) b.u8(squareAt(i) ^ 0x80);  // unsigned
  return b.data;
}

std::vector<std::uint8_t> xmModule(std::uint32_t sampleBytes) {
  Bytes b;
  b.text("Extended Module: ", 17);
  b.text("square xm", 20);
  b.u8(0x1A);
  b.text("magreader tests", 20);
  b.u16(0x0104);
  b.u32(276);  // header size from here
  b.u16(1);    // song length
  b.u16(0);    // restart
  b.u16(4);    // channels
  b.u16(1);    // patterns
  b.u16(1);    // instruments
  b.u16(1);    // linear frequencies
  b.u16(6);
  b.u16(125);
  b.zeros(256);  // order table: pattern 0

  // The pattern, packed: a note with its instrument on channel 0 of row 0, all else empty.
  Bytes rows;
  rows.u8(0x80 | 0x01 | 0x02);
  rows.u8(49);  // C-4
  rows.u8(1);
  for (int cell = 1; cell < 4 * 64; ++cell) rows.u8(0x80);
  b.u32(9);
  b.u8(0);
  b.u16(64);
  b.u16(static_cast<unsigned>(rows.size()));
  b.data.insert(b.data.end(), rows.data.begin(), rows.data.end());

  b.u32(263);
  b.text("square", 22);
  b.u8(0);
  b.u16(1);   // samples
  b.u32(40);  // sample header size
  b.zeros(96 + 48 + 48 + 2 + 6 + 2 + 4);
  b.u16(0);  // fade-out
  b.zeros(22);
  b.u32(sampleBytes);
  b.u32(0);
  b.u32(sampleBytes);
  b.u8(64);
  b.u8(0);
  b.u8(1);  // forward loop, 8-bit
  b.u8(128);
  b.u8(0);
  b.u8(0);
  b.text("square", 22);
  std::uint8_t previous = 0;
  for (std::size_t i = 0; i < sampleBytes; ++i) {  // stored as differences
    const std::uint8_t value = squareAt(i % kSquareLength);
    b.u8(static_cast<std::uint8_t>(value - previous));
    previous = value;
  }
  return b.data;
}

namespace {

std::vector<std::uint8_t> impulseModule(std::uint32_t length, bool packed) {
  Bytes b;
  b.text("IMPM", 4);
  b.text("square it", 26);
  b.u16(0x1004);
  b.u16(2);  // orders
  b.u16(0);  // instruments: sample mode
  b.u16(1);  // samples
  b.u16(1);  // patterns
  b.u16(0x0214);
  b.u16(0x0200);
  b.u16(0x01 | 0x08);  // stereo, linear slides
  b.u16(0);
  b.u8(128);
  b.u8(48);
  b.u8(6);
  b.u8(125);
  b.u8(128);
  b.u8(0);
  b.u16(0);
  b.u32(0);
  b.u32(0);
  for (int c = 0; c < 64; ++c) b.u8(32);              // centre
  for (int c = 0; c < 64; ++c) b.u8(c < 4 ? 64 : 0);  // volume
  b.u8(0);
  b.u8(255);
  const std::size_t samplePointer = b.size();
  b.u32(0);
  const std::size_t patternPointer = b.size();
  b.u32(0);

  const std::size_t sample = b.size();
  b.put32(samplePointer, static_cast<std::uint32_t>(sample));
  b.text("IMPS", 4);
  b.text("square.raw", 12);
  b.u8(0);
  b.u8(64);
  b.u8(0x01 | 0x10 | (packed ? 0x08 : 0));  // present, looped, maybe compressed
  b.u8(64);
  b.text("square", 26);
  b.u8(1);  // signed
  b.u8(0);
  b.u32(length);
  b.u32(0);
  b.u32(length);
  b.u32(8363);
  b.u32(0);
  b.u32(0);
  const std::size_t dataPointer = b.size();
  b.u32(0);
  b.zeros(4);

  const std::size_t pattern = b.size();
  b.put32(patternPointer, static_cast<std::uint32_t>(pattern));
  Bytes rows;
  rows.u8(0x80 | 1);  // channel 1 with a mask
  rows.u8(0x01 | 0x02);
  rows.u8(60);  // C-5
  rows.u8(1);
  for (int row = 0; row < 64; ++row) rows.u8(0);
  b.u16(static_cast<unsigned>(rows.size()));
  b.u16(64);
  b.zeros(4);
  b.data.insert(b.data.end(), rows.data.begin(), rows.data.end());

  b.put32(dataPointer, static_cast<std::uint32_t>(b.size()));
  if (packed) {
    // One block header and a few bytes: the rest of the declared length is not there.
    b.u16(8);
    b.zeros(8);
  } else {
    for (std::size_t i = 0; i < length; ++i) b.u8(squareAt(i % kSquareLength));
  }
  return b.data;
}

}  // namespace

std::vector<std::uint8_t> itModule() { return impulseModule(kSquareLength, false); }

std::vector<std::uint8_t> itModuleWithPackedSample(std::uint32_t declaredLength) {
  return impulseModule(declaredLength, true);
}

}  // namespace mag::testing
