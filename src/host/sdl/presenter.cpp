/*
 * Draws each retrace's picture into the window only when it has to. present keeps the last
 * distinct picture in shown_, turns cursor and blink phases from the count of presents, and calls
 * render when the picture, a visible phase or a pending full redraw asks for it. render paints at
 * emulated size into pixels_, scales into the viewport, then repaints the whole surface or only
 * the row bands the scaler returns. redraw_ is set by redraw(), by a draw put off while minimised
 * and by a change of cell width, and it is cleared once render reaches the scaling step.
 */
#include "host/sdl/presenter.h"

#include "host/sdl/host_system.h"

namespace mag {

Presenter::Presenter(SDL_Window* window, const ViewportOptions& viewport, bool pixelExact)
    : window_(window),
      viewportOptions_(viewport),
      pixelExact_(pixelExact),
      nineDots_(!pixelExact),
      surface_(SDL_GetWindowSurface(window)) {}

Size Presenter::outputSize() const {
  Size size;
  SDL_GetWindowSizeInPixels(window_, &size.w, &size.h);
  return size;
}

Rect Presenter::viewport() const {
  // Before any frame has been shown, the size of a text picture is used.
  const Frame::Kind kind = shownValid_ ? shown_.kind : Frame::Kind::Text;
  const Size output = outputSize();
  const bool nineDots = !pixelExact_ && nineDotCells(output, viewportOptions_);
  return viewportRect(output, pictureSize(kind, nineDots), viewportOptions_);
}

bool Presenter::minimised() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void Presenter::redraw() {
  redraw_ = true;
  if (shownValid_ && !minimised()) render();
}

void Presenter::present(const Frame& frame) {
  ++stats_.presents;
  if (frame.changed) ++stats_.changed;

  bool draw = redraw_;
  // The menu flips between two pages every frame; with a still pointer they are the same
  // picture, and drawing it again would only cost time.
  if (frame.changed && !(shownValid_ && samePicture(frame, shown_))) {
    // Only the fields of the frame's kind are copied; the other kind's fields keep whatever an
    // earlier frame left there.
    if (frame.kind == Frame::Kind::Graphics) {
      shown_.kind = frame.kind;
      shown_.picture = frame.picture;
      shown_.pixels = frame.pixels;
      shown_.palette = frame.palette;
    } else {
      shown_.kind = frame.kind;
      shown_.picture = frame.picture;
      shown_.chars = frame.chars;
      shown_.attrs = frame.attrs;
      shown_.textPage = frame.textPage;
      shown_.cursorColumn = frame.cursorColumn;
      shown_.cursorRow = frame.cursorRow;
      shownBlinks_ = hasBlinkingCells(shown_);
    }
    shownValid_ = true;
    draw = true;
  }
  if (shownValid_ && shown_.kind == Frame::Kind::Text) {
    // The VGA blinks the cursor every 16 frames and blinking characters every 32.
    const bool cursorPhase = ((stats_.presents / 8) & 1) == 0;
    // presents / 8 flips its low bit every 8 presents, so presents 0 to 7 are one cursor phase and
    // 8 to 15 the other; presents / 16 gives the 32-present blink cycle.
    const bool blinkPhase = ((stats_.presents / 16) & 1) == 0;
    if (cursorOnScreen(shown_) && cursorPhase != shownCursorPhase_) draw = true;
    if (shownBlinks_ && blinkPhase != shownBlinkPhase_) draw = true;
    // The phases are stored even when no draw follows, so each turn triggers at most one draw.
    shownCursorPhase_ = cursorPhase;
    shownBlinkPhase_ = blinkPhase;
  }
  if (!draw || !shownValid_) return;
  // While minimised the draw is put off, and redraw_ makes the first render afterwards repaint
  // everything.
  if (minimised()) {
    redraw_ = true;
    return;
  }
  render();
}

void Presenter::render() {
  const Nanos started = monotonicNanos();
  const bool nineDots = !pixelExact_ && nineDotCells(outputSize(), viewportOptions_);
  // The cell width follows the output size, so a resize can switch the text picture between 8- and
  // 9-dot cells.
  if (nineDots != nineDots_) {
    // The text picture changes width: all of it is painted and sent again.
    nineDots_ = nineDots;
    textPainter_.invalidate();
    redraw_ = true;
  }
  const Size size = pictureSize(shown_.kind, nineDots_);
  pixels_.resize(static_cast<std::size_t>(size.w * size.h));
  if (shown_.kind == Frame::Kind::Graphics) {
    renderGraphics(shown_, pixels_);
    textPainter_.invalidate();
  } else {
    textPainter_.paint(shown_, {nineDots_, shownCursorPhase_, shownBlinkPhase_}, pixels_);
  }

  // A new size, fullscreen, or an exposed window: the window surface is new and all of it,
  // bars included, is drawn again.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // Returning here, before redraw_ is cleared, keeps the next render a whole one.
  if (surface == nullptr) return;
  const bool whole =
      redraw_ || surface != surface_ || !(Size{surface->w, surface->h} == surfaceSize_);
  surface_ = surface;
  surfaceSize_ = {surface->w, surface->h};
  const Rect view = viewportRect({surface->w, surface->h}, size, viewportOptions_);
  if (view.w <= 0 || view.h <= 0) return;
  if (whole) scaler_.invalidate();
  const std::vector<SharpScaler::Band> bands = scaler_.scale(pixels_, size, {view.w, view.h});
  redraw_ = false;
  if (bands.empty()) return;

  // The surface wraps the scaler's output with a pitch of four bytes a pixel; it is freed below
  // once the blits are done.
  SDL_Surface* image =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(scaler_.output().data()),
                                         view.w, view.h, 32, view.w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (image == nullptr) return;
  SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
  if (whole) {
    // Clearing to black paints the bars around the viewport.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect dest{view.x, view.y, view.w, view.h};
    SDL_BlitSurface(image, nullptr, surface, &dest);
    SDL_UpdateWindowSurface(window_);
  } else {
    std::vector<SDL_Rect> rects;
    for (const SharpScaler::Band& band : bands) {
      SDL_Rect from{0, band.first, view.w, band.last - band.first};
      SDL_Rect to{view.x, view.y + band.first, view.w, band.last - band.first};
      SDL_BlitSurface(image, &from, surface, &to);
      rects.push_back(to);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  SDL_FreeSurface(image);
  ++stats_.rendered;
  stats_.renderTime += monotonicNanos() - started;
}

}  // namespace mag
