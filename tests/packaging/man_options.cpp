/*
 * Reads option and command names out of two texts: the help that CLI11 prints and the roff source
 * of a man page. The help side works through helpSection, which gathers the first word of each
 * entry under one heading. helpOptions splits those entries on commas, and helpCommands returns
 * them as they are. manOptions makes a single pass over the roff lines and tracks three things:
 * the current .SH section, the current .SS command scope, and whether the line before was .TP.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "man_options.h"

#include <regex>
#include <sstream>

namespace mag::test {

namespace {

// getline drops each newline and keeps a last line that has none, so empty text gives an empty
// vector.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The entries of one section of CLI11's help: the lines indented by two spaces after the
// heading, up to the next line that is not.
std::vector<std::string> helpSection(std::string_view help, std::string_view heading) {
  std::vector<std::string> entries;
  bool inside = false;
  for (const std::string& line : lines(help)) {
    // Every line up to and including the heading is skipped, so help without that heading gives no
    // entries.
    if (!inside) {
      inside = line == heading;
      continue;
    }
    // A blank line or the next heading ends the section.
    if (line.rfind("  ", 0) != 0) break;
    // Lines indented further are continued descriptions and are skipped; "  -C DIR   magazine"
    // gives "-C".
    if (line.size() > 2 && line[2] != ' ') entries.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return entries;
}

}  // namespace

std::set<std::string> helpOptions(std::string_view help) {
  std::set<std::string> names;
  for (const std::string& entry : helpSection(help, "Options:")) {
    std::istringstream parts(entry);
    // "-h,--help" splits into "-h" and "--help"; a piece not starting with a minus is dropped.
    for (std::string name; std::getline(parts, name, ',');) {
      if (name.rfind('-', 0) == 0) names.insert(name);
    }
  }
  return names;
}

std::vector<std::string> helpCommands(std::string_view help) {
  return helpSection(help, "Subcommands:");
}

std::map<std::string, std::set<std::string>> manOptions(std::string_view roff) {
  // In roff a minus is "\-"; an option tag starts with one.
  static const std::regex kOption(R"((\\-)+[A-Za-z0-9]+(\\-[A-Za-z0-9]+)*)");
  // A tag line uses a font macro whose first argument begins with a roff minus, such as ".BI \-C".
  static const std::regex kTag(R"(^\.(B|BI|BR|I|IR|RB)\s+\\-.*)");
  std::map<std::string, std::set<std::string>> result;
  std::string section;
  std::string scope;
  bool tagNext = false;
  for (const std::string& line : lines(roff)) {
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      // A quoted heading such as ".SH \"SEE ALSO\"" is stripped of its quotes.
      if (!section.empty() && section.front() == '"')
        section = section.substr(1, section.find('"', 1) - 1);
      // A new section clears the scope, so OPTIONS tags read before any .SS fall under "".
      scope.clear();
      tagNext = false;
      continue;
    }
    if (line.rfind(".SS ", 0) == 0) {
      std::istringstream words(line.substr(4));
      // Only the command word names the scope; the arguments after it are ignored.
      words >> scope;
      if (section == "COMMANDS") result[scope];  // a command without options is listed too
      continue;
    }
    if (line.rfind(".TP", 0) == 0) {
      tagNext = true;
      continue;
    }
    // Only the line right after .TP can be a tag; any other line clears the flag, so options
    // mentioned in prose are not read.
    const bool isTag = tagNext;
    tagNext = false;
    if (!isTag || !std::regex_match(line, kTag)) continue;
    // OPTIONS subsections, and COMMANDS tags before the first .SS, are left out.
    const bool listed =
        (section == "OPTIONS" && scope.empty()) || (section == "COMMANDS" && !scope.empty());
    if (!listed) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), kOption), end; it != end; ++it) {
      // ".BR \-h \", \" \-\-help" gives "-h" and "--help", with each "\-" turned into "-".
      result[scope].insert(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
    }
  }
  return result;
}

}  // namespace mag::test
