/*
 * Generates Markdown pages for small command trees and compares them with the expected text. Two
 * tests use a shared tree hung below a documentation root and write it to disk, then look at the
 * file names, the writing order, the contents and the reported error. The others build a single
 * command, either to see its page as a string or to provoke a refused file name. Callbacks supply
 * the text before each page and the form of the links, and the tests without them pass null.
 */
#include "platform/cli/markdown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/cli/test_tree.h"
#include "tests/common/files.h"

namespace platform::cli {
namespace {

namespace fs = std::filesystem;
using testing::TestTree;
using tests::common::TempDir;

// Binary mode keeps line endings as they were written, so the comparisons are exact on each
// platform. A file that cannot be opened yields an empty string, which then shows up as a failed
// comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The plugin's tree below a documentation root, with a hidden command and a help topic that get
// no page.
struct DocsTree {
  // The handlers built by TestTree capture its address and its flags write to its fields, so it is
  // held here for as long as the commands are used.
  TestTree tree;
  std::shared_ptr<Command> host = std::make_shared<Command>("qel", "The main QEL CLI");

  // Turning the tag off on the root covers its descendants too, which lets whole pages be
  // compared. Once attached, the tree's root "app" has the path "qel app", and file names and
  // headings follow from that. "concepts" counts as a help topic because it has neither a handler
  // nor subcommands.
  DocsTree() {
    host->disable_auto_gen_tag = true;
    auto hidden = tree.Leaf("internal", "Internal", NoArgs);
    hidden->hidden = true;
    tree.root->AddCommand(hidden);
    tree.root->AddCommand(std::make_shared<Command>("concepts", "About concepts"));
    host->AddCommand(tree.root);
  }
};

TEST(Markdown, WritesOnePagePerDocumentedCommand) {
  TempDir dir;
  DocsTree docs;
  // Filled by the callback that runs for each page, so it records the order of writing, which a
  // directory listing cannot show.
  std::vector<std::string> prepended;
  auto written = GenMarkdownTree(
      *docs.host, dir.path(),
      [&](const std::string& path) {
        prepended.push_back(fs::path(path).filename().string());
        return "<!-- generated -->\n";
      },
      [](const std::string& target) { return "/ref/" + target; });
  ASSERT_TRUE(written) << written.error().text();

  // A sorted set, because directory iteration has no specified order. Comparing the whole set also
  // proves that the hidden command and the help topic left no file.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"qel.md", "qel_app.md", "qel_app_list.md",
                                          "qel_app_policy.md", "qel_app_policy_create.md",
                                          "qel_app_policy_delete.md", "qel_app_policy_get.md"}));
  // Children first, in the framework's order, then the command itself.
  EXPECT_EQ(prepended,
            (std::vector<std::string>{"qel_app_list.md", "qel_app_policy_create.md",
                                      "qel_app_policy_delete.md", "qel_app_policy_get.md",
                                      "qel_app_policy.md", "qel_app.md", "qel.md"}));

  // --verbose is declared on "app" two levels up, so it appears under the inherited options, while
  // the help flag was added by the generator. Links pass through the callback, which turns
  // "qel_app_policy.md" into "/ref/qel_app_policy.md".
  EXPECT_EQ(ReadFile(fs::path(dir.path()) / "qel_app_policy_get.md"),
            "<!-- generated -->\n"
            "## qel app policy get\n"
            "\n"
            "Get a policy\n"
            "\n"
            "```\n"
            "qel app policy get NAME [flags]\n"
            "```\n"
            "\n"
            "### Options\n"
            "\n"
            "```\n"
            "  -h, --help            help for get\n"
            "  -o, --output string   output format (default \"yaml\")\n"
            "```\n"
            "\n"
            "### Options inherited from parent commands\n"
            "\n"
            "```\n"
            "      --verbose int32   Sets the log level\n"
            "```\n"
            "\n"
            "### SEE ALSO\n"
            "\n"
            "* [qel app policy](/ref/qel_app_policy.md)\t - Manage policies\n"
            "\n");

  // The root has no handler, so the fenced use line is missing, and it has no parent, so its one
  // link is to its child.
  EXPECT_EQ(ReadFile(fs::path(dir.path()) / "qel.md"),
            "<!-- generated -->\n"
            "## qel\n"
            "\n"
            "The main QEL CLI\n"
            "\n"
            "### Options\n"
            "\n"
            "```\n"
            "  -h, --help   help for qel\n"
            "```\n"
            "\n"
            "### SEE ALSO\n"
            "\n"
            "* [qel app](/ref/qel_app.md)\t - App for tests\n"
            "\n");

  // The blank line that ends the expected text matters: it shows that the list stops after
  // "policy", with neither "internal" nor "concepts" following. Grandchildren such as "policy get"
  // are not listed either.
  const std::string app = ReadFile(fs::path(dir.path()) / "qel_app.md");
  EXPECT_NE(app.find("### SEE ALSO\n\n"
                     "* [qel](/ref/qel.md)\t - The main QEL CLI\n"
                     "* [qel app list](/ref/qel_app_list.md)\t - List things\n"
                     "* [qel app policy](/ref/qel_app_policy.md)\t - Manage policies\n\n"),
            std::string::npos)
      << app;
  EXPECT_EQ(app.find("```\nqel app"), std::string::npos);  // not runnable: no use line
