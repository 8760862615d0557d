/*
 * Runs the hidden built-in commands through Execute on a complete plugin tree and checks what they
 * print, return and write to disk. PluginTree owns the descriptor and the tree made from it, and
 * its Run method captures both output streams for one execution. The commands read the descriptor
 * when they run, so a test may change it after the tree is built. The build information, the
 * documentation directory setting and the lint command belong to the process, so they are shared
 * by all trees; the build information is overridden per test and put back afterwards.
 */
#include "pluginruntime/plugin/builtins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pluginruntime/plugin/buildinfo/buildinfo.h"
#include "pluginruntime/plugin/plugin.h"
#include "tests/common/files.h"

namespace pluginruntime::plugin {
namespace {

namespace fs = std::filesystem;
using platform::cli::Command;

struct RunResult {
  platform::Result<void> result;
  std::string out;
  std::string err;
};

// The plugin's own tree: secret with the built-in commands, the five secret verbs, and the policy
// and role groups with their five verbs each.
class PluginTree {
 public:
  // The adjust callback runs before NewPlugin, so its changes are already in the descriptor when
  // the tree is made from it.
  explicit PluginTree(const std::function<void(PluginDescriptor&)>& adjust = {}) {
    descriptor.Name = "secret";
    descriptor.Description = "Secret Store Plugin for QEL CLI";
    descriptor.Version = "v9.1.1";
    descriptor.BuildSHA = "baa1997";
    descriptor.Group = "Manage";
    if (adjust) adjust(descriptor);
    auto made = NewPlugin(descriptor);
    EXPECT_TRUE(made) << made.error().text();
    // An ASSERT macro cannot be used in a constructor, so a failure is recorded and building stops
    // here with plugin still null.
    if (!made) return;
    plugin = std::move(*made);
    for (const auto& [kind, help] : {std::pair{"policy", "Manage policies for secret-store"},
                                     std::pair{"role", "Manage roles for secret-store"}}) {
      auto group = std::make_shared<Command>(kind, help);
      for (auto& leaf : Verbs(kind)) group->AddCommand(leaf);
      groups.push_back(group);
    }
    auto verbs = Verbs("secret");
    // Verbs returns create, update, get, list, delete, so the indexes 0, 2, 3, 1, 4 add them as
    // create, get, list, update, delete. The role group is added before policy, although groups
    // keeps policy at index 0.
    plugin->AddCommands({verbs[0], verbs[2], verbs[3], verbs[1], verbs[4], groups[1], groups[0]});
  }
  // The flags hold the addresses of this object's members and the built-in commands point at its
  // descriptor, so a copy would share commands that still refer to the first object.
  PluginTree(const PluginTree&) = delete;
  PluginTree& operator=(const PluginTree&) = delete;

  Command& root() { return *plugin->Cmd; }

  RunResult Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    root().SetOut(&out);
    root().SetErr(&err);
    RunResult run{plugin->Execute(args), {}, {}};
    // The streams are locals of this method, so the root must let go of them before it returns or
    // it would keep dangling pointers.
    root().SetOut(nullptr);
    root().SetErr(nullptr);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  // Declared before plugin so that it is destroyed after it, since the plugin's commands point at
  // this descriptor.
  PluginDescriptor descriptor;
  std::unique_ptr<Plugin> plugin;
  std::vector<std::shared_ptr<Command>> groups;  // policy, role

 private:
  // create, update, get, list, delete with --file, --output and --yes.
  std::vector<std::shared_ptr<Command>> Verbs(const std::string& kind) {
    std::vector<std::shared_ptr<Command>> verbs;
    for (const char* verb : {"create", "update", "get", "list", "delete"}) {
      auto leaf = std::make_shared<Command>(verb, fmt::format("{} a {}", verb, kind));
      leaf->silence_usage = true;
      // The handler does nothing, because the tests look at the shape of the tree and not at what
      // a verb does.
      leaf->run = [](Command&, const std::vector<std::string>&) -> platform::Result<void> {
        return {};
      };
      const std::string_view v = verb;
      if (v == "create" || v == "update") {
        leaf->Flags().StringVarP(&file, "file", "f", "", "YAML file");
        (void)leaf->MarkFlagRequired("file");
      } else if (v == "delete") {
        leaf->Flags().BoolVarP(&yes, "yes", "y", false, "Confirm deletion without prompt");
      } else {
        leaf->Flags().StringVarP(&output, "output", "o", "yaml", "output format");
      }
      verbs.push_back(leaf);
    }
    return verbs;
  }

