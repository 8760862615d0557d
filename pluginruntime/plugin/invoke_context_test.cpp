/*
 * Exercises the invocation context and the command-tree walks on a small plugin tree that each
 * test builds afresh. Lookups are compared by pointer, so a test can tell a source command from a
 * copy with the same name. The mapping tests check two sides: what appears below the host root,
 * and that the plugin's own tree keeps its names, parents and children. Environment changes are
 * confined to scoped objects, so one case does not leak into the next.
 */
#include "pluginruntime/plugin/invoke_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/scoped_env.h"

namespace pluginruntime::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets (or unsets, for nullopt) the invocation variables for one test and restores them after.
struct ScopedInvocationEnv {
  // The parameters share the members' names; inside the initialisers' parentheses the name means
  // the parameter.
  ScopedInvocationEnv(const std::optional<std::string>& group,
                      const std::optional<std::string>& command,
                      const std::optional<std::string>& MappedFrom)
      : group("QEL_CLI_INVOKED_GROUP", group),
        command("QEL_CLI_INVOKED_COMMAND", command),
        MappedFrom("QEL_CLI_COMMAND_MAPPED_FROM", MappedFrom) {}

  // Open to the tests, so that one variable can be changed while the others keep their scoped
  // values.
  tests::common::ScopedEnv group, command, MappedFrom;
};

std::shared_ptr<Command> NewCommand(const std::string& use, const std::string& shortHelp = {}) {
  return std::make_shared<Command>(use, shortHelp);
}

// secret ── policy (alias pol) ── create, delete NAME, get NAME
//        └─ role ── create
struct PluginTree {
  // Shared pointers let a test hold on to each command and compare its address after the tree has
  // been rearranged.
  std::shared_ptr<Command> root = NewCommand("secret", "Secret Store Plugin for QEL CLI");
  std::shared_ptr<Command> policy = NewCommand("policy", "Manage policies");
  std::shared_ptr<Command> create = NewCommand("create", "Create a policy");
  std::shared_ptr<Command> remove = NewCommand("delete NAME", "Delete a policy");
  std::shared_ptr<Command> get = NewCommand("get NAME", "Get a policy");
  std::shared_ptr<Command> role = NewCommand("role", "Manage roles");
  std::shared_ptr<Command> roleCreate = NewCommand("create", "Create a role");

  // Children are added out of alphabetical order on purpose for later checks: the expected lists
  // read "create", "delete", "get" although `get` goes in first. The aliases "pol" and "show"
  // serve the lookups that accept more than names.
  PluginTree() {
    policy->aliases = {"pol"};
    get->aliases = {"show"};
    policy->AddCommand(get);
    policy->AddCommand(create);
    policy->AddCommand(remove);
    role->AddCommand(roleCreate);
    root->AddCommand(role);
    root->AddCommand(policy);
  }
};

// Lists the direct children in the order the command reports them, so that comparisons with
// ElementsAre check the order as well.
std::vector<std::string> Names(const Command& command) {
  std::vector<std::string> names;
  for (const auto& child : command.Children()) names.push_back(child->Name());
  return names;
}

TEST(InvocationContextTest, ReadsTheVariablesOnEveryCall) {
  struct Case {
    std::optional<std::string> group, command, MappedFrom;
    // When false, the three expected strings after it are not looked at.
    bool present;
    std::string invocation, mapped, invoked;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false, "", "", ""},
      {std::nullopt, std::nullopt, "policy", false, "", "", ""},
      {"", "", "policy", false, "", "", ""},
      {std::nullopt, "policy", std::nullopt, true, "policy", "", "policy"},
      {"ops tools", "secret", "policy create", true, "ops tools secret", "policy create", "secret"},
      // Blanks are content for presence and kept as they are, but drop out of the invocation.
      {"  ", std::nullopt, " policy ", true, "", " policy ", ""},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the variables are restored before the next case sets its
    // own.
    ScopedInvocationEnv env(c.group, c.command, c.MappedFrom);
    const auto context = GetInvocationContext();
    ASSERT_EQ(context.has_value(), c.present) << c.invocation;
    if (!context) continue;
    EXPECT_EQ(context->CLIInvocationString(), c.invocation);
    EXPECT_EQ(context->MappedSourceCommandPath(), c.mapped);
    EXPECT_EQ(context->InvokedCommandName(), c.invoked);
  }

  ScopedInvocationEnv env(std::nullopt, "first", std::nullopt);
  ASSERT_TRUE(GetInvocationContext());
  // Changes the variable between two calls without building a new scope; a context cached by the
  // first call would still report "first".
  env.command.Set("second");
  EXPECT_EQ(GetInvocationContext()->InvokedCommandName(), "second");
  env.command.Set(std::nullopt);
  EXPECT_FALSE(GetInvocationContext());
}

