/*
 * Turns a score text into a module whose samples are synthesised. The parser reads the text line
 * by line, splits each line into tokens and acts on the first word: instrument lines synthesise a
 * sample, a pattern line opens a pattern that the following rows fill, and an order line lists
 * patterns by name. Across lines it keeps the open pattern, its row count, each channel's last
 * instrument and which instruments exist. After the last line it closes the open pattern, requires
 * an order, and writes speed and tempo into the first row played.
 */
#include "score.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "format/source_error.h"
#include "format/utf8.h"

namespace magkit {

namespace {

using mag::Module;
using mag::ModuleCell;
using mag::ModuleRow;
using mag::ModuleSample;
using mag::SourceError;
namespace utf8 = mag::utf8;

// ---- synthesised samples

enum class Wave { Square, Saw, Triangle, Sine, Noise, Kick, Hat };

const std::map<std::string, Wave, std::less<>> kWaves = {
    {"square", Wave::Square}, {"saw", Wave::Saw},     {"triangle", Wave::Triangle},
    {"sine", Wave::Sine},     {"noise", Wave::Noise}, {"kick", Wave::Kick},
    {"hat", Wave::Hat}};

std::int8_t clip(double v) {
  return static_cast<std::int8_t>(std::lround(std::clamp(v, -1.0, 1.0) * 127.0));
}

// Pitched waves are one looped cycle of 32 bytes: at C-2 that sounds close to middle C. The
// drums are short one-shots; their noise comes from a fixed generator so builds repeat exactly.
ModuleSample synthesise(Wave wave, const std::string& name, std::uint8_t volume) {
  ModuleSample s;
  // The wave's word from the score becomes the sample name, cut to 22 characters.
  s.name = name.substr(0, 22);
  s.volume = volume;
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  // Samples one cycle at t = i/32 for i = 0..31; the loop starts at the first byte.
  auto cycle = [&](auto shape) {
    for (int i = 0; i < 32; ++i) s.data.push_back(clip(shape(i / 32.0)));
    s.loopStart = 0;
    s.loopLength = 16;
  };
  // The seed is reset on each call, so every noise or hat instrument gets the same bytes in every
  // build. Bits 16..30 give 0..32767, and dividing by 16383.5 then subtracting 1 maps that onto
  // -1..1.
  std::uint32_t seed = 0x1234567u;
  auto noise = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 16) & 0x7FFF) / 16383.5 - 1.0;
  };
  switch (wave) {
    case Wave::Square: cycle([](double t) { return t < 0.5 ? 0.6 : -0.6; }); break;
    case Wave::Saw: cycle([](double t) { return 1.6 * t - 0.8; }); break;
    // Rises from -1 at t = 0 to 1 at t = 0.5, then falls back towards -1.
    case Wave::Triangle: cycle([](double t) { return t < 0.5 ? 4 * t - 1 : 3 - 4 * t; }); break;
    case Wave::Sine: cycle([&](double t) { return std::sin(kTwoPi * t); }); break;
    case Wave::Noise:
      // Decays with exp(-i/500), so the last byte is scaled by about 0.017.
      for (int i = 0; i < 2048; ++i) s.data.push_back(clip(noise() * std::exp(-i / 500.0)));
      break;
    case Wave::Hat:
      for (int i = 0; i < 512; ++i) s.data.push_back(clip(noise() * std::exp(-i / 90.0)));
      break;
    case Wave::Kick: {
      double phase = 0;
      for (int i = 0; i < 1600; ++i) {
        // The phase step's frequency term falls from 220 towards 40 as exp(-i/150) shrinks, and
        // the amplitude decays over 700 steps.
        phase += kTwoPi * (40.0 + 180.0 * std::exp(-i / 150.0)) / 8287.0;
        s.data.push_back(clip(std::sin(phase) * std::exp(-i / 700.0)));
      }
      break;
    }
  }
  return s;
}

// ---- score text

struct Token {
  std::string text;
  int column = 0;
};

// A '#' ends the line only where a token would begin, so the '#' in "C#2" stays part of its token.
// Columns count bytes from 1, with a tab as one column.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '#') break;
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    tokens.push_back({std::string(line.substr(start, i - start)), static_cast<int>(start) + 1});
  }
  return tokens;
}

