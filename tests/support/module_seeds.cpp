// Writes one small module of each format the tests make into a folder: the seeds of the module
// fuzz target. Usage: module_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "format/module.h"
#include "module_fixture.h"
#include "tracker_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: module_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> seeds = {
      {"square.mod", mag::encodeModule(mag::testing::squareModule())},
      {"busy.mod", mag::encodeModule(mag::testing::busyModule())},
      {"square.s3m", mag::testing::s3mModule()},
      {"square.xm", mag::testing::xmModule()},
      {"square.it", mag::testing::itModule()},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "module_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
