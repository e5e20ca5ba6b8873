#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <stdexcept>

#include "format/file_io.h"

extern char** environ;

namespace magkit::test {

CommandRun runCommand(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch) {
  const std::filesystem::path outFile = scratch / "command.out";
  const std::filesystem::path errFile = scratch / "command.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot run " + program);
  int raw = 0;
  rusage usage{};
  while (wait4(pid, &raw, 0, &usage) < 0) {
  }
  CommandRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = mag::readFileText(outFile);
  run.err = mag::readFileText(errFile);
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

CommandRun runMagkit(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  return runCommand(MAGKIT_PATH, args, scratch);
}

}  // namespace magkit::test
