// The pictures the web reader's browser test expects: the reader's program run on the headless
// machine with the test's own input, each step's screen as the --pixel-exact window shows it
// (640x400, graphics pixels doubled, 8-dot text cells), written as raw RGBA.
//   mag_web_frames ISSUE_DIR OUT_DIR
// writes OUT_DIR/NAME.rgba for each step, NAME.cursor-off.rgba beside a text screen with a
// cursor (the browser may catch either phase of its blink), and steps.json: the input, which
// the browser test replays, so both sides take it from here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/program.h"
#include "host/headless/headless_host.h"
#include "host/sdl/frame_render.h"
#include "platform/pc.h"
#include "state/state.h"

namespace {

using mag::Frame;

struct Step {
  enum class Kind : std::uint8_t { Look, Keys, Click };
  const char* name;
  Kind kind;
  const char* keys = "";
  int x = 0;  // the mouse driver's x 0..639 and y 0..199
  int y = 0;
  std::uint16_t buttons = 0;
};

constexpr int cellX(int item) { return 2 * (item % 4 * 80 + 40); }
constexpr int cellY(int item) { return item / 4 * 21 + 10; }

// The dialog's answers (PC speaker, a replay rate), a description, an article paged once and
// left, and the quit cell.
const std::vector<Step> kSteps = {
    {"dialog", Step::Kind::Look},
    {"menu", Step::Kind::Keys, "ah"},
    {"description", Step::Kind::Click, "", cellX(0), cellY(0), 2},
    {"article", Step::Kind::Click, "", cellX(0), cellY(0), 1},
    {"paged", Step::Kind::Click, "", 2 * 89, 182, 1},
    {"back", Step::Kind::Click, "", 2 * 133, 182, 1},
    {"end", Step::Kind::Click, "", cellX(21), cellY(21), 1},
};
// Far longer than any step takes to settle: the title, the wait behind the dialog, a fade-out.
constexpr mag::Nanos kStepGap = mag::seconds(6);

constexpr int kWidth = 640;
constexpr int kHeight = 400;

std::vector<std::uint8_t> rgbaOf(const Frame& frame, bool cursorShown) {
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(kWidth * kHeight));
  if (frame.kind == Frame::Kind::Graphics) {
    std::vector<std::uint32_t> small(
        static_cast<std::size_t>(mag::kScreenWidth * mag::kScreenHeight));
    mag::renderGraphics(frame, small);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        argb[static_cast<std::size_t>(y * kWidth + x)] =
            small[static_cast<std::size_t>((y / 2) * mag::kScreenWidth + x / 2)];
  } else {
    mag::renderText(frame, {false, cursorShown, true}, argb);
  }
  std::vector<std::uint8_t> rgba;
  rgba.reserve(argb.size() * 4);
  for (std::uint32_t p : argb) {
    rgba.push_back(static_cast<std::uint8_t>(p >> 16));
    rgba.push_back(static_cast<std::uint8_t>(p >> 8));
    rgba.push_back(static_cast<std::uint8_t>(p));
    rgba.push_back(0xFF);
  }
  return rgba;
}

void writeSteps(const std::filesystem::path& path) {
  std::ofstream out(path);
  out << "[\n";
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    const Step& s = kSteps[i];
    const char* kind = s.kind == Step::Kind::Look   ? "look"
                       : s.kind == Step::Kind::Keys ? "keys"
                                                    : "click";
    out << "  {\"name\": \"" << s.name << "\", \"kind\": \"" << kind << "\", \"keys\": \"" << s.keys
        << "\", \"x\": " << s.x << ", \"y\": " << s.y << ", \"buttons\": " << s.buttons << "}"
        << (i + 1 < kSteps.size() ? ",\n" : "\n");
  }
  out << "]\n";
  if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mag_web_frames ISSUE_DIR OUT_DIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);

  auto host = std::make_unique<mag::HeadlessHost>();
  // The same input as the browser test, each step a second after the one before: long after
  // the screen it answers has settled.
  mag::Nanos at = 0;
  std::vector<mag::Nanos> shotTimes;
  for (const Step& step : kSteps) {
    at += kStepGap;
    switch (step.kind) {
      case Step::Kind::Look: break;
      case Step::Kind::Keys: host->type(at, step.keys, mag::milliseconds(100)); break;
      case Step::Kind::Click:
        host->mouseMove(at, step.x, step.y);
        host->click(at + mag::milliseconds(100), step.x, step.y, step.buttons);
        break;
    }
    shotTimes.push_back(at);
  }
  host->setCaptureFrames(true);
  mag::Pc pc(*host, argv[1]);
  mag::State st;
  st.TitleMs = 0;
  const int exitCode = mag::RunProgram(pc, st);

  // A step's screen is the last one shown before the next step's input.
  const std::vector<Frame>& frames = host->frames();
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    const mag::Nanos until = i + 1 < shotTimes.size() ? shotTimes[i + 1] : INT64_MAX;
    const Frame* shown = nullptr;
    for (const Frame& f : frames)
      if (f.time < until) shown = &f;
    if (shown == nullptr) {
      std::cerr << "mag_web_frames: nothing shown before step " << kSteps[i].name << "\n";
      return 1;
    }
    const std::string name = kSteps[i].name;
    write(out / (name + ".rgba"), rgbaOf(*shown, true));
    if (shown->kind == Frame::Kind::Text && mag::cursorOnScreen(*shown))
      write(out / (name + ".cursor-off.rgba"), rgbaOf(*shown, false));
  }
  writeSteps(out / "steps.json");
  std::cout << "exit " << exitCode << "\n";
  return exitCode;
}
