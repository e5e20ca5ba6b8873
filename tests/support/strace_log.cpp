#include "strace_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace mag::testing {

namespace {

// Splits "a, \"b,c\", {x, y}" at the commas that separate arguments.
std::vector<std::string> splitArgs(const std::string& s) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < s.size())
        current += s[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{' || c == '[' || c == '(') ++depth;
    if (c == '}' || c == ']' || c == ')') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      if (i + 1 < s.size() && s[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

// "openat(AT_FDCWD, \"x\", O_RDONLY) = 3" -> its parts; false for lines that are no call.
bool parseLine(const std::string& line, TracedCall& call) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos || open == 0 || line[0] == '+' || line[0] == '-') return false;
  // The closing parenthesis before " = ", outside any quoted argument.
  bool quoted = false;
  int depth = 0;
  std::size_t close = std::string::npos;
  for (std::size_t i = open; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '(')
      ++depth;
    else if (c == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string::npos) return false;
  call.name = line.substr(0, open);
  call.args = splitArgs(line.substr(open + 1, close - open - 1));
  const std::size_t eq = line.find(" = ", close);
  call.result = eq == std::string::npos ? "" : line.substr(eq + 3);
  call.line = line;
  return true;
}

bool isPathCall(const TracedCall& c, std::size_t& pathArg) {
  static const std::set<std::string> kFirst = {
      "open",      "creat",      "stat",   "lstat",  "access", "readlink", "chdir",
      "truncate",  "mkdir",      "rmdir",  "unlink", "chmod",  "chown",    "lchown",
      "utime",     "utimes",     "mknod",  "statfs", "execve", "getxattr", "lgetxattr",
      "listxattr", "llistxattr", "rename", "link",   "symlink"};
  static const std::set<std::string> kSecond = {
      "openat",     "newfstatat", "fstatat64", "statx",    "faccessat", "faccessat2",
      "readlinkat", "mkdirat",    "unlinkat",  "fchmodat", "fchownat",  "utimensat",
      "mknodat",    "renameat",   "renameat2", "linkat",   "openat2",   "name_to_handle_at"};
  if (kFirst.count(c.name))
    pathArg = 0;
  else if (kSecond.count(c.name))
    pathArg = 1;
  else
    return false;
  return c.args.size() > pathArg;
}

}  // namespace

bool canTrace() { return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0; }

std::vector<TracedCall> traceCommand(const std::string& command, const std::string& calls,
                                     int* status, bool threads) {
  char logName[] = "/tmp/strace-log-XXXXXX";
  const int fd = ::mkstemp(logName);
  if (fd >= 0) ::close(fd);
  // Long strings in full, so paths are never cut short; descriptors with what they are (-y),
  // so a write to a pipe is told from a write to a file.
  const std::string line = std::string("strace -qq -y -s 4096 ") + (threads ? "-ff " : "") +
                           "-e trace=" + calls + " -o " + logName + " " + command;
  // A sanitizer build's leak check stops the process with ptrace, which strace already holds:
  // it is off for the traced run (the untraced runs of the same code keep it).
  const char* before = std::getenv("ASAN_OPTIONS");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("ASAN_OPTIONS",
           (saved.empty() ? std::string() : saved + ":").append("detect_leaks=0").c_str(), 1);
  const int raw = std::system(line.c_str());
  if (before != nullptr) {
    ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::vector<TracedCall> traced;
  // With -ff each thread has a log of its own, named after the first with its id appended.
  std::vector<std::filesystem::path> logs = {logName};
  if (threads) {
    const std::filesystem::path first(logName);
    for (const auto& e : std::filesystem::directory_iterator(first.parent_path())) {
      if (e.path().filename().string().rfind(first.filename().string() + ".", 0) == 0)
        logs.push_back(e.path());
    }
  }
  for (const auto& name : logs) {
    std::ifstream log(name);
    for (std::string text; std::getline(log, text);) {
      TracedCall call;
      if (parseLine(text, call)) traced.push_back(std::move(call));
    }
    ::unlink(name.c_str());
  }
  return traced;
}

std::string unquoted(const std::string& arg) {
  if (arg.size() < 2 || arg.front() != '"') return "";
  const std::size_t end = arg.rfind('"');
  return end == 0 ? "" : arg.substr(1, end - 1);
}

std::vector<TracedCall> writingCalls(const std::vector<TracedCall>& all) {
  static const std::set<std::string> kChanging = {
      "creat",   "truncate",  "ftruncate", "fallocate", "mkdir",      "mkdirat",   "rmdir",
      "unlink",  "unlinkat",  "rename",    "renameat",  "renameat2",  "link",      "linkat",
      "symlink", "symlinkat", "chmod",     "fchmod",    "fchmodat",   "chown",     "fchown",
      "lchown",  "fchownat",  "utime",     "utimes",    "utimensat",  "futimesat", "mknod",
      "mknodat", "setxattr",  "lsetxattr", "fsetxattr", "removexattr"};
  static const std::set<std::string> kWriting = {"write",           "pwrite64", "writev",
                                                 "pwritev",         "pwritev2", "sendfile",
                                                 "copy_file_range", "splice"};
  std::vector<TracedCall> found;
  for (const TracedCall& c : all) {
    bool bad = kChanging.count(c.name) > 0;
    if (kWriting.count(c.name) && !c.args.empty()) {
      // "5<pipe:[123]>": the descriptor's number, and what it refers to.
      const std::string& fd = c.args[0];
      const std::string number = fd.substr(0, fd.find('<'));
      const std::string target = fd.size() > number.size() ? fd.substr(number.size()) : "";
      // Standard output and error are the program's console; a sanitizer's runtime probes
      // memory through a pipe of its own. Neither is a file.
      const bool console = number == "1" || number == "2";
      const bool channel = target.rfind("<pipe:", 0) == 0 || target.rfind("<socket:", 0) == 0;
      if (!console && !channel) bad = true;
    }
    if ((c.name == "open" || c.name == "openat" || c.name == "openat2")) {
      const std::size_t at = c.name == "open" ? 0 : 1;
      const std::string& flags = c.args.size() > at + 1 ? c.args[at + 1] : "";
      // The music worker's standard output is /dev/null, which keeps nothing written to it.
      const bool devNull = c.args.size() > at && c.args[at] == "\"/dev/null\"";
      for (const char* f : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"}) {
        if (flags.find(f) != std::string::npos && !devNull) bad = true;
      }
    }
    if (bad) found.push_back(c);
  }
  return found;
}

std::vector<TracedCall> callsOutside(const std::vector<TracedCall>& all,
                                     const std::filesystem::path& dir) {
  const std::string inside = dir.string() + "/";
  std::vector<TracedCall> found;
  for (const TracedCall& c : all) {
    std::size_t arg = 0;
    if (!isPathCall(c, arg)) continue;
    const std::string path = unquoted(c.args[arg]);
    // fstat through newfstatat names its descriptor, not a path.
    if (path.empty() && c.line.find("AT_EMPTY_PATH") != std::string::npos) continue;
    if (path != dir.string() && path.rfind(inside, 0) != 0) found.push_back(c);
  }
  return found;
}

}  // namespace mag::testing
