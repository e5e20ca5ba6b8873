#include "decoder/sandbox.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace mag::decoder {

namespace {

// A sanitizer's shadow memory reserves terabytes of address space; those builds keep every
// other limit and the filter.
#if defined(MAG_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr bool kAddressSpaceLimitWorks = !kSanitized;

bool setLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

std::string limitSelf(std::uint64_t addressSpaceBytes, std::uint32_t cpuSeconds) {
  if (kAddressSpaceLimitWorks && addressSpaceBytes != 0 && !setLimit(RLIMIT_AS, addressSpaceBytes))
    return std::string("address space: ") + std::strerror(errno);
  if (cpuSeconds != 0 && !setLimit(RLIMIT_CPU, cpuSeconds))
    return std::string("CPU time: ") + std::strerror(errno);
  if (!setLimit(RLIMIT_CORE, 0)) return std::string("core size: ") + std::strerror(errno);
  if (!setLimit(RLIMIT_FSIZE, 0)) return std::string("file size: ") + std::strerror(errno);
  // Nobody may attach to it or read its memory through /proc.
  if (prctl(PR_SET_DUMPABLE, 0) != 0) return std::string("dumpable: ") + std::strerror(errno);
  return {};
}

std::string installFilter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return "seccomp_init failed";
  // Plain calls the C library and libxmp make while loading from memory and rendering.
  constexpr std::array kAllowed = {
      SCMP_SYS(read),
      SCMP_SYS(write),
      SCMP_SYS(close),
      SCMP_SYS(brk),
      SCMP_SYS(munmap),
      SCMP_SYS(mremap),
      SCMP_SYS(madvise),
      SCMP_SYS(futex),
      SCMP_SYS(clock_gettime),
      SCMP_SYS(clock_nanosleep),
      SCMP_SYS(nanosleep),
      SCMP_SYS(getpid),
      SCMP_SYS(getppid),
      SCMP_SYS(gettid),
      SCMP_SYS(fstat),
      SCMP_SYS(newfstatat),
      SCMP_SYS(lseek),
      SCMP_SYS(rt_sigreturn),
      SCMP_SYS(rt_sigprocmask),
      SCMP_SYS(exit),
      SCMP_SYS(exit_group),
      SCMP_SYS(sched_yield),
      // libxmp sets a umask before its temporary file, which mkstemp then refuses.
      SCMP_SYS(umask),
  };
  bool ok = true;
  for (const int call : kAllowed) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  // clang's sanitizer runtime looks at the alternate signal stack as the worker goes on.
  if (kSanitized) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(sigaltstack), 0) == 0;
  // Memory, but never executable memory: a module cannot bring code of its own to run.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                              SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                              SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok ? std::string() : std::string("the seccomp filter could not be installed");
}

}  // namespace mag::decoder