TEST(InvocationContextTest, BuildInvocationStringKeepsNonBlankPartsUnchanged) {
  // White space inside and in front of a part survives, and the joining blank is added only
  // between parts that are kept. The empty and blank parts leave no double blank at the end.
  EXPECT_EQ(buildInvocationString({"  qel", "secret policy", "", "  "}), "  qel secret policy");
  // The tab belongs to the first part and is kept, followed by the one joining blank; the newline
  // part is dropped as blank.
  EXPECT_EQ(buildInvocationString({"a\t", "\n", "b"}), "a\t b");
  EXPECT_EQ(buildInvocationString({"", " "}), "");
  EXPECT_EQ(buildInvocationString({}), "");
}

TEST(InvocationContextTest, HierarchyFromPathSplitsAtWhiteSpaceRuns) {
  EXPECT_THAT(hierarchyFromPath(" policy \t create\n"), ElementsAre("policy", "create"));
  EXPECT_THAT(hierarchyFromPath(""), IsEmpty());
  EXPECT_THAT(hierarchyFromPath(" \t "), IsEmpty());
}

// Checks both halves of the returned pair, since callers use the parent even when no command was
// found.
TEST(InvocationContextTest, FindSubCommandByHierarchy) {
  PluginTree tree;
  struct Case {
    // The command the walk starts from; an empty hierarchy must return this command itself.
    Command* from;
    std::vector<std::string> hierarchy;
    Command* found;
    Command* parent;
  };
  const Case cases[] = {
      {tree.root.get(), {}, tree.root.get(), nullptr},
      {tree.policy.get(), {}, tree.policy.get(), tree.root.get()},
      {tree.root.get(), {"policy"}, tree.policy.get(), tree.root.get()},
      {tree.root.get(), {"policy", "create"}, tree.create.get(), tree.policy.get()},
      {tree.root.get(), {"role", "create"}, tree.roleCreate.get(), tree.role.get()},
      // One word: where such a command would belong. More words: nothing.
      {tree.root.get(), {"policy", "nosuch"}, nullptr, tree.policy.get()},
      {tree.root.get(), {"nosuch", "create"}, nullptr, nullptr},
      // Names only: neither aliases nor the argument part of the use text match.
      {tree.root.get(), {"pol"}, nullptr, tree.root.get()},
      {tree.root.get(), {"policy", "get NAME"}, nullptr, tree.policy.get()},
  };
  for (const auto& c : cases) {
    const auto [found, parent] =
        findSubCommandByHierarchy(*c.from, c.hierarchy, matchOnCommandName);
    EXPECT_EQ(found, c.found) << ::testing::PrintToString(c.hierarchy);
    EXPECT_EQ(parent, c.parent) << ::testing::PrintToString(c.hierarchy);
  }
}

// Words before the last are compared with the name directly, whatever matcher is passed.
TEST(InvocationContextTest, FindSubCommandByHierarchyUsesTheMatcherOnlyForTheLastWord) {
  PluginTree tree;
  const CommandMatcher byAlias = [](const Command& command, std::string_view word) {
    return command.Name() == word || command.HasAlias(word);
  };
  EXPECT_EQ(findSubCommandByHierarchy(*tree.root, {"pol"}, byAlias).first, tree.policy.get());
  // "policy" is matched by name on the way down, and "show" reaches `get` through the matcher.
  EXPECT_EQ(findSubCommandByHierarchy(*tree.root, {"policy", "show"}, byAlias).first,
            tree.get.get());
  // Here the alias stands in the first of two words, where the matcher is not asked, so the walk
  // ends without a match.
  EXPECT_EQ(findSubCommandByHierarchy(*tree.root, {"pol", "create"}, byAlias).first, nullptr);

  // Only the first child of a name is descended into.
  auto first = NewCommand("dup");
  auto second = NewCommand("dup");
  auto inner = NewCommand("inner");
  second->AddCommand(inner);
  tree.root->AddCommand(first);
  tree.root->AddCommand(second);
  const auto [found, parent] =
      findSubCommandByHierarchy(*tree.root, {"dup", "inner"}, matchOnCommandName);
  EXPECT_EQ(found, nullptr);
  // The parent shows which of the two was entered: `first`, although `inner` sits below `second`.
  // The search does not back up to try the other one.
  EXPECT_EQ(parent, first.get());
}

