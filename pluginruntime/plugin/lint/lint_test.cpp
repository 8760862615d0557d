/*
 * Tests the vocabulary document, the word helpers and the linter as a whole. The linter tests
 * build a small plugin-like tree, alter it, run a new runner from its lint command and, in the
 * table of cases, compare the complete findings map, so an extra finding fails a case just as a
 * missing one does. The rule objects are shared by the whole process, so the tests depend on Init
 * replacing their state at the start of each run.
 */
#include "pluginruntime/plugin/lint/lint.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/yaml/reader.h"
#include "pluginruntime/plugin/lint/terms.h"

namespace pluginruntime::plugin::lint {
namespace {

using platform::cli::Command;

TEST(Vocabulary, DocumentShape) {
  // Pins the length in bytes: an edit that changes the document's length must change this number,
  // and added or removed words also change the counts below.
  EXPECT_EQ(pluginWords.size(), 6699u);
  EXPECT_TRUE(pluginWords.starts_with("---\n"));

  auto document = platform::yaml::Read(pluginWords);
  ASSERT_TRUE(document) << document.error().text();
  ASSERT_TRUE(document->IsMapping());
  const std::vector<std::pair<std::string, std::size_t>> want = {
      {"nouns", 122}, {"verbs", 47}, {"global-flags", 17}, {"command-flags", 231}};
  // Fatal on a mismatch, because the loop indexes the entries by position up to this size.
  ASSERT_EQ(document->entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [key, list] = document->entries[i];
    // Compared position by position, so the order of the four keys is fixed along with their
    // names.
    EXPECT_EQ(key.value, want[i].first);
    ASSERT_TRUE(list.IsSequence()) << key.value;
    EXPECT_EQ(list.items.size(), want[i].second) << key.value;
    // A new set for each list, so a word may stand in two lists, as "verbose" does in the global
    // and the command flags, but not twice in one.
    std::set<std::string> seen;
    for (const auto& word : list.items) {
      // A quoted word fails here even if its text is right.
      EXPECT_TRUE(word.IsScalar() && word.style == platform::yaml::ScalarStyle::Plain)
          << word.value;
      EXPECT_TRUE(seen.insert(word.value).second) << key.value << " repeats " << word.value;
    }
  }
}

TEST(Vocabulary, HoldsThePluginsWords) {
  Command lint("lint");
  auto terms = loadPluginWords(lint);
  ASSERT_TRUE(terms) << terms.error().text();
  struct Case {
    // Refers to the lists inside the decoded terms, which stay alive until the end of the test.
    const std::vector<std::string>& list;
    std::vector<std::string> words;
  } cases[] = {
      {terms->Nouns, {"secret", "policy", "role", "post-install"}},
      {terms->Verbs,
       {"apply", "completion", "create", "delete", "describe", "diff", "generate-docs", "get",
        "info", "list", "update", "version"}},
      {terms->GlobalFlags, {"verbose", "help"}},
      {terms->CmdFlags,
       {"docs-dir", "dry-run", "file", "from-env-file", "from-file", "from-literal", "output",
        "recursive", "show-secrets", "yes", "verbose", "no-headers", "ignore-not-found"}},
  };
  for (const auto& c : cases) {
    for (const auto& word : c.words) EXPECT_TRUE(contains(c.list, word)) << word;
  }
}

TEST(Vocabulary, UndecodableDocumentIsReported) {
  Command lint("lint");
  std::ostringstream err;
  lint.SetErr(&err);
  // The bracket is never closed, so the text already fails as YAML.
  auto terms = LoadPluginWordsFrom(lint, "---\nnouns: [secret\n");
  ASSERT_FALSE(terms);
  EXPECT_EQ(err.str(), "Unmarshal: " + terms.error().text());

  // Emptied so that the next comparison sees only the second message. That document is well-formed
  // YAML but gives a scalar where a list of words is wanted.
  err.str("");
  terms = LoadPluginWordsFrom(lint, "---\nnouns: secret\n");
  ASSERT_FALSE(terms);
  EXPECT_EQ(err.str(), "Unmarshal: " + terms.error().text());
}

TEST(Words, ContainsAndRawUse) {
  const std::vector<std::string> list = {"create", "post-install"};
  EXPECT_TRUE(contains(list, "post-install"));
  EXPECT_FALSE(contains(list, "Create"));
  // A prefix of an entry is no match; the whole word has to be equal.
  EXPECT_FALSE(contains(list, "post"));
  EXPECT_EQ(rawUse("create NAME"), "create");
  EXPECT_EQ(rawUse("get\tNAME"), "get");
  EXPECT_EQ(rawUse("secret"), "secret");
  EXPECT_EQ(rawUse(""), "");
  // Leading white space ends the word before it starts.
  EXPECT_EQ(rawUse(" list"), "");
}

// A plugin-like tree: secret (persistent --verbose) with create (--file, --output), a policy group
// with create (--file), and the lint command.
struct Tree {
  // Members are initialised in the order they are declared, so each parent has to stand above the
  // commands attached to it.
  std::shared_ptr<Command> root = std::make_shared<Command>("secret", "Secrets");
  std::shared_ptr<Command> create = Leaf("create", root);
  std::shared_ptr<Command> policy = Group("policy", root);
  std::shared_ptr<Command> policyCreate = Leaf("create", policy);
  std::shared_ptr<Command> lint = Group("lint", root);
  // One target serves all the string flags, since the linter looks at flag names and annotations
  // and not at values.
  std::string text;
  int number = 0;

