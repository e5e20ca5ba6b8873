/*
 * Checks that a module is encoded and decoded back unchanged, including a pattern the order never
 * plays. The M.K. signature must sit at bytes 1080..1083, and a file of zeros must be refused.
 */
#include "format/module.h"

#include <gtest/gtest.h>

#include "format/source_error.h"

namespace mag {
namespace {

Module sampleModule() {
  Module m;
  m.title = "round trip";
  m.samples[0] = {"wave", {0, 100, -100, 7}, 3, 64, 0, 2};
  m.samples[30] = {"last", {1, 2}, 0, 10, 0, 1};
  m.order = {1, 0, 1};
  m.patterns.resize(2);
  m.patterns[0][0][0] = {428, 1, 0xC, 20};
  m.patterns[1][63][3] = {113, 31, 0xF, 6};
  return m;
}

TEST(Module, WrittenThenReadBackEqual) {
  Module unplayed = sampleModule();
  unplayed.order = {0};  // pattern 1 is kept though the song never plays it
  const std::vector<Module> cases = {sampleModule(), unplayed};
  for (const auto& m : cases) {
    const auto bytes = encodeModule(m);
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
    EXPECT_EQ(decodeModule(bytes, "m.mod"), m);
  }
}

TEST(Module, NotAModuleIsRefused) {
  // 2000 zero bytes reach past byte 1084 but hold no signature there.
  EXPECT_THROW(decodeModule(std::vector<std::uint8_t>(2000, 0), "x.mod"), SourceError);
}

}  // namespace
}  // namespace mag
