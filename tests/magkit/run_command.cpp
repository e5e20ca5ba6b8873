#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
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
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The peak comes from GNU time, which forks the program from its own small process: a child
  // spawned straight from this (large) test process would count this process's pages as its own.
  const std::filesystem::path peakFile = scratch / "command.peak";
  const std::string time = "/usr/bin/time";
  std::vector<std::string> words = {time, "-f", "%M", "-o", peakFile.string(), program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, time.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot run " + program + " under " + time);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
  }
  CommandRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = mag::readFileText(outFile);
  run.err = mag::readFileText(errFile);
  // The last line is the figure; a line before it may say how the command ended.
  std::string peak = mag::readFileText(peakFile);
  while (!peak.empty() && peak.back() == '\n') peak.pop_back();
  run.peakKilobytes =
      std::stol(peak.substr(peak.rfind('\n') == std::string::npos ? 0 : peak.rfind('\n') + 1));
  return run;
}

CommandRun runMagkit(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  return runCommand(MAGKIT_PATH, args, scratch);
}

}  // namespace magkit::test