  Tree() {
    root->PersistentFlags().Int32Var(&number, "verbose", 0, "log level");
    create->Flags().StringVarP(&text, "file", "f", "", "file");
    create->Flags().StringVarP(&text, "output", "o", "table", "format");
    // The policy group itself has no flags, so the flag walk does not reach this command until a
    // case gives the group one.
    policyCreate->Flags().StringVarP(&text, "file", "f", "", "file");
  }

  static std::shared_ptr<Command> Group(const std::string& use,
                                        const std::shared_ptr<Command>& parent) {
    auto command = std::make_shared<Command>(use, use);
    parent->AddCommand(command);
    return command;
  }
  static std::shared_ptr<Command> Leaf(const std::string& use,
                                       const std::shared_ptr<Command>& parent) {
    auto command = Group(use, parent);
    // An action that does nothing and succeeds; linting never calls it.
    command->run = [](Command&, const std::vector<std::string>&) -> platform::Result<void> {
      return {};
    };
    return command;
  }
};

struct LintOutcome {
  bool passed = false;
  Results results;
};

LintOutcome RunLint(Tree& tree) {
  auto runner = NewCommandLinter(*tree.lint);
  EXPECT_TRUE(runner) << runner.error().text();
  // The expectation above only records the failure, so this return keeps the missing runner from
  // being used; the default outcome counts as not passed.
  if (!runner) return {};
  const bool passed = runner->Run();
  // The findings are copied out because the runner ends with this function.
  return {passed, runner->results()};
}

TEST(Linter, Findings) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> change;
    Results want;
  } cases[] = {
      {"standard tree", [](Tree&) {}, {}},
      {"unknown child term, hidden children included",
       [](Tree& t) {
         // Hiding a command does not exempt it: "purge" is still reported.
         Tree::Leaf("purge", t.root)->hidden = true;
         // The first word is "help", so this child is skipped although its use text is longer.
         Tree::Leaf("help [command]", t.root);
       },
       {{"secret", {"unknown subcommand term purge, expected standard term"}}}},
      {"unknown root term",
       [](Tree& t) { t.root->use = "hoard"; },
       {{"hoard", {"unknown top-level term hoard, expected standard noun"}}}},
      {"unknown local flag, reported once",
       [](Tree& t) { t.create->Flags().StringVar(&t.text, "colour", "", "colour"); },
       {{"create", {"unexpected flag colour, expected standard flag"}}}},
      {"no-lint flag",
       [](Tree& t) {
         t.create->Flags().StringVar(&t.text, "colour", "", "colour");
         (void)t.create->Flags().SetAnnotation("colour", "no-lint", {"true"});
       },
       {}},
      {"unknown persistent flag, no-lint not consulted",
       [](Tree& t) {
         t.root->PersistentFlags().StringVar(&t.text, "trace", "", "trace");
         (void)t.root->PersistentFlags().SetAnnotation("trace", "no-lint", {"true"});
       },
       {{"secret", {"unexpected global flag trace, expected standard flag"}}}},
      {"persistent flag below the root",
       [](Tree& t) { t.create->PersistentFlags().StringVar(&t.text, "file", "", "file"); },
       {{"create", {"unexpected global flag file, expected standard flag"}}}},
      {"no-lint root: no term findings, flags still examined",
       [](Tree& t) {
         t.root->use = "hoard";
         // An empty value is enough to switch the term rule off. Neither "hoard" nor "purge" is
         // reported, while the flag "colour" still is.
         t.root->annotations["no-lint"] = "";
         Tree::Leaf("purge", t.root);
         t.root->Flags().StringVar(&t.text, "colour", "", "colour");
       },
       {{"hoard", {"unexpected flag colour, expected standard flag"}}}},
      {"child without flags is not descended",
       [](Tree& t) { t.policyCreate->Flags().StringVar(&t.text, "colour", "", "colour"); },
       {}},
      {"the lint command is not examined",
       [](Tree& t) { t.lint->Flags().StringVar(&t.text, "colour", "", "colour"); },
       {}},
      {"findings of commands with one use text share a key",
       [](Tree& t) {
         // Gives the group a flag of its own so that the walk goes on to its child. "output" is a
         // standard command flag and adds no finding itself.
         t.policy->Flags().StringVarP(&t.text, "output", "o", "", "format");
         t.create->Flags().StringVar(&t.text, "colour", "", "colour");
         t.policyCreate->Flags().StringVar(&t.text, "shade", "", "shade");
       },
       {{"create",
         {"unexpected flag colour, expected standard flag",
          "unexpected flag shade, expected standard flag"}}}},
  };
  for (const auto& c : cases) {
    // A new tree for each case keeps one case's change out of the next.
    Tree tree;
    c.change(tree);
    const LintOutcome outcome = RunLint(tree);
    EXPECT_EQ(outcome.results, c.want) << c.name;
    // An empty map of expected findings also means that the run must pass.
    EXPECT_EQ(outcome.passed, c.want.empty()) << c.name;
  }
}

