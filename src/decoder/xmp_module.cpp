#include "decoder/xmp_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Set while a module loads on this thread.
thread_local bool tRefuseTempFiles = false;
thread_local bool tTempFileWanted = false;

}  // namespace

// libxmp 4.5 loads most formats from memory without any file, but its ProWizard converters
// (NoisePacker, The Player, ProRunner and some forty other Amiga packers) write the converted
// module to a temporary file first, through mkstemp, even for a module that came from memory.
// The worker writes no file, ever (its filter would end it for the open); so while a module
// loads, this process's mkstemp refuses and such a format fails to load with a reason.
extern "C" int mkstemp(char* pattern) {
  if (tRefuseTempFiles) {
    tTempFileWanted = true;
    errno = EPERM;
    return -1;
  }
  using Mkstemp = int (*)(char*);
  static const auto next = reinterpret_cast<Mkstemp>(dlsym(RTLD_NEXT, "mkstemp"));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(pattern);
}

namespace mag::decoder {

namespace {

struct Packer {
  std::string_view magic;
  std::size_t at;
  const char* name;
};

// What libxmp unpacks only through a file, never from memory: said plainly, since "unknown
// format" would puzzle someone who can play the file elsewhere.
constexpr std::array<Packer, 7> kPackers = {{
    {"\x1F\x8B", 0, "gzip"},
    {"BZh", 0, "bzip2"},
    {"\xFD"
     "7zXZ",
     0, "xz"},
    {"PK\x03\x04", 0, "zip"},
    {"ziRCONia", 0, "MMCMP"},
    {"-lh", 2, "LHA"},
    {"PP20", 0, "PowerPacker"},
}};

const char* packerOf(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const Packer& p : kPackers) {
    if (p.at <= text.size() && text.substr(p.at).starts_with(p.magic)) return p.name;
  }
  return nullptr;
}

std::string typeOf(std::span<const std::uint8_t> bytes) {
  xmp_test_info info{};
  if (xmp_test_module_from_memory(bytes.data(), static_cast<long>(bytes.size()), &info) != 0)
    return "";
  return std::string(info.type, strnlen(info.type, sizeof info.type));
}

}  // namespace

ModuleVerdict loadModuleFromMemory(xmp_context context, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {false, "the file is empty"};
  if (bytes.size() > kModuleMaxBytes) {
    return {false, std::to_string(bytes.size()) + " bytes, more than the " +
                       std::to_string(kModuleMaxBytes) + " a module may have"};
  }
  if (const char* packer = packerOf(bytes)) {
    return {false, std::string("a ") + packer + "-compressed file; unpack the module first"};
  }
  tRefuseTempFiles = true;
  tTempFileWanted = false;
  errno = 0;
  const int rc =
      xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size()));
  // libxmp's loaders report a failed allocation as a damaged module; the C library's errno
  // still tells which it was.
  const bool outOfMemory = errno == ENOMEM;
  tRefuseTempFiles = false;
  if (rc == 0) return {true, ""};
  if (outOfMemory || -rc == XMP_ERROR_SYSTEM)
    return {false, "loading it takes more memory than the music worker may have"};
  const std::string type = typeOf(bytes);
  if (tTempFileWanted) {
    return {false, "libxmp would convert this " + type +
                       " module through a temporary file, and the reader writes no files"};
  }
  switch (-rc) {
    case XMP_ERROR_FORMAT: return {false, "not a module format libxmp knows"};
    case XMP_ERROR_LOAD:
      return {false, (type.empty() ? std::string("libxmp")
                                   : "libxmp takes it for a " + type + " module, but") +
                         " cannot load it: cut off or damaged"};
    default: return {false, "libxmp cannot load it (error " + std::to_string(-rc) + ")"};
  }
}

RenderOutcome renderThrough(xmp_context context, int rate, int channels, std::uint64_t maxMillis) {
  RenderOutcome outcome;
  if (xmp_start_player(context, rate, channels == 1 ? XMP_FORMAT_MONO : 0) != 0) {
    outcome.failed = true;
    return outcome;
  }
  xmp_frame_info info{};
  std::uint64_t micros = 0;
  while (micros / 1000 < maxMillis) {
    const int rc = xmp_play_frame(context);
    xmp_get_frame_info(context, &info);
    if (rc == -XMP_END || info.loop_count > 0) {
      outcome.ended = true;
      break;
    }
    if (rc != 0) {
      outcome.failed = true;
      break;
    }
    micros += static_cast<std::uint64_t>(std::max(info.frame_time, 0));
  }
  outcome.millis = micros / 1000;
  xmp_end_player(context);
  return outcome;
}

}  // namespace mag::decoder
