// --help and the man pages never disagree on an option: every option --help prints is in the
// man page, and the man page lists no option the program does not know.
#include "man_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace mag::test {
namespace {

using Names = std::set<std::string>;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stderr is merged into the help, and a non-zero status is recorded as a failure while the text is
// still returned, so the comparison still runs.
std::string helpOf(const std::string& command) {
  int status = -1;
  const std::string help = capture(command + " --help 2>&1", &status);
  EXPECT_EQ(status, 0) << command;
  return help;
}

TEST(ManOptions, HelpSectionsAreReadAsCli11PrintsThem) {
  // The Positionals entry is never read, because only the Options section counts. The continuation
  // line mentioning --not-an-option is indented past two spaces and is skipped. "-C DIR" yields
  // "-C" alone.
  const std::string help =
      "magkit - the toolkit.\n"
      "Usage: magkit [OPTIONS] SUBCOMMAND\n\n"
      "Positionals:\n"
      "  DIR TEXT REQUIRED           issue directory\n\n"
      "Options:\n"
      "  -h,--help                   Print this help message and exit\n"
      "  -C DIR                      magazine directory\n"
      "  --scale N                   window size: N times 320x240\n"
      "                              a description that goes on --not-an-option\n"
      "  -q,--quiet                  no progress lines\n\n"
      "Subcommands:\n"
      "  build                       Build an issue.\n"
      "  check                       Check an issue.\n";
  EXPECT_EQ(helpOptions(help), (Names{"-h", "--help", "-C", "--scale", "-q", "--quiet"}));
  EXPECT_EQ(helpCommands(help), (std::vector<std::string>{"build", "check"}));
  // Help with no "Options:" heading gives an empty set.
  EXPECT_EQ(helpOptions("Usage: x\n"), Names{});
}

TEST(ManOptions, ManPageTagsAreReadFromOptionsAndCommands) {
  // The SYNOPSIS and EXAMPLES tags lie outside the listed sections, and the prose line after the
  // -C tag is not a tag, so none of them count.
  const std::string roff =
      ".TH X 1\n"
      ".SH SYNOPSIS\n"
      ".TP\n"
      ".B \\-\\-in\\-synopsis\n"
      ".SH OPTIONS\n"
      ".TP\n"
      ".BI \\-C \" DIR\"\n"
      "Open DIR; see \\-\\-not\\-a\\-tag in the text.\n"
      ".TP\n"
      ".BR \\-h \", \" \\-\\-help\n"
      ".TP\n"
      ".B \\-\\-pixel\\-exact\n"
      ".SH COMMANDS\n"
      ".SS build SRC OUT\n"
      ".TP\n"
      ".BR \\-q \", \" \\-\\-quiet\n"
      ".SS check DIR\n"
      ".SS unpack DIR\n"
      ".TP\n"
      ".B \\-\\-json\n"
      ".SH EXAMPLES\n"
      ".TP\n"
      ".B magkit check \\-\\-verbose\n";
  const auto options = manOptions(roff);
  // There are four scopes: "", build, check and unpack. check has no tags but still has an entry,
  // because its .SS line creates one.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options.at(""), (Names{"-C", "-h", "--help", "--pixel-exact"}));
  EXPECT_EQ(options.at("build"), (Names{"-q", "--quiet"}));
  EXPECT_EQ(options.at("check"), Names{});
  EXPECT_EQ(options.at("unpack"), Names{"--json"});
}

TEST(ManOptions, MagreaderHelpAndManPageAgree) {
  const Names help = helpOptions(helpOf(MAGREADER_PATH));
  ASSERT_TRUE(help.contains("--help"));
  ASSERT_TRUE(help.contains("-C"));
  const auto man = manOptions(readText(std::filesystem::path(MAN_DIR) / "magreader.1"));
  // A man page with no COMMANDS subsections yields only the "" scope.
  ASSERT_EQ(man.size(), 1u) << "magreader has no commands";
  // Equal sets mean each option in the help is in the page and the page lists nothing more.
  EXPECT_EQ(man.at(""), help);
}

TEST(ManOptions, MagkitHelpAndManPageAgreeForEveryCommand) {
  const std::string top = helpOf(MAGKIT_PATH);
  const auto man = manOptions(readText(std::filesystem::path(MAN_DIR) / "magkit.1"));
  ASSERT_TRUE(man.contains(""));
  EXPECT_EQ(man.at(""), helpOptions(top));
  const std::vector<std::string> commands = helpCommands(top);
  ASSERT_FALSE(commands.empty());
  Names manCommands;
  for (const auto& [scope, names] : man) {
    if (!scope.empty()) manCommands.insert(scope);
  }
  // The page's command subsections and the help's subcommands must name the same commands.
  EXPECT_EQ(manCommands, Names(commands.begin(), commands.end()));
  for (const std::string& command : commands) {
    const Names help = helpOptions(helpOf(std::string(MAGKIT_PATH) + " " + command));
    EXPECT_TRUE(help.contains("--help")) << command;
    // The assertion stops the test before man.at would throw for a command the page lacks.
    ASSERT_TRUE(man.contains(command)) << command;
    EXPECT_EQ(man.at(command), help) << command;
  }
}

}  // namespace
}  // namespace mag::test
