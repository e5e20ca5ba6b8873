// The music worker's module path, in-process so the sanitizers see libxmp's loaders and
// player: the fuzzer's bytes loaded from memory as the worker loads them, then a few seconds
// of music rendered in the form the reader uses most. A crash here is one the worker's walls
// would have had to catch.
#include <cstdint>
#include <span>

#include "decoder/xmp_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > mag::kModuleMaxBytes) return -1;
  xmp_context context = xmp_create_context();
  if (context == nullptr) return 0;
  if (mag::decoder::loadModuleFromMemory(context, std::span(data, size)).playable) {
    mag::decoder::renderThrough(context, 22050, 2, 3000);
    xmp_release_module(context);
  }
  xmp_free_context(context);
  return 0;
}
