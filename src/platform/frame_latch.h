// The frames the host is shown, one at every retrace. An input loop flips between two pages
// and draws only its pointer again, on the page that is not shown, so the latch keeps the
// pictures of the last two graphics pages it latched and reads again only what was written
// since: a pass with a still pointer costs no latch at all, and the host is told that the two
// pages show one picture (Frame::picture) without comparing them. A frame's fields of the other
// kind are those of the last frame of that kind, as they were when one frame was latched over.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"
#include "platform/vga.h"

namespace mag {

class FrameLatch {
 public:
  // The frame of the retrace that began at `at`: latched from the VGA when anything changed
  // there since the last one (Frame::changed), else the last one again.
  const Frame& latch(Vga& vga, std::uint64_t number, Nanos at);
  const Frame& last() const { return *last_; }

 private:
  struct Page {
    Frame frame;
    bool valid = false;
    std::uint16_t start = 0;
    std::uint64_t dac = 0;
    Vga::Written written;  // plane offsets written since it was latched
    std::uint64_t textLatch = 0;  // the text latch whose fields it carries
  };

  Frame& latchGraphics(Vga& vga);
  void latchText(Vga& vga);
  // A new picture on page p: the other page's number when it shows the same, else a new one.
  void numberPicture(int p);

  std::array<Page, 2> pages_;
  int shown_ = 0;  // the page presented last
  Frame text_;
  Frame* last_ = &text_;
  std::uint64_t textLatches_ = 0;
  std::uint64_t graphicsLatches_ = 0;
  std::uint64_t textGraphicsLatch_ = 0;  // the graphics latch whose fields text_ carries
  std::uint64_t version_ = ~std::uint64_t{0};
};

}  // namespace mag
