// A fresh headless PC in a temporary magazine directory, for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "temp_dir.h"

namespace mag::testing {

class PcTest : public ::testing::Test {
 protected:
  TempDir dir;
  HeadlessHost host;
  Pc pc{host, dir.path()};

  Registers call(std::uint8_t interrupt, Registers regs) {
    pc.intr(interrupt, regs);
    return regs;
  }
  void setMode(std::uint8_t mode) {
    Registers r;
    r.ax = mode;
    pc.intr(0x10, r);
  }
  // Mode 13h with chain-4 off: the four-page layout the reader programs.
  void setPlanarMode() {
    setMode(0x13);
    pc.out(kSequencerIndex, kSeqMemoryMode);
    pc.out(kSequencerData, static_cast<std::uint8_t>((pc.in(kSequencerData)&0xF7) | 0x04));
  }
  void setMapMask(std::uint8_t mask) {
    pc.outw(kSequencerIndex, std::uint16_t(kSeqMapMask | mask << 8));
  }
  void setReadMap(std::uint8_t plane) {
    pc.outw(kGraphicsIndex, std::uint16_t(kGcReadMapSelect | plane << 8));
  }
};

}  // namespace mag::testing
