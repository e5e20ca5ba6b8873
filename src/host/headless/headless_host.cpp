/*
 * Runs the program on virtual time: scripted input sits in a vector kept sorted by time, with
 * next_ marking the first event not yet delivered. sleepUntil moves now_ to the deadline, or to
 * the next scripted event if that comes first, then pump delivers every event that is due; a wait
 * past the time limit throws ProgramStop instead. present counts each frame and keeps or forwards
 * only the changed ones, while warnings pass through a mutex because the audio thread sends them
 * too.
 */
#include "host/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/program_stop.h"

namespace mag {

// --- Audio -----------------------------------------------------------------------------------

bool HeadlessAudio::start(const AudioSpec& spec, AudioSource* source) {
  if (!available_) return false;
  spec_ = spec;
  source_ = source;
  return true;
}

void HeadlessAudio::stop() { source_ = nullptr; }

std::vector<std::int16_t> HeadlessAudio::render(int frames) {
  // With at least one channel, a zero channel count still yields a buffer; 4 stereo frames give 8
  // zeroed samples, which the source overwrites while it plays.
  const int channels = std::max(spec_.channels, 1);
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels, 0);
  if (source_ != nullptr && frames > 0) source_->render(out.data(), frames);
  return out;
}

// --- Script ----------------------------------------------------------------------------------

void HeadlessHost::insert(ScriptEvent event) {
  // Stable: events at the same time keep the order they were scripted in.
  const auto at =
      std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(),
                       event.at, [](Nanos t, const ScriptEvent& e) { return t < e.at; });
  // Searching only from next_ leaves delivered events before the cursor, so an event scripted for
  // a time already past lands at next_ and goes out on the next pump.
  script_.insert(at, event);
}

void HeadlessHost::key(Nanos at, std::uint8_t scan, std::uint8_t character) {
  insert({.at = at, .kind = ScriptEvent::Kind::Key, .scan = scan, .character = character});
}

void HeadlessHost::type(Nanos at, std::string_view text, Nanos gap) {
  for (char c : text) {
    key(at, scanCodeOf(c), static_cast<std::uint8_t>(c));
    // "ab" at 0 with the 100 ms default gives a at 0 and b at 100 ms.
    at += gap;
  }
}

void HeadlessHost::mouseMove(Nanos at, int x, int y) {
  insert({.at = at, .kind = ScriptEvent::Kind::MouseMove, .x = x, .y = y});
}

void HeadlessHost::mouseButtons(Nanos at, std::uint16_t held) {
  insert({.at = at, .kind = ScriptEvent::Kind::MouseButtons, .buttons = held});
}

void HeadlessHost::click(Nanos at, int x, int y, std::uint16_t buttons, Nanos hold) {
  mouseMove(at, x, y);
  mouseButtons(at, buttons);
  // Move and press share one time, and insert keeps their scripted order, so the pointer is in
  // place before the buttons go down.
  mouseButtons(at + hold, 0);
}

Nanos HeadlessHost::timeLimit() const {
  if (limit_ >= 0) return limit_;
  // lastEventAt_ remembers events already dropped, so with the last event at 5 s the default limit
  // is 65 s.
  return std::max(lastEventAt_, script_.empty() ? Nanos{0} : script_.back().at) + seconds(60);
}

void HeadlessHost::deliver(const ScriptEvent& event, InputSink& input) {
  switch (event.kind) {
    case ScriptEvent::Kind::Key: input.keyStroke(event.scan, event.character); break;
    case ScriptEvent::Kind::MouseMove: input.mouseMoved(event.x, event.y); break;
    case ScriptEvent::Kind::MouseButtons: input.mouseButtons(event.buttons); break;
  }
}

// --- Host ------------------------------------------------------------------------------------

void HeadlessHost::pump(InputSink& input) {
  while (next_ < script_.size() && script_[next_].at <= now_) deliver(script_[next_++], input);
  // Delivered events are dropped once all are, so a script fed as the run goes (hours of it)
  // holds only what is still to come.
  if (next_ == script_.size() && next_ > 0) {
    // Taken before the clear, so timeLimit still counts from the last delivered event.
    lastEventAt_ = script_.back().at;
    script_.clear();
    next_ = 0;
  }
}

void HeadlessHost::sleepUntil(Nanos deadline, WaitReason why, InputSink& input) {
  // A deadline already reached only delivers due input; now_ never moves backwards.
  if (deadline <= now_) {
    pump(input);
    return;
  }
  // Wake at the next scripted event if it comes first: input arrives when it was typed.
  if (next_ < script_.size() && script_[next_].at < deadline) {
    // max keeps the clock from going back when the next event was scripted for a time already
    // past.
    now_ = std::max(now_, script_[next_].at);
    pump(input);
    return;
  }
  const Nanos limit = timeLimit();
  // A deadline exactly at the limit is still allowed; only one beyond it stops the run.
  if (deadline > limit) {
    char seconds_text[32];
    std::snprintf(seconds_text, sizeof seconds_text, "%.3f", toSeconds(now_));
    throw ProgramStop(kHeadlessGaveUp, std::string("headless run gave up at ") + seconds_text +
                                           " s of virtual time: the program waits for " +
                                           describe(why) + " and the script has no more input");
  }
  now_ = deadline;
  pump(input);
}

void HeadlessHost::warn(const std::string& line) {
  const std::lock_guard<std::mutex> lock(warningsMutex_);
  // Once a sink is set, warnings go only to it; those stored before stay in warnings_.
  if (warningSink_) {
    warningSink_(line);
  } else {
    warnings_.push_back(line);
  }
}

std::vector<std::string> HeadlessHost::warnings() const {
  const std::lock_guard<std::mutex> lock(warningsMutex_);
  return warnings_;
}

void HeadlessHost::setWarningSink(std::function<void(const std::string&)> sink) {
  const std::lock_guard<std::mutex> lock(warningsMutex_);
  warningSink_ = std::move(sink);
}

void HeadlessHost::present(const Frame& frame) {
  ++presents_;
  // Unchanged frames are counted but never kept or passed on, so last_ is the last changed frame.
  if (!frame.changed) return;
  last_ = frame;
  if (sink_) sink_(frame);
  if (capture_ && (frames_.empty() || !samePicture(frames_.back(), frame)))
    frames_.push_back(frame);
}

}  // namespace mag
