// ProTracker modules (4 channels, "M.K.", 31 samples of signed 8-bit data), as the reader
// finds them in an issue and as magkit writes them from a score.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mag {

inline constexpr std::size_t kModuleChannels = 4;
inline constexpr std::size_t kModuleRows = 64;
inline constexpr std::size_t kModuleSamples = 31;
inline constexpr std::size_t kModuleMaxOrders = 128;

struct ModuleSample {
  std::string name;               // at most 22 characters
  std::vector<std::int8_t> data;  // even length, at most 131070 bytes
  std::uint8_t finetune = 0;      // 0..15
  std::uint8_t volume = 0;        // 0..64
  std::uint16_t loopStart = 0;    // in words
  std::uint16_t loopLength = 1;   // in words; 1 means no loop
  friend bool operator==(const ModuleSample&, const ModuleSample&) = default;
};

struct ModuleCell {
  std::uint16_t period = 0;  // 0 = no note
  std::uint8_t sample = 0;   // 0 = none, else 1..31
  std::uint8_t effect = 0;   // 0..15
  std::uint8_t param = 0;
  friend bool operator==(const ModuleCell&, const ModuleCell&) = default;
};

using ModuleRow = std::array<ModuleCell, kModuleChannels>;
using ModulePattern = std::array<ModuleRow, kModuleRows>;

struct Module {
  std::string title;  // at most 20 characters
  std::array<ModuleSample, kModuleSamples> samples{};
  std::vector<std::uint8_t> order;  // 1..128 pattern numbers
  std::vector<ModulePattern> patterns;
  friend bool operator==(const Module&, const Module&) = default;
};

std::vector<std::uint8_t> encodeModule(const Module& module);
// Throws SourceError naming fileName for data that is not a 31-sample M.K. module.
Module decodeModule(std::span<const std::uint8_t> bytes, const std::string& fileName);

// ProTracker's periods for C-1 .. B-3 (finetune 0).
inline constexpr std::array<std::uint16_t, 36> kNotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

}  // namespace mag
