// visit_issue DIR: one whole run of the reader on the headless machine that visits every menu
// cell with both buttons, reads every article to its last line and back, and quits; exits with
// the run's exit code. For watching a whole run from outside (the file-operation test).
#include <cstdio>
#include <functional>

#include "music/module_player.h"
#include "steered_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: visit_issue DIR\n");
    return 2;
  }
  using namespace mag;
  using namespace mag::hostile;
  hostile::SteeredHost host;
  Pc pc(host, argv[1]);
  State st;
  st.TitleMs = 0;
  // The reader finds its music worker before the run, as magreader's start does.
  st.Player = std::make_shared<ModulePlayer>(host);
  VisitEverything visit(st);
  host.steer(std::ref(visit));
  answerDialog(host);
  // Everything before this line is the loader and the start of the process; the watch starts here.
  std::fprintf(stderr, "visit_issue: run begins\n");
  std::fflush(stderr);
  const RunEnd end = runToEnd(pc, st);
  std::fprintf(stderr, "visit_issue: exit %d, %d articles read%s%s\n", end.exitCode,
               visit.articlesRead(), end.message.empty() ? "" : ": ", end.message.c_str());
  return end.exitCode;
}