// The names lead from the mapped source down to the command, without the source itself. A command
// that is its own source therefore gives an empty list, which is a success and differs from the
// error. `role create` is not below `policy`, so the climb reaches the root and fails.
TEST(InvocationContextTest, HierarchyFromMappedCommandPath) {
  PluginTree tree;
  struct Case {
    std::string mapped;
    Command* command;
    std::optional<std::vector<std::string>> names;  // nullopt: the error
  };
  using List = std::vector<std::string>;
  const Case cases[] = {
      {"policy", tree.create.get(), List{"create"}},
      {"policy", tree.remove.get(), List{"delete"}},
      {"policy", tree.policy.get(), List{}},
      {"policy", tree.root.get(), std::nullopt},
      {"policy", tree.role.get(), std::nullopt},
      {"policy", tree.roleCreate.get(), std::nullopt},
      {"policy create", tree.create.get(), List{}},
      {" policy  create ", tree.create.get(), List{}},
      {"", tree.create.get(), List{"policy", "create"}},
      {"", tree.root.get(), List{}},
      {"nosuch", tree.root.get(), std::nullopt},
      {"nosuch", tree.policy.get(), std::nullopt},
      {"nosuch", tree.create.get(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = hierarchyFromMappedCommandPath(c.mapped, *c.command);
    const std::string label = c.mapped + " / " + c.command->CommandPath();
    if (c.names) {
      ASSERT_TRUE(result.has_value()) << label << ": " << result.error().text();
      EXPECT_EQ(*result, *c.names) << label;
    } else {
      // The message repeats the path as it was given, not split and joined again.
      ASSERT_FALSE(result.has_value()) << label;
      EXPECT_EQ(result.error().text(), "fail to locate mapped command path '" + c.mapped + "'")
          << label;
    }
  }
}

// Unlike findSubCommandByHierarchy, this lookup accepts aliases in each word, so "pol show"
// reaches `get`.
TEST(InvocationContextTest, GetSourceCommandByPathFollowsNamesAndAliases) {
  PluginTree tree;
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "policy"), tree.policy.get());
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "pol show"), tree.get.get());
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "role  create"), tree.roleCreate.get());
  // The deepest command reached.
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "policy nosuch"), tree.policy.get());
  // Separates a wrong first word, which gives null, from a wrong later word, which gives the last
  // command that matched.
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "nosuch"), nullptr);

  // Below a host root the lookup does not fail by itself; an unknown first word is still none.
  auto host = NewCommand("qel");
  host->AddCommand(tree.root);
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "nosuch"), nullptr);
  EXPECT_EQ(getSourceCommandByPath(*tree.root, "policy create"), tree.create.get());
}