  // Flags of the same kind in all the verbs are bound to one variable, for example --file of
  // create and update in all three sets. That works because no test reads a value back.
  std::string file, output;
  bool yes = false;
};

// Makes ReadBuildInfo return the given information for one test.
class BuildInfoOverride {
 public:
  explicit BuildInfoOverride(std::optional<buildinfo::BuildInfo> info) {
    // The outer optional says whether there is an override and the inner one what it holds.
    // Wrapping a nullopt here therefore means "the build recorded none", while the bare nullopt in
    // the destructor brings the recorded information back.
    buildinfo::SetBuildInfoForTesting(std::make_optional(std::move(info)));
  }
  ~BuildInfoOverride() { buildinfo::SetBuildInfoForTesting(std::nullopt); }
};

buildinfo::BuildInfo Libraries(std::vector<buildinfo::Module> libraries) {
  return {std::move(libraries)};
}

// The line with the build's architecture word checked and put back in place of "<arch>".
std::string WithArch(const std::string& line) {
  // Parsing without exceptions turns bad input, such as two objects in a row, into a discarded
  // value, which the caller then sees as a readable mismatch.
  auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("binaryArch"))
    return "not one JSON object: " + line;
  const std::string arch = parsed["binaryArch"];
#if defined(__x86_64__) || defined(_M_X64)
  // The exact word is checked on x86-64 alone; elsewhere it only has to be non-empty.
  EXPECT_EQ(arch, "amd64");
#endif
  EXPECT_FALSE(arch.empty());
  // The replacement is made in the printed text and not in the parsed object, so key order,
  // escapes and the final newline are still compared by the caller.
  std::string text = line;
  const std::string quoted = "\"binaryArch\":\"" + arch + "\"";
  text.replace(text.find(quoted), quoted.size(), "\"binaryArch\":\"<arch>\"");
  return text;
}

// Empty digest and docURL are printed, while unset optional fields such as hidden, aliases and
// commandMap are left out. The runtime version comes from the first library with the matching
// path, so v1.2.3 wins over v9.9.9, and the extra argument is ignored.
TEST(Info, PluginDescriptorGivesElevenKeys) {
  BuildInfoOverride build(
      Libraries({{"libyaml", "0.2.5"},
                 {std::string(buildinfo::kPluginRuntimeModulePath), "v1.2.3"},
                 {std::string(buildinfo::kPluginRuntimeModulePath), "v9.9.9"}}));
  PluginTree tree;
  auto run = tree.Run({"info", "extra"});
  ASSERT_TRUE(run.result) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      WithArch(run.out),
      R"({"name":"secret","description":"Secret Store Plugin for QEL CLI","version":"v9.1.1",)"
      R"("buildSHA":"baa1997","releaseType":"ga","digest":"","group":"Manage","docURL":"",)"
      R"("completionType":0,"pluginRuntimeVersion":"v1.2.3","binaryArch":"<arch>"})"
      "\n");
}

