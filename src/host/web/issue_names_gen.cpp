// Writes issue_files.js for the page: the names of an issue's files as the format library has
// them, so that the page can start fetching them while the reader itself still downloads and
// compiles. Built and run on the build machine by scripts/web.sh, like the text font.
#include <fstream>
#include <iostream>

#include "format/issue_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: issue_names_gen OUT.js\n";
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Made by issue_names_gen from the reader's own list; the page checks it against the\n"
         "// reader's before it uses what it fetched.\n"
         "'use strict';\n"
         "const kIssueFileNames = [";
  const char* separator = "";
  for (const std::string& name : mag::issueFileNames()) {
    out << separator << "'" << name << "'";
    separator = ", ";
  }
  out << "];\n";
  out.close();
  if (!out) {
    std::cerr << "issue_names_gen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