// The entries cover the separate ways of filling: both values missing, only the aliases missing,
// only the description missing, a root entry, and a source that does not exist.
TEST(InvocationContextTest, UpdateCommandLevelMapEntriesFillsOnlyWhatIsMissing) {
  PluginTree tree;
  // Stands in for the command that triggers the update; its parent is taken as the root for the
  // lookups, so it has to be attached to the tree.
  auto info = NewCommand("info");
  tree.root->AddCommand(info);
  PluginDescriptor descriptor;
  descriptor.CommandMap = {
      {"policy", "policy", "", "", {}}, {"pol show", "getpolicy", "", "Own description", {}},
      {"role", "role", "", "", {"r"}},  {"", "sec", "", "", {}},
      {"nosuch", "x", "", "", {}},
  };
  updateCommandLevelMapEntries(*info, &descriptor);

  const auto& map = descriptor.CommandMap;
  EXPECT_EQ(map[0].Description, "Manage policies");
  EXPECT_THAT(map[0].Aliases, ElementsAre("pol"));
  EXPECT_EQ(map[1].Description, "Own description");
  // The source path "pol show" is resolved through aliases, and the aliases of the command it
  // reaches, `get`, are filled in.
  EXPECT_THAT(map[1].Aliases, ElementsAre("show"));
  EXPECT_EQ(map[2].Description, "Manage roles");
  EXPECT_THAT(map[2].Aliases, ElementsAre("r"));
  // The root entry is skipped for its empty source path, the other because "nosuch" names no
  // command.
  for (const auto* untouched : {&map[3], &map[4]}) {
    EXPECT_EQ(untouched->Description, "");
    EXPECT_THAT(untouched->Aliases, IsEmpty());
  }

  // No descriptor, or a command without parent: nothing to do and nothing breaks.
  updateCommandLevelMapEntries(*info, nullptr);
  auto orphan = NewCommand("info");
  PluginDescriptor other;
  other.CommandMap = {{"policy", "policy", "", "", {}}};
  updateCommandLevelMapEntries(*orphan, &other);
  EXPECT_EQ(other.CommandMap[0].Description, "");
}

// Copying detaches and re-attaches the source's children for a moment, so this test changes the
// copy heavily afterwards and then checks the source for any trace of it.
TEST(InvocationContextTest, DeepCopyLeavesTheSourceTreeUnchanged) {
  PluginTree tree;
  std::string file;
  tree.create->Flags().StringVarP(&file, "file", "f", "", "YAML file");
  // Gives `policy` a help command among its children, so that the copy has to end up with one of
  // its own.
  tree.policy->InitDefaultHelpCmd();
  Command* sourceHelp = tree.policy->HelpCommand();
  ASSERT_NE(sourceHelp, nullptr);
  // Taken after the help command was added and before the copy, so that it lists the children the
  // source must still have.
  const auto before = Names(*tree.policy);

  auto copy = deepCopy(*tree.policy);
  auto host = NewCommand("qel");
  copy->use = "renamed";
  host->AddCommand(copy);
  // Renames the copied children; if they were the same objects as the source's, the source's names
  // would change too.
  for (const auto& child : copy->Children()) child->use = "copy-" + child->use;
  // Adds a level below the first copied child, which must not show up below `create` in the
  // source.
  copy->Children().front()->AddCommand(NewCommand("extra"));

  // The source: same name, parent, children (same objects, same order), parents intact.
  EXPECT_EQ(tree.policy->Name(), "policy");
  EXPECT_EQ(tree.policy->Parent(), tree.root.get());
  EXPECT_EQ(Names(*tree.policy), before);
  // Guards the repair step of cloneChildCommands: without it the children would be left with no
  // parent.
  for (const auto& child : tree.policy->Children()) EXPECT_EQ(child->Parent(), tree.policy.get());
  EXPECT_EQ(tree.create->Name(), "create");
  EXPECT_FALSE(tree.create->HasSubCommands());
  EXPECT_EQ(tree.policy->HelpCommand(), sourceHelp);
  // Still `role` and `policy`: the copy was not attached beside its source.
  EXPECT_EQ(tree.root->Children().size(), 2u);

  // The copy: its own children below it, in the source's order; flags shared.
  EXPECT_EQ(copy->CommandPath(), "qel renamed");
  const auto copies = copy->Children();
  const auto sources = tree.policy->Children();
  ASSERT_EQ(copies.size(), sources.size());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_NE(copies[i], sources[i]);
    EXPECT_EQ(copies[i]->Parent(), copy.get());
    // Matches the two lists position by position, so it also proves that copying keeps the
    // children's order.
    EXPECT_EQ(copies[i]->Name(), "copy-" + sources[i]->Name());
  }
  EXPECT_NE(copy->HelpCommand(), sourceHelp);
  // The help command must hang below the copy, not below the source it was copied from.
  EXPECT_EQ(copy->HelpCommand()->Parent(), copy.get());
  Command* createCopy = findSubCommandByHierarchy(*copy, {"copy-create"}, matchOnCommandName).first;
  ASSERT_NE(createCopy, nullptr);
  // The same flag object is expected on both sides: flag sets are shared, so a value parsed
  // through the copy reaches the variable bound on the source.
  EXPECT_EQ(createCopy->Flags().Lookup("file"), tree.create->Flags().Lookup("file"));
}

