#include "pluginruntime/plugin/plugin.h"

#include <gtest/gtest.h>

#include <sstream>

#include "pluginruntime/plugin/root.h"

namespace pluginruntime::plugin {
namespace {

using platform::cli::Command;

PluginDescriptor Descriptor() {
  PluginDescriptor d;
  d.Name = "secret";
  d.Description = "Secret Store Plugin for QEL CLI";
  d.Version = "v9.1.1";
  d.Group = "Manage";
  return d;
}

std::vector<std::string> Names(const Command& command) {
  std::vector<std::string> names;
  for (const auto& child : command.Children())
    names.push_back(child->Name() + (child->hidden ? "*" : ""));
  return names;
}

TEST(NewPlugin, BuildsRootWithHiddenBuiltinsAndVerboseFlag) {
  PluginDescriptor d = Descriptor();
  auto plugin = NewPlugin(d);
  ASSERT_TRUE(plugin) << plugin.error().text();
  Command& root = *(*plugin)->Cmd;
  EXPECT_EQ(root.use, "secret");
  EXPECT_EQ(root.short_help, "Secret Store Plugin for QEL CLI");
  EXPECT_EQ(root.DisplayName(), "secret");
  EXPECT_TRUE(root.completion_options.hidden_default_cmd);
  EXPECT_TRUE(root.disable_auto_gen_tag);
  EXPECT_FALSE(root.Runnable());
  EXPECT_EQ(Names(root), (std::vector<std::string>{"describe*", "generate-docs*", "info*", "lint*",
                                                   "post-install*", "version*"}));
  const auto* verbose = root.PersistentFlags().Lookup("verbose");
  ASSERT_NE(verbose, nullptr);
  EXPECT_EQ(verbose->Type(), "int32");
  EXPECT_EQ(verbose->shorthand, "");
  EXPECT_EQ(verbose->usage, "Sets the log level between 0 to 9 for this command invocation.");
  EXPECT_EQ(d.ReleaseType, "ga");
}

TEST(NewPlugin, RefusesInvalidDescriptor) {
  PluginDescriptor d = Descriptor();
  d.Version = "9.1.1";
  auto plugin = NewPlugin(d);
  ASSERT_FALSE(plugin);
  EXPECT_EQ(
      plugin.error().text(),
      R"(invalid PluginDescriptor specified: plugin "secret": version "9.1.1" is not a valid semantic version)");
}

TEST(NewPlugin, RootMappingSetsDisplayName) {
  PluginDescriptor d = Descriptor();
  // The empty source path maps the root itself, so "qel secret" replaces the name "secret" as the
  // start of the command path.
  d.CommandMap = {{"", "qel secret", "", "", {}}};
  auto plugin = NewPlugin(d);
  ASSERT_TRUE(plugin);
  EXPECT_EQ((*plugin)->Cmd->CommandPath(), "qel secret");
}

TEST(PropagateTargetAnnotation, NearestAncestorWinsAndOwnValuesStay) {
  auto root = std::make_shared<Command>("root");
  auto group = std::make_shared<Command>("group");
  auto leaf = std::make_shared<Command>("leaf");
  auto own = std::make_shared<Command>("own");
  auto below_own = std::make_shared<Command>("below");
  auto other = std::make_shared<Command>("other");
  root->AddCommand(group);
  root->AddCommand(other);
  group->AddCommand(leaf);
  group->AddCommand(own);
  own->AddCommand(below_own);
  // Only group and own hold a value before the walk. The command below own has two annotated
  // ancestors and must take "global" from the nearer one.
  group->annotations["target"] = "k8s";
  own->annotations["target"] = "global";
  propagateTargetAnnotation(*root);
  EXPECT_EQ(leaf->annotations.at("target"), "k8s");
  EXPECT_EQ(own->annotations.at("target"), "global");
  EXPECT_EQ(below_own->annotations.at("target"), "global");
  EXPECT_FALSE(other->annotations.contains("target"));
  EXPECT_FALSE(root->annotations.contains("target"));
}

TEST(Plugin, ExecuteRunsAddedCommandsAndReportsErrors) {
  PluginDescriptor d = Descriptor();
  auto plugin = NewPlugin(d);
  ASSERT_TRUE(plugin);
  std::ostringstream out, err;
  (*plugin)->Cmd->SetOut(&out);
  (*plugin)->Cmd->SetErr(&err);
  auto hello = std::make_shared<Command>("hello", "Say hello");
  std::int32_t seen = -1;
  hello->run = [&](Command& command, const std::vector<std::string>&) -> platform::Result<void> {
    seen = command.Flags().GetInt32("verbose").value();
    return {};
  };
  (*plugin)->AddCommands({hello});
  ASSERT_TRUE((*plugin)->Execute({"hello", "--verbose", "7"}));
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(verbosity, 7);

  auto failed = (*plugin)->Execute({"nosuch"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(err.str(),
            "Error: unknown command \"nosuch\" for \"secret\"\nRun 'secret --help' for usage.\n");
}

}  // namespace
}  // namespace pluginruntime::plugin