#ifndef _WIN32                                             // no permission bits there
  // The mask drops bits outside the owner, group and others permissions, such as the sticky bit,
  // before comparing with owner read and write.
  EXPECT_EQ(fs::status(fs::path(dir.path()) / "qel.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

// A command with no parent and no subcommands has no links, so the page must lack the SEE ALSO
// section. Only the start of the page is compared, up to the words of the tag line, because the
// tag is not disabled here; its remaining text is left open except for the final newline.
TEST(Markdown, SectionsOfARichCommand) {
  Command command("tool ARG", "A tool");
  command.long_help = "The tool does things.";
  command.example = "tool x";
  command.run = ArbitraryArgs;
  const std::string page = GenMarkdown(command, nullptr);
  EXPECT_TRUE(
      page.starts_with("## tool\n\nA tool\n\n### Synopsis\n\nThe tool does things.\n\n"
                       "```\ntool ARG [flags]\n```\n\n### Examples\n\n```\ntool x\n```\n\n"
                       "### Options\n\n```\n  -h, --help   help for tool\n```\n\n"
                       "###### Auto generated on "))
      << page;
  EXPECT_TRUE(page.ends_with("\n"));
  EXPECT_EQ(page.find("SEE ALSO"), std::string::npos);
}

// Children are written before their parents, so the first file attempted is the one for "qel app
// list". The error must name that file and not the root's page.
TEST(Markdown, ReportsAMissingDirectory) {
  DocsTree docs;
  auto written = GenMarkdownTree(*docs.host, "/nonexistent-cli-docs", nullptr, nullptr);
  ASSERT_FALSE(written);
#ifdef _WIN32
  // The separator added between directory and file name is the platform's own, while the slash
  // already in the given directory is kept.
  const char* want = "open /nonexistent-cli-docs\\qel_app_list.md: No such file or directory";
#else
  const char* want = "open /nonexistent-cli-docs/qel_app_list.md: No such file or directory";
#endif
  EXPECT_EQ(written.error().text(), want);
}

// Only blanks in a command path are replaced, so "a/b" would become "a/b.md" and point into a
// subdirectory. It must be refused before anything is written, which the empty directory confirms.
TEST(Markdown, RefusesACommandPathThatIsNotAFileName) {
  TempDir dir;
  Command command("a/b", "slashed");
  command.run = ArbitraryArgs;
  auto written = GenMarkdownTree(command, dir.path(), nullptr, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "command path \"a/b\" cannot be used as a file name");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace platform::cli