TEST(Linter, RulesStartAfreshOnEveryRun) {
  Tree tree;
  tree.create->Flags().StringVar(&tree.text, "colour", "", "colour");
  auto runner = NewCommandLinter(*tree.lint);
  ASSERT_TRUE(runner);
  // Leaves the "colour" finding behind in the shared flag rule, which gives the second run
  // something to clear.
  EXPECT_FALSE(runner->Run());

  Tree clean;
  EXPECT_TRUE(RunLint(clean).passed);
  // Looks into the shared rule itself, not just at the second runner's outcome.
  EXPECT_TRUE(ZMBFlags.results.empty());
}

TEST(Linter, OutputIsASortedTableThenSeparator) {
  Tree tree;
  tree.root->use = "hoard";
  tree.create->Flags().StringVar(&tree.text, "colour", "", "colour");
  std::ostringstream out;
  // Set on the root only; the lint command below it is expected to write its table to the same
  // stream.
  tree.root->SetOut(&out);
  auto runner = NewCommandLinter(*tree.lint);
  ASSERT_TRUE(runner);
  // Besides checking the outcome, this call gathers the findings that Output prints.
  ASSERT_FALSE(runner->Run());

  ::testing::internal::CaptureStdout();
  runner->Output();
  // The separator alone reaches standard output, as the table went to the stream set above.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "---\n");
  // The term rule finds "hoard" first, yet "create" leads because rows follow the sorted keys.
  // Cells are padded to the widest entry of their column.
  EXPECT_EQ(out.str(),
            "  COMMAND  LINT                                                  \n"
            "  create   unexpected flag colour, expected standard flag        \n"
            "  hoard    unknown top-level term hoard, expected standard noun  \n");
}

}  // namespace
}  // namespace pluginruntime::plugin::lint