// Accepts digits only, with no sign, and at most 6 of them so the value cannot overflow an int;
// "007" gives 7.
std::optional<int> parseInt(const std::string& s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

class ScoreParser {
 public:
  ScoreParser(std::string_view text, const std::string& fileName)
      : text_(utf8::withoutByteOrderMark(text)), file_(fileName) {}

  Module parse() {
    std::size_t pos = 0;
    // The <= lets a last line without a newline be read. Text that ends in '\n' adds one empty
    // line, which is skipped. Once no newline is left, end becomes size(), pos becomes size()+1
    // and the loop stops.
    while (pos <= text_.size()) {
      std::size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNo_;
      handleLine(tokenize(line));
      pos = end + 1;
    }
    finishPattern();
    if (module_.order.empty()) fail(lineNo_, 1, "the score has no \"order\" line");
    placeTempo();
    return std::move(module_);
  }

 private:
  [[noreturn]] void fail(int line, int column, const std::string& message) const {
    throw SourceError(file_, line, column, message);
  }

  int number(const Token& t, int lo, int hi, const char* what) const {
    const auto v = parseInt(t.text);
    if (!v || *v < lo || *v > hi) {
      fail(lineNo_, t.column,
           std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
               std::to_string(hi) + ", not \"" + t.text + "\"");
    }
    return *v;
  }

  void expectCount(const std::vector<Token>& t, std::size_t n, const char* usage) const {
    if (t.size() != n)
      fail(lineNo_, t.size() > n ? t[n].column : 1, std::string("expected: ") + usage);
  }

  void handleLine(const std::vector<Token>& t) {
    if (t.empty()) return;
    const std::string& word = t[0].text;
    if (word == "title") {
      std::string title;
      // Words are joined by single spaces, so runs of spaces collapse; the 20-byte limit applies
      // after joining.
      for (std::size_t i = 1; i < t.size(); ++i) title += (i > 1 ? " " : "") + t[i].text;
      if (title.size() > 20) fail(lineNo_, t[1].column, "a title has at most 20 characters");
      module_.title = title;
    } else if (word == "speed") {
      expectCount(t, 2, "speed TICKS");
      speed_ = number(t[1], 1, 31, "speed");
    } else if (word == "tempo") {
      expectCount(t, 2, "tempo BPM");
      tempo_ = number(t[1], 32, 255, "tempo");
    } else if (word == "instrument") {
      // Instrument, pattern and order lines each close any open pattern first. Defining the same
      // number again replaces that sample.
      finishPattern();
      expectCount(t, 4, "instrument NUMBER WAVE VOLUME");
      const int n = number(t[1], 1, 31, "an instrument number");
      const auto wave = kWaves.find(t[2].text);
      if (wave == kWaves.end()) {
        fail(lineNo_, t[2].column,
             "unknown wave \"" + t[2].text + "\" (square, saw, triangle, sine, noise, kick, hat)");
      }
      const int volume = number(t[3], 0, 64, "volume");
      module_.samples[static_cast<std::size_t>(n - 1)] =
          synthesise(wave->second, t[2].text, static_cast<std::uint8_t>(volume));
      defined_[static_cast<std::size_t>(n - 1)] = true;
    } else if (word == "pattern") {
      finishPattern();
      expectCount(t, 2, "pattern NAME");
      if (patternIndex_.count(t[1].text) != 0)
        fail(lineNo_, t[1].column, "pattern \"" + t[1].text + "\" is defined twice");
      if (module_.patterns.size() == 64) fail(lineNo_, 1, "at most 64 patterns");
      patternIndex_[t[1].text] = module_.patterns.size();
      module_.patterns.emplace_back();
      inPattern_ = true;
      rows_ = 0;
      // Each pattern starts with no instrument on any channel, so the first note on each channel
      // must name one.
      lastSample_ = {};
    } else if (word == "order") {
      finishPattern();
      for (std::size_t i = 1; i < t.size(); ++i) {
        const auto found = patternIndex_.find(t[i].text);
        if (found == patternIndex_.end())
          fail(lineNo_, t[i].column, "no pattern named \"" + t[i].text + "\" above");
        if (module_.order.size() == mag::kModuleMaxOrders)
          fail(lineNo_, t[i].column, "at most 128 patterns in the order");
        module_.order.push_back(static_cast<std::uint8_t>(found->second));
      }
    } else if (inPattern_) {
      handleRow(t);
    } else {
      fail(lineNo_, t[0].column,
           "unknown word \"" + word + "\" (title, speed, tempo, instrument, pattern, order)");
    }
  }

  void handleRow(const std::vector<Token>& t) {
    if (t.size() != mag::kModuleChannels) {
      fail(lineNo_, t.size() > mag::kModuleChannels ? t[mag::kModuleChannels].column : 1,
           "a pattern row has one cell for each of the 4 channels");
    }
    if (rows_ == mag::kModuleRows) fail(lineNo_, 1, "a pattern has at most 64 rows");
    ModuleRow& row = module_.patterns.back()[rows_];
    for (std::size_t ch = 0; ch < mag::kModuleChannels; ++ch) row[ch] = parseCell(t[ch], ch);
    lastRowLine_ = lineNo_;
    ++rows_;
  }

  // Cells: "..." rests; "^^^" silences the channel; "C-2", "C#2" plays a note (octaves 1..3)
  // with the channel's last instrument, "C-2:3" with instrument 3; "v40" sets the volume.
  ModuleCell parseCell(const Token& t, std::size_t ch) {
    ModuleCell cell;
    std::string_view s = t.text;
    // For "C-2:3v40", volumeAt is 5, the note is "C-2:3" and "40" becomes effect C with parameter
    // 40. A cell "v40" sets the volume only, because its note part is empty.
    const auto volumeAt = s.find('v');
    std::string_view note = s.substr(0, volumeAt);
    if (volumeAt != std::string_view::npos) {
      const int v = number(
          Token{std::string(s.substr(volumeAt + 1)), t.column + static_cast<int>(volumeAt) + 1}, 0,
          64, "a volume");
      cell.effect = 0xC;
      cell.param = static_cast<std::uint8_t>(v);
    }
    if (note == "..." || note.empty()) return cell;
    // A cut overrides any volume written after it with 0.
    if (note == "^^^") {
      cell.effect = 0xC;
      cell.param = 0;
      return cell;
    }
    static constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
    std::size_t semitone = kNames.size();
    // Picks the matching two-character pair: "C#2" matches the pair at i = 2, which is semitone 1.
    // A note shorter than 3 stays unmatched, and the || in the next check then stops before
    // note[2] is read.
    if (note.size() >= 3) {
      for (std::size_t i = 0; i < kNames.size(); i += 2) {
        if (note.substr(0, 2) == kNames.substr(i, 2)) semitone = i / 2;
      }
    }
    if (semitone == kNames.size() || note[2] < '1' || note[2] > '3') {
      fail(lineNo_, t.column,
           "a cell is \"...\", \"^^^\", a note C-1 .. B-3 with optional \":INSTRUMENT\", "
           "and an optional \"vVOLUME\"; not \"" +
               t.text + "\"");
    }
    // Each octave is 12 entries from octave 1: "A-2" is entry 12 + 9 = 21.
    cell.period = mag::kNotePeriods[static_cast<std::size_t>(note[2] - '1') * 12 + semitone];
    if (note.size() > 3) {
      if (note[3] != ':')
        fail(lineNo_, t.column + 3, "expected ':' and an instrument number after the note");
      lastSample_[ch] = static_cast<std::uint8_t>(
          number(Token{std::string(note.substr(4)), t.column + 4}, 1, 31, "an instrument number"));
    }
    // Zero in lastSample_ means this pattern has named no instrument for the channel yet.
    if (lastSample_[ch] == 0)
      fail(lineNo_, t.column, "no instrument for this channel yet; write the note as C-2:1");
    if (!defined_[lastSample_[ch] - 1u]) {
      fail(lineNo_, t.column,
           "instrument " + std::to_string(lastSample_[ch]) + " is not defined above");
    }
    cell.sample = lastSample_[ch];
    return cell;
  }

  // A pattern of fewer than 64 rows ends early with a pattern break on its last row.
  void finishPattern() {
    if (!inPattern_) return;
    inPattern_ = false;
    if (rows_ == 0) fail(lineNo_, 1, "pattern has no rows");
    // The break goes into the rightmost cell whose effect and parameter are both zero. A full
    // pattern of 64 rows needs none.
    if (rows_ < mag::kModuleRows && !placeEffect(module_.patterns.back()[rows_ - 1], 0xD, 0)) {
      fail(
          lastRowLine_, 1,
          "the last row of a short pattern needs one cell without a volume, for the pattern break");
    }
  }

  // Scans from the last channel to the first. A cell with "v0" holds effect C with parameter 0, so
  // it does not count as free.
  bool placeEffect(ModuleRow& row, std::uint8_t effect, std::uint8_t param) {
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
      if (it->effect == 0 && it->param == 0) {
        it->effect = effect;
        it->param = param;
        return true;
      }
    }
    return false;
  }

  // Speed 6 and tempo 125 are left unwritten. Both use effect F; the ranges 1..31 and 32..255 that
  // number() enforces keep the two values apart. A pattern break on a one-row first pattern
  // already takes one of the free cells.
  void placeTempo() {
    ModuleRow& first = module_.patterns[module_.order.front()][0];
    if ((speed_ != 6 && !placeEffect(first, 0xF, static_cast<std::uint8_t>(speed_))) ||
        (tempo_ != 125 && !placeEffect(first, 0xF, static_cast<std::uint8_t>(tempo_)))) {
      fail(lineNo_, 1,
           "the first row of the first pattern played needs free cells for speed and tempo");
    }
  }

  std::string_view text_;
  // Refers to the caller's string, so the parser must not outlive it.
  const std::string& file_;
  int lineNo_ = 0;
  Module module_;
  // Indexed by instrument number minus 1; only instruments defined above a note may be used.
  std::array<bool, mag::kModuleSamples> defined_{};
  std::map<std::string, std::size_t> patternIndex_;
  bool inPattern_ = false;
  std::size_t rows_ = 0;
  int lastRowLine_ = 0;
  std::array<std::uint8_t, mag::kModuleChannels> lastSample_{};
  int speed_ = 6;
  int tempo_ = 125;
};

}  // namespace

Module parseScore(std::string_view text, const std::string& fileName) {
  return ScoreParser(text, fileName).parse();
}

}  // namespace magkit
