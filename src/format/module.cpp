#include "format/module.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

#include "format/source_error.h"
#include "format/utf8.h"

namespace mag {

namespace {

constexpr std::size_t kHeaderSize = 1084;
constexpr std::size_t kPatternBytes = kModuleRows * kModuleChannels * 4;

void putText(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void putWord(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::string getText(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::string s;
  for (std::size_t i = 0; i < width && bytes[at + i] != 0; ++i)
    s += static_cast<char>(bytes[at + i]);
  return s;
}

std::uint16_t getWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::vector<std::uint8_t> encodeModule(const Module& module) {
  std::vector<std::uint8_t> out;
  putText(out, module.title, 20);
  for (const auto& s : module.samples) {
    putText(out, s.name, 22);
    putWord(out, (s.data.size() + 1) / 2);
    out.push_back(s.finetune & 0x0F);
    out.push_back(s.volume);
    putWord(out, s.loopStart);
    putWord(out, s.loopLength);
  }
  out.push_back(static_cast<std::uint8_t>(module.order.size()));
  out.push_back(127);
  // Players take the pattern count from the highest number anywhere in the order table, so a
  // pattern that the song never plays is kept by naming it just past the song's end.
  std::size_t patternCount = module.patterns.size();
  std::size_t highestOrdered = 0;
  for (auto p : module.order) highestOrdered = std::max<std::size_t>(highestOrdered, p + 1u);
  for (std::size_t i = 0; i < kModuleMaxOrders; ++i) {
    std::size_t entry = i < module.order.size() ? module.order[i] : 0;
    if (i == module.order.size() && patternCount > highestOrdered) entry = patternCount - 1;
    out.push_back(static_cast<std::uint8_t>(entry));
  }
  patternCount = std::max(patternCount, highestOrdered);
  putText(out, "M.K.", 4);
  for (std::size_t p = 0; p < patternCount; ++p) {
    for (std::size_t row = 0; row < kModuleRows; ++row) {
      for (std::size_t ch = 0; ch < kModuleChannels; ++ch) {
        const ModuleCell cell =
            p < module.patterns.size() ? module.patterns[p][row][ch] : ModuleCell{};
        out.push_back(
            static_cast<std::uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(cell.period & 0xFF));
        out.push_back(
            static_cast<std::uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
        out.push_back(cell.param);
      }
    }
  }
  for (const auto& s : module.samples) {
    for (auto v : s.data) out.push_back(static_cast<std::uint8_t>(v));
    if (s.data.size() % 2 != 0) out.push_back(0);
  }
  return out;
}

Module decodeModule(std::span<const std::uint8_t> bytes, const std::string& fileName) {
  if (bytes.size() < kHeaderSize || getText(bytes, 1080, 4) != "M.K.") {
    throw SourceError(fileName, "not a 4-channel ProTracker module (no \"M.K.\" at byte 1080)");
  }
  Module module;
  module.title = getText(bytes, 0, 20);
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < kModuleSamples; ++i) {
    const std::size_t at = 20 + 30 * i;
    ModuleSample& s = module.samples[i];
    s.name = getText(bytes, at, 22);
    lengths.push_back(std::size_t{getWord(bytes, at + 22)} * 2);
    s.finetune = bytes[at + 24] & 0x0F;
    s.volume = bytes[at + 25];
    s.loopStart = getWord(bytes, at + 26);
    s.loopLength = getWord(bytes, at + 28);
  }
  const std::size_t songLength = bytes[950];
  if (songLength == 0 || songLength > kModuleMaxOrders) {
    throw SourceError(fileName, "song length " + std::to_string(songLength) + " is not 1..128");
  }
  std::size_t patternCount = 0;
  for (std::size_t i = 0; i < kModuleMaxOrders; ++i)
    patternCount = std::max<std::size_t>(patternCount, bytes[952 + i] + 1u);
  module.order.assign(bytes.begin() + 952,
                      bytes.begin() + 952 + static_cast<std::ptrdiff_t>(songLength));
  std::size_t at = kHeaderSize;
  if (bytes.size() < at + patternCount * kPatternBytes)
    throw SourceError(fileName, "patterns cut off");
  module.patterns.resize(patternCount);
  for (auto& pattern : module.patterns) {
    for (auto& row : pattern) {
      for (auto& cell : row) {
        cell.sample = static_cast<std::uint8_t>((bytes[at] & 0xF0) | (bytes[at + 2] >> 4));
        cell.period = static_cast<std::uint16_t>((bytes[at] & 0x0F) << 8 | bytes[at + 1]);
        cell.effect = bytes[at + 2] & 0x0F;
        cell.param = bytes[at + 3];
        at += 4;
      }
    }
  }
  for (std::size_t i = 0; i < kModuleSamples; ++i) {
    if (bytes.size() < at + lengths[i])
      throw SourceError(fileName, "sample " + std::to_string(i + 1) + " cut off");
    for (std::size_t k = 0; k < lengths[i]; ++k)
      module.samples[i].data.push_back(static_cast<std::int8_t>(bytes[at + k]));
    at += lengths[i];
  }
  return module;
}

namespace {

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
  s.name = name.substr(0, 22);
  s.volume = volume;
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  auto cycle = [&](auto shape) {
    for (int i = 0; i < 32; ++i) s.data.push_back(clip(shape(i / 32.0)));
    s.loopStart = 0;
    s.loopLength = 16;
  };
  std::uint32_t seed = 0x1234567u;
  auto noise = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 16) & 0x7FFF) / 16383.5 - 1.0;
  };
  switch (wave) {
    case Wave::Square: cycle([](double t) { return t < 0.5 ? 0.6 : -0.6; }); break;
    case Wave::Saw: cycle([](double t) { return 1.6 * t - 0.8; }); break;
    case Wave::Triangle: cycle([](double t) { return t < 0.5 ? 4 * t - 1 : 3 - 4 * t; }); break;
    case Wave::Sine: cycle([&](double t) { return std::sin(kTwoPi * t); }); break;
    case Wave::Noise:
      for (int i = 0; i < 2048; ++i) s.data.push_back(clip(noise() * std::exp(-i / 500.0)));
      break;
    case Wave::Hat:
      for (int i = 0; i < 512; ++i) s.data.push_back(clip(noise() * std::exp(-i / 90.0)));
      break;
    case Wave::Kick: {
      double phase = 0;
      for (int i = 0; i < 1600; ++i) {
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
      lastSample_ = {};
    } else if (word == "order") {
      finishPattern();
      for (std::size_t i = 1; i < t.size(); ++i) {
        const auto found = patternIndex_.find(t[i].text);
        if (found == patternIndex_.end())
          fail(lineNo_, t[i].column, "no pattern named \"" + t[i].text + "\" above");
        if (module_.order.size() == kModuleMaxOrders)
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
    if (t.size() != kModuleChannels) {
      fail(lineNo_, t.size() > kModuleChannels ? t[kModuleChannels].column : 1,
           "a pattern row has one cell for each of the 4 channels");
    }
    if (rows_ == kModuleRows) fail(lineNo_, 1, "a pattern has at most 64 rows");
    ModuleRow& row = module_.patterns.back()[rows_];
    for (std::size_t ch = 0; ch < kModuleChannels; ++ch) row[ch] = parseCell(t[ch], ch);
    lastRowLine_ = lineNo_;
    ++rows_;
  }

  // Cells: "..." rests; "^^^" silences the channel; "C-2", "C#2" plays a note (octaves 1..3)
  // with the channel's last instrument, "C-2:3" with instrument 3; "v40" sets the volume.
  ModuleCell parseCell(const Token& t, std::size_t ch) {
    ModuleCell cell;
    std::string_view s = t.text;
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
    if (note == "^^^") {
      cell.effect = 0xC;
      cell.param = 0;
      return cell;
    }
    static constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
    std::size_t semitone = kNames.size();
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
    cell.period = kNotePeriods[static_cast<std::size_t>(note[2] - '1') * 12 + semitone];
    if (note.size() > 3) {
      if (note[3] != ':')
        fail(lineNo_, t.column + 3, "expected ':' and an instrument number after the note");
      lastSample_[ch] = static_cast<std::uint8_t>(
          number(Token{std::string(note.substr(4)), t.column + 4}, 1, 31, "an instrument number"));
    }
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
    if (rows_ < kModuleRows && !placeEffect(module_.patterns.back()[rows_ - 1], 0xD, 0)) {
      fail(
          lastRowLine_, 1,
          "the last row of a short pattern needs one cell without a volume, for the pattern break");
    }
  }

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

  void placeTempo() {
    ModuleRow& first = module_.patterns[module_.order.front()][0];
    if ((speed_ != 6 && !placeEffect(first, 0xF, static_cast<std::uint8_t>(speed_))) ||
        (tempo_ != 125 && !placeEffect(first, 0xF, static_cast<std::uint8_t>(tempo_)))) {
      fail(lineNo_, 1,
           "the first row of the first pattern played needs free cells for speed and tempo");
    }
  }

  std::string_view text_;
  const std::string& file_;
  int lineNo_ = 0;
  Module module_;
  std::array<bool, kModuleSamples> defined_{};
  std::map<std::string, std::size_t> patternIndex_;
  bool inPattern_ = false;
  std::size_t rows_ = 0;
  int lastRowLine_ = 0;
  std::array<std::uint8_t, kModuleChannels> lastSample_{};
  int speed_ = 6;
  int tempo_ = 125;
};

}  // namespace

Module parseScore(std::string_view text, const std::string& fileName) {
  return ScoreParser(text, fileName).parse();
}

}  // namespace mag
