#include "format/playable_module.h"

#include <dlfcn.h>
#include <xmp.h>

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
// The reader writes no file, ever; so while a module loads, this process's mkstemp refuses and
// such a format fails to load. Everywhere else it is the C library's.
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

namespace mag {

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
    if (text.substr(p.at, p.magic.size()) == p.magic) return p.name;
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

ModuleVerdict loadModuleFromMemory(char* context, std::span<const std::uint8_t> bytes) {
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
  const int rc = xmp_load_module_from_memory(reinterpret_cast<xmp_context>(context), bytes.data(),
                                             static_cast<long>(bytes.size()));
  tRefuseTempFiles = false;
  if (rc == 0) return {true, ""};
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

ModuleVerdict judgeModule(std::span<const std::uint8_t> bytes) {
  xmp_context context = xmp_create_context();
  if (context == nullptr) return {false, "out of memory"};
  ModuleVerdict verdict = loadModuleFromMemory(reinterpret_cast<char*>(context), bytes);
  if (verdict.playable) xmp_release_module(context);
  xmp_free_context(context);
  return verdict;
}

}  // namespace mag