// Starts at the root so that the copying has to go through two levels of children.
TEST(InvocationContextTest, DeepCopyCopiesEveryLevel) {
  PluginTree tree;
  auto copy = deepCopy(*tree.root);
  Command* policyCopy = findSubCommandByHierarchy(*copy, {"policy"}, matchOnCommandName).first;
  Command* createCopy =
      findSubCommandByHierarchy(*copy, {"policy", "create"}, matchOnCommandName).first;
  ASSERT_NE(policyCopy, nullptr);
  ASSERT_NE(createCopy, nullptr);
  EXPECT_NE(policyCopy, tree.policy.get());
  EXPECT_NE(createCopy, tree.create.get());
  // The copied child must point at the copied parent, not back into the source tree.
  EXPECT_EQ(createCopy->Parent(), policyCopy);
  EXPECT_EQ(tree.create->Parent(), tree.policy.get());
}

TEST(InvocationContextTest, MapCommandCreatesAndReusesIntermediates) {
  PluginTree tree;
  auto host = NewCommand("qel");
  // Hidden in the source, to show that the placed copy becomes visible while the source stays
  // hidden.
  tree.get->hidden = true;

  // Two words in the destination, parted by two blanks: the first becomes an intermediate command,
  // the second the name of the placed copy.
  CommandMapEntry entry{"policy get", "ops  secret", "", "Shown here", {"s"}};
  mapCommand(*host, deepCopy(*tree.get), &entry);
  ASSERT_THAT(Names(*host), ElementsAre("ops"));
  auto ops = host->Children().front();
  // An intermediate command is made from its word alone, so it has no handler, help text or flags
  // of its own.
  EXPECT_FALSE(ops->Runnable());
  EXPECT_EQ(ops->short_help, "");
  EXPECT_FALSE(ops->HasAvailableFlags());
  ASSERT_THAT(Names(*ops), ElementsAre("secret"));
  auto placed = ops->Children().front();
  EXPECT_EQ(placed->use, "secret");
  EXPECT_EQ(placed->short_help, "Shown here");
  // The destination word leads, followed by the entry's alias; the source's "show" is gone from
  // the copy.
  EXPECT_THAT(placed->aliases, ElementsAre("secret", "s"));
  EXPECT_FALSE(placed->hidden);
  // The source keeps its use text, help, aliases and hidden mark.
  EXPECT_EQ(tree.get->use, "get NAME");
  EXPECT_THAT(tree.get->aliases, ElementsAre("show"));
  EXPECT_TRUE(tree.get->hidden);

  // A second destination below ops reuses it; no description or aliases keeps the source's.
  CommandMapEntry other{"policy create", "ops other", "", "", {}};
  mapCommand(*host, deepCopy(*tree.create), &other);
  ASSERT_THAT(Names(*host), ElementsAre("ops"));
  // `other` joined the existing `ops` instead of a second command of that name being created.
  ASSERT_THAT(Names(*ops), ElementsAre("other", "secret"));
  auto otherPlaced = ops->Children().front();
  EXPECT_EQ(otherPlaced->short_help, "Create a policy");
  EXPECT_THAT(otherPlaced->aliases, IsEmpty());

  // A taken destination attaches nothing; so do a missing entry and an empty destination.
  auto refused = deepCopy(*tree.remove);
  // "ops secret" is already occupied, so the loop passes over both words without reaching the code
  // that changes the command.
  mapCommand(*host, refused, &entry);
  mapCommand(*host, refused, nullptr);
  CommandMapEntry empty{"policy", "", "", "", {}};
  mapCommand(*host, refused, &empty);
  EXPECT_THAT(Names(*ops), ElementsAre("other", "secret"));
  // The same object as before, so the earlier command was neither replaced nor wrapped.
  EXPECT_EQ(ops->Children().back(), placed);
  // Shows that a refused command is not renamed either.
  EXPECT_EQ(refused->use, "delete NAME");
}

