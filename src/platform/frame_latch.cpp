/*
 * Frames are built from the VGA only when its version has changed. Graphics frames live in two
 * pages, matched by start address and DAC version and relatched only at the offsets written since.
 * Text frames are latched whole. Counters of text and graphics latches let each kind carry the
 * other kind's last fields, copied only when that kind has been latched again since.
 */
#include "platform/frame_latch.h"

#include <atomic>

namespace mag {

namespace {

// Numbers are unique in the process: a host that outlives one machine never takes another's
// picture for its own.
std::uint64_t newPictureNumber() {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed order is enough, since the numbers only need to be distinct.
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

const Frame& FrameLatch::latch(Vga& vga, std::uint64_t number, Nanos at) {
  const std::uint64_t version = vga.version();
  // version_ starts at all ones, so the first call latches.
  const bool changed = version != version_;
  if (changed) {
    version_ = version;
    if (vga.isGraphics()) {
      last_ = &latchGraphics(vga);
    } else {
      latchText(vga);
      last_ = &text_;
    }
  }
  // Number and time are stamped on every call, so an unchanged frame comes back under the new
  // retrace's number.
  last_->number = number;
  last_->time = at;
  last_->changed = changed;
  return *last_;
}

Frame& FrameLatch::latchGraphics(Vga& vga) {
  const Vga::Written written = vga.takeWritten();
  for (Page& page : pages_) page.written.add(written);
  const std::uint16_t start = vga.startAddress();
  int p = 0;
  while (p < 2 && !(pages_[p].valid && pages_[p].start == start &&
                    pages_[p].dac == vga.dacVersion() && !vga.pageWraps())) {
    ++p;
  }
  if (p < 2) {
    Page& page = pages_[p];
    // With nothing written, nothing is read. A relatch reporting a change gets its picture number
    // set again.
    if (!page.written.empty() && vga.relatchInto(page.frame, page.written)) numberPicture(p);
  } else {
    // A page not kept: it takes the place of the one not shown last.
    p = 1 - shown_;
    Page& page = pages_[p];
    vga.latchInto(page.frame);
    page.valid = true;
    page.start = start;
    page.dac = vga.dacVersion();
    numberPicture(p);
  }
  Page& page = pages_[p];
  page.written = {};
  // The text fields are copied only when a text latch has happened since this page last took them.
  if (page.textLatch != textLatches_) {
    page.frame.chars = text_.chars;
    page.frame.attrs = text_.attrs;
    page.frame.textPage = text_.textPage;
    page.frame.cursorColumn = text_.cursorColumn;
    page.frame.cursorRow = text_.cursorRow;
    page.textLatch = textLatches_;
  }
  ++graphicsLatches_;
  shown_ = p;
  return page.frame;
}

void FrameLatch::latchText(Vga& vga) {
  vga.latchInto(text_);
  ++textLatches_;
  if (textGraphicsLatch_ != graphicsLatches_) {
    // The pixels and palette come from the page shown last.
    text_.pixels = pages_[shown_].frame.pixels;
    text_.palette = pages_[shown_].frame.palette;
    textGraphicsLatch_ = graphicsLatches_;
  }
}

void FrameLatch::numberPicture(int p) {
  const Page& other = pages_[1 - p];
  Frame& frame = pages_[p].frame;
  // Both pages share one number only when the other is valid, has the same DAC version and has
  // identical pixels.
  frame.picture = other.valid && other.dac == pages_[p].dac && other.frame.pixels == frame.pixels
                      ? other.frame.picture
                      : newPictureNumber();
}

}  // namespace mag
