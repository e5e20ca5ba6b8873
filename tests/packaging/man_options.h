// The options a program's --help prints and the options its man page lists, each read from
// its own text, so a test can hold the two side by side.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mag::test {

// Option names of the "Options:" section of CLI11's help: "-h", "--help", "-C" …
std::set<std::string> helpOptions(std::string_view help);
// Command names of the "Subcommands:" section.
std::vector<std::string> helpCommands(std::string_view help);

// Option names a man page tags in its OPTIONS section (under ""), and in its COMMANDS section
// under each command's subsection (".SS build SRC OUT" gives "build").
std::map<std::string, std::set<std::string>> manOptions(std::string_view roff);

}  // namespace mag::test