TEST(InvocationContextTest, RebuildQelCommandTreePlacesEveryMappedCommand) {
  PluginTree tree;
  auto host = NewCommand("qel");
  PluginDescriptor descriptor;
  // Listed out of processing order, with the root entry first, so that the sorting has something
  // to do.
  descriptor.CommandMap = {
      {"", "sec", "", "", {}},
      {"policy", "policy", "", "Policies", {"p"}},
      {"nosuch", "ops nosuch", "", "", {}},
      {"policy create", "ops mkpolicy", "", "", {}},
  };
  rebuildQelCommandTree(*host, tree.root, &descriptor);

  std::vector<std::string> order;
  // Read back from the descriptor because the rebuild sorts the caller's own list.
  for (const auto& entry : descriptor.CommandMap) order.push_back(entry.SourceCommandPath);
  EXPECT_THAT(order, ElementsAre("policy create", "policy", "nosuch", ""));

  // A source that names nothing is skipped, so "ops" holds only the mapped create.
  EXPECT_THAT(Names(*host), ElementsAre("ops", "policy", "sec", "secret"));
  Command* mkpolicy =
      findSubCommandByHierarchy(*host, {"ops", "mkpolicy"}, matchOnCommandName).first;
  ASSERT_NE(mkpolicy, nullptr);
  // The entry has no description, so the source's help text is kept.
  EXPECT_EQ(mkpolicy->short_help, "Create a policy");
  EXPECT_THAT(Names(*mkpolicy->Parent()), ElementsAre("mkpolicy"));
  Command* policyCopy = findSubCommandByHierarchy(*host, {"policy"}, matchOnCommandName).first;
  EXPECT_NE(policyCopy, tree.policy.get());
  EXPECT_THAT(policyCopy->aliases, ElementsAre("policy", "p"));
  // The copy of `policy` still holds `create`, although that command was also mapped on its own to
  // "ops mkpolicy".
  EXPECT_THAT(Names(*policyCopy), ElementsAre("create", "delete", "get"));
  Command* secCopy = findSubCommandByHierarchy(*host, {"sec"}, matchOnCommandName).first;
  // The copy is shown while the original root, checked further down, is hidden.
  EXPECT_FALSE(secCopy->hidden);
  EXPECT_THAT(Names(*secCopy), ElementsAre("policy", "role"));

  // The plugin's own tree: in place below the host, hidden because its root was mapped.
  EXPECT_EQ(tree.root->Parent(), host.get());
  EXPECT_TRUE(tree.root->hidden);
  EXPECT_THAT(Names(*tree.root), ElementsAre("policy", "role"));
  // Mapping a command does not take it out of the plugin's tree; both `policy` and its children
  // are still there.
  EXPECT_THAT(Names(*tree.policy), ElementsAre("create", "delete", "get"));
  EXPECT_EQ(tree.create->Parent(), tree.policy.get());
  EXPECT_EQ(tree.policy->short_help, "Manage policies");
  EXPECT_THAT(tree.policy->aliases, ElementsAre("pol"));
}

TEST(InvocationContextTest, RebuildQelCommandTreeHidesAMappedRootEvenWhenTaken) {
  PluginTree tree;
  auto host = NewCommand("qel");
  PluginDescriptor descriptor;
  // The destination equals the plugin root's own name, which is taken as soon as that root is
  // attached to the host.
  descriptor.CommandMap = {{"", "secret", "", "", {}}};
  rebuildQelCommandTree(*host, tree.root, &descriptor);
  EXPECT_THAT(Names(*host), ElementsAre("secret"));
  // The one child is the original root, not a copy, and it is hidden all the same.
  EXPECT_EQ(host->Children().front(), tree.root);
  EXPECT_TRUE(tree.root->hidden);

  // Without a command map the plugin root is only attached.
  PluginTree plain;
  auto otherHost = NewCommand("qel");
  // A null descriptor is accepted and means that nothing is mapped, so the root stays visible.
  rebuildQelCommandTree(*otherHost, plain.root, nullptr);
  EXPECT_THAT(Names(*otherHost), ElementsAre("secret"));
  EXPECT_FALSE(plain.root->hidden);
}

}  // namespace
}  // namespace pluginruntime::plugin