// Missing parts of a map entry are taken from the command it names: "policy" gets its help text
// and the alias "pol", while "role" keeps its own values. "nosuch" matches no command and the
// empty path is not looked up either, so both stay blank. Feature flags come out sorted by name,
// and without the runtime in the library list its version is empty.
TEST(Info, EveryFieldAndTheCompletedCommandMap) {
  BuildInfoOverride build(Libraries({{"fmt", "9.1.0"}}));
  PluginTree tree([](PluginDescriptor& d) {
    d.Description = "Secrets <&> \"more\"";
    d.Digest = "sha256:ab";
    d.DocURL = "https://example.com/docs";
    d.Hidden = true;
    d.CompletionType = 2;
    d.CompletionArgs = {"a", "b"};
    d.CompletionCommand = "__complete";
    d.Aliases = {"sec"};
    d.DefaultFeatureFlags = {{"zeta", false}, {"alpha", true}};
    d.CommandMap = {{"policy", "qel policy", "", "", {}},
                    {"role", "qel role", "secret role", "Roles", {"r"}},
                    {"nosuch", "qel nosuch", "", "", {}},
                    {"", "qel secret", "", "", {}}};
  });
  // Set after the tree is built, yet it shows up in the output, because the map is completed when
  // info runs.
  tree.groups[0]->aliases = {"pol"};
  auto run = tree.Run({"info"});
  ASSERT_TRUE(run.result) << run.err;
  EXPECT_EQ(
      WithArch(run.out),
      R"({"name":"secret","description":"Secrets \u003c\u0026\u003e \"more\"","version":"v9.1.1",)"
      R"("buildSHA":"baa1997","releaseType":"ga","digest":"sha256:ab","group":"Manage",)"
      R"("docURL":"https://example.com/docs","hidden":true,"completionType":2,"completionArgs":["a","b"],)"
      R"("completionCmd":"__complete","aliases":["sec"],"defaultFeatureFlags":{"alpha":true,"zeta":false},)"
      R"("commandMap":[)"
      R"({"srcPath":"policy","dstPath":"qel policy","overrides":"","description":"Manage policies for secret-store","aliases":["pol"]},)"
      R"({"srcPath":"role","dstPath":"qel role","overrides":"secret role","description":"Roles","aliases":["r"]},)"
      R"({"srcPath":"nosuch","dstPath":"qel nosuch","overrides":"","description":""},)"
      R"({"srcPath":"","dstPath":"qel secret","overrides":"","description":""}],)"
      R"("pluginRuntimeVersion":"","binaryArch":"<arch>"})"
      "\n");
  // The completed entries stay in the descriptor for the rest of the run.
  EXPECT_EQ(tree.descriptor.CommandMap[0].Description, "Manage policies for secret-store");
}

TEST(InfoDeathTest, WithoutBuildInformationTheProcessEnds) {
  // This style starts the test program afresh for the child instead of continuing from a fork, so
  // the override and the tree are built again there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BuildInfoOverride build(std::nullopt);
  PluginTree tree;
  EXPECT_EXIT(
      {
        std::ostringstream out;
        tree.root().SetOut(&out);
        (void)tree.plugin->Execute({"info"});
        // Only reached when the process did not end; the output shows what was printed.
        std::cerr << "still running, printed: " << out.str();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "^Can't read BuildInfo\n$");
}

TEST(Builtins, DescribeAndVersionPrintWhatTheyWereBuiltWith) {
  PluginTree tree;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"describe"}, "Secret Store Plugin for QEL CLI\n"},
      {{"describe", "extra", "words"}, "Secret Store Plugin for QEL CLI\n"},
      {{"version"}, "v9.1.1\n"},
  };
  for (const auto& c : cases) {
    auto run = tree.Run(c.args);
    EXPECT_TRUE(run.result) << c.args[0];
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
  }
}

TEST(Builtins, PostInstallRunsTheHookOfTheDescriptor) {
  PluginTree tree;
  auto run = tree.Run({"post-install"});
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.out + run.err, "");

  int calls = 0;
  // The hook is installed after the command was made, which works only because the command looks
  // it up in the descriptor on each run.
  tree.descriptor.PostInstallHook = [&calls]() -> platform::Result<void> {
    ++calls;
    return platform::Fail("cannot reach the registry");
  };
  run = tree.Run({"post-install"});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(run.result.error().text(), "cannot reach the registry");
  // The exact comparison also proves that no usage text follows the error line.
  EXPECT_EQ(run.err, "Error: cannot reach the registry\n");
  EXPECT_EQ(run.out, "");
}

TEST(Builtins, PostInstallWithoutHook) {
  PluginTree tree;
  // An empty function counts as "nothing to do". Calling it would throw, so the command has to
  // test for it first.
  tree.descriptor.PostInstallHook = nullptr;
  auto run = tree.Run({"post-install"});
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.out + run.err, "");
}

// Returns a set because directory iteration has no fixed order. Subdirectories are listed by name
// too, but not entered.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Page names below a prefix for the plugin's commands.
std::set<std::string> PluginPages(const std::string& prefix) {
  // Gives 18 names: the plugin's own page, five verb pages directly below it, and for each of the
  // two groups one page plus five verbs. The empty group name stands for the plugin itself, whose
  // page is already in the set.
  std::set<std::string> pages = {prefix + ".md"};
  for (const char* group : {"", "_policy", "_role"}) {
    if (*group) pages.insert(prefix + group + ".md");
    for (const char* verb : {"create", "delete", "get", "list", "update"})
      pages.insert(fmt::format("{}{}_{}.md", prefix, group, verb));
  }
  return pages;
}

TEST(GenerateDocs, WritesOnePagePerAvailableCommand) {
  tests::common::TempDir dir;
  PluginTree tree;
  auto run = tree.Run({"generate-docs", "--docs-dir", dir.path()});
  ASSERT_TRUE(run.result) << run.err;
  EXPECT_EQ(run.out + run.err, "");

  std::set<std::string> want = PluginPages("qel_secret");
  want.insert("qel.md");
  // Comparing the whole set, 18 plugin pages and qel.md, also shows that the hidden built-in
  // commands get no page.
  EXPECT_EQ(FilesIn(dir.path()), want);
  EXPECT_EQ(
      ReadText(fs::path(dir.path()) / "qel.md"),
      "## qel\n\nThe main QEL CLI\n\n"
      "### Options\n\n```\n  -h, --help   help for qel\n```\n\n"
      "### SEE ALSO\n\n* [qel secret](qel_secret.md)\t - Secret Store Plugin for QEL CLI\n\n");
  const std::string page = ReadText(fs::path(dir.path()) / "qel_secret_policy_get.md");
  EXPECT_TRUE(page.starts_with(
      "## qel secret policy get\n\nget a policy\n\n```\nqel secret policy get [flags]\n```"))
      << page;
  EXPECT_NE(
      page.find(
          "* [qel secret policy](qel_secret_policy.md)\t - Manage policies for secret-store\n"),
      std::string::npos)
      << page;
  EXPECT_EQ(page.find("Auto generated"), std::string::npos);
}

// An empty source path maps the root itself, so every page moves below "qel ops secret". The
// parent "ops" is made up for the path and has no description, which is why its link ends right
// after the dash. The set holds 18 plugin pages and two parents.
TEST(GenerateDocs, RootMappedElsewhere) {
  tests::common::TempDir dir;
  PluginTree tree([](PluginDescriptor& d) { d.CommandMap = {{"", "ops secret", "", "", {}}}; });
  auto run = tree.Run({"generate-docs", "-d", dir.path()});
  ASSERT_TRUE(run.result) << run.err;

  std::set<std::string> want = PluginPages("qel_ops_secret");
  want.insert({"qel.md", "qel_ops.md"});
  EXPECT_EQ(FilesIn(dir.path()), want);
  EXPECT_NE(
      ReadText(fs::path(dir.path()) / "qel_ops_secret.md").find("* [qel ops](qel_ops.md)\t - \n"),
      std::string::npos);
}

TEST(GenerateDocs, DirectoryMustExist) {
  tests::common::TempDir dir;
  const std::string file = (fs::path(dir.path()) / "file").string();
  std::ofstream(file) << "x";
  const std::string missing = (fs::path(dir.path()) / "missing").string();
  // Only the missing path gets a system error appended. The regular file can be examined without
  // an error and is turned down for not being a directory, so its message ends at the flag name.
  auto message = [](const std::string& path) {
    return "error reading docs output directory '" + path +
           "', make sure directory exists or provide docs output directory as input value to "
           "'--docs-dir' flag";
  };
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {missing, message(missing) + ": " + platform::errors::FromErrno(ENOENT).text()},
      {file, message(file)},
  };
  for (const auto& c : cases) {
    PluginTree tree;
    auto run = tree.Run({"generate-docs", "--docs-dir=" + c.path});
    ASSERT_FALSE(run.result) << c.path;
    EXPECT_EQ(run.result.error().text(), c.error);
    // The usage of generate-docs follows the error line.
    EXPECT_TRUE(run.err.starts_with("Error: " + c.error + "\n")) << run.err;
    EXPECT_NE(run.err.find("generate-docs [flags]"), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"file"});
    // Generating pages places the root below other commands, as the qel_ names show, so a root
    // still without a parent means the directory was checked first.
    EXPECT_FALSE(tree.root().HasParent()) << "the tree was rebuilt before the check";
  }
}

TEST(GenerateDocs, GeneratorFailureIsQuoted) {
  tests::common::TempDir dir;
  PluginTree tree;
  // Page names are made from the command path, and a slash in one would act as a directory
  // separator. The generator's message is quoted as a whole, so its own quotes come out escaped.
  auto slash = std::make_shared<Command>("a/b", "Not a file name");
  slash->run = [](Command&, const std::vector<std::string>&) -> platform::Result<void> {
    return {};
  };
  tree.plugin->AddCommands({slash});
  auto run = tree.Run({"generate-docs", "-d", dir.path()});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(
      run.result.error().text(),
      R"(error generating docs "command path \"qel secret a/b\" cannot be used as a file name")");
}

// Runs in a temporary working directory and goes back afterwards.
class WorkingDirectory {
 public:
  // The old directory is saved in the initialiser, before the body changes it.
  explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
  }
  ~WorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(GenerateDocs, EmptyDirectoryMeansTheDefault) {
  tests::common::TempDir dir;
  fs::create_directories(fs::path(dir.path()) / "docs/cli/commands");
  // Declared after dir and so destroyed before it, which leaves the folder before the temporary
  // directory object goes away, even when an ASSERT returns early.
  WorkingDirectory cwd(dir.path());
  PluginTree tree;
  auto run = tree.Run({"generate-docs", "--docs-dir", ""});
  ASSERT_TRUE(run.result) << run.err;
  // The default replaces the empty value in the shared setting itself, not just for this one run.
  // The folder had to be created above, as the command does not make it.
  EXPECT_EQ(docsDir, "docs/cli/commands");
  EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "docs/cli/commands/qel_secret.md"));
}

TEST(Lint, ThePluginsOwnTreePasses) {
  PluginTree tree;
  ::testing::internal::CaptureStdout();
  auto run = tree.Run({"lint"});
  // Lint also writes straight to the process's standard output, past the stream set on the root,
  // so both have to be empty for a tree without findings.
  const std::string stdout_text = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(run.result) << run.out << run.err;
  EXPECT_EQ(run.out + run.err + stdout_text, "");
}

TEST(Lint, FindingsFailTheCommandWithoutUsage) {
  PluginTree tree;
  // "purge" is not among the standard terms, so this one command is enough to make the lint fail.
  auto purge = std::make_shared<Command>("purge", "Purge everything");
  purge->run = [](Command&, const std::vector<std::string>&) -> platform::Result<void> {
    return {};
  };
  tree.plugin->AddCommands({purge});
  ::testing::internal::CaptureStdout();
  auto run = tree.Run({"lint"});
  const std::string stdout_text = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().text(), "tiller command linting failed");
  EXPECT_EQ(run.err, "Error: tiller command linting failed\n");
  EXPECT_NE(run.out.find("secret   unknown subcommand term purge, expected standard term"),
            std::string::npos)
      << run.out;
  // The finding goes to the command's output, but the separator goes to the process's own stream,
  // so the two are checked apart.
  EXPECT_EQ(stdout_text, "---\n");
}

TEST(Lint, OneRecordForTheProcess) {
  auto command = LintCmd();
  // Both calls return the same object, so a change made to it through one tree would be seen by
  // every other tree in the process.
  EXPECT_EQ(command, LintCmd());
  EXPECT_EQ(command->use, "lint");
  EXPECT_TRUE(command->hidden);
  EXPECT_TRUE(command->silence_usage);
  EXPECT_EQ(command->long_help,
            "Lint this command's full flag and cmd tree. The cmd or flag will be skipped when "
            "annotated with "
            "'no-lint'");
}

}  // namespace
}  // namespace pluginruntime::plugin
