/*
 * Runs configuration text through the unlocked read, the preparation step and the decoder, and
 * compares the outcome as one line of text. The file tests first point QEL_CONFIG into the
 * fixture's temporary directory, because the read takes its path from the environment. The last
 * test needs no file and checks node trees in memory.
 */
#include "pluginruntime/config/config_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pluginruntime/config/clientconfig_factory.h"
#include "pluginruntime/config/config_test_env.h"
#include "pluginruntime/config/conversion.h"

namespace pluginruntime::config {
namespace {

namespace fs = std::filesystem;
using platform::yaml::Node;
using ConfigReadTest = testing::ConfigEnvTest;

// The unlocked read, prepared and decoded: the number of contexts, or the error text.
std::string ReadAndDecode() {
  // Whichever stage fails supplies the text, so its prefix tells the stages apart: "failed to
  // construct struct" comes from the read, "failed to convert node" from decoding.
  auto tree = getClientConfigNodeNoLock();
  if (!tree) return tree.error().text();
  auto config = convertNodeToClientConfig(*tree);
  if (!config) return config.error().text();
  return "contexts: " + std::to_string(config->KnownContexts.size());
}

// Nested(2) gives "a: [[]]", each bracket pair a sequence inside the one before.
std::string Nested(int depth) {
  return "a: " + std::string(depth, '[') + std::string(depth, ']') + "\n";
}

// Line a holds ten scalars and each of the nine lines b to j holds ten aliases of the line before,
// so j alone stands for 10^10 scalars. The text itself stays under 1 KB, so the file size bound
// cannot be what refuses it.
std::string AliasBomb() {
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    std::string previous(1, static_cast<char>(level - 1));
    text += fmt::format("{0}: &{0} [*{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}]\n",
                        std::string(1, level), previous);
  }
  return text;
}

TEST_F(ConfigReadTest, FileContents) {
  struct Case {
    std::string name;
    std::string content;
    std::string result;  // exact, or a prefix when it ends in "..."
  };
  // Positions count from one: in "contexts: text" the value follows ten characters, hence column
  // 11.
  const std::vector<Case> cases = {
      {"empty", "", "contexts: 0"},
      {"white space", " \n\t\n  \n", "contexts: 0"},
      {"comments only", "# written by hand\n# nothing yet\n", "contexts: 0"},
      {"null document", "~\n", "contexts: 0"},
      {"contexts", "contexts: [{name: a}, {name: b}]\nunknown: {deep: [1]}\n", "contexts: 2"},
      {"syntax error", "contexts: [\n",
       "failed to construct struct from config data: yaml: line ..."},
      {"invalid utf-8", "contexts:\n- name: \xff\xfe\n",
       "failed to construct struct from config data: yaml: ..."},
      {"deep nesting", Nested(5000), "failed to construct struct from config data: yaml: ..."},
      {"alias bomb", AliasBomb(),
       "failed to construct struct from config data: yaml: document expands to ..."},
      {"contexts as text", "contexts: text\n",
       "failed to convert node to ClientConfig: yaml: line 1, column 11: cannot decode string into "
       "field "
       "contexts: expected a sequence"},
      {"top-level sequence", "- a\n- b\n",
       "failed to convert node to ClientConfig: yaml: line 1, column 1: cannot decode sequence: "
       "expected a mapping"},
      {"top-level scalar", "just text\n",
       "failed to convert node to ClientConfig: yaml: line 1, column 1: ..."},
  };
  fs::path path = UseConfig("config.yaml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(path, c.content);
    std::string result = ReadAndDecode();
    // The three dots are cut from the expected text and the result is cut to the same length. A
    // result shorter than that is compared whole and fails, and the full result is printed.
    if (c.result.ends_with("...")) {
      EXPECT_EQ(result.substr(0, c.result.size() - 3), c.result.substr(0, c.result.size() - 3))
          << result;
    } else {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST_F(ConfigReadTest, UnreadableFilesReadAsEmptyAndCreateNothing) {
  // The first path lacks even its parent directory; the second exists but is a directory, so
  // reading it as a file fails.
  for (std::string config : {"missing/dir/config.yaml", "dir-instead"}) {
    SCOPED_TRACE(config);
    fs::create_directories(root_ / "dir-instead");
    UseConfig(config);
    EXPECT_EQ(ReadAndDecode(), "contexts: 0");
  }
  // An empty variable gives an empty path, while an unset one falls back to the default path under
  // the fixture's empty home directory.
  setenv("QEL_CONFIG", "", 1);
  EXPECT_EQ(ReadAndDecode(), "contexts: 0");
  unsetenv("QEL_CONFIG");
  EXPECT_EQ(ReadAndDecode(), "contexts: 0");

  EXPECT_FALSE(fs::exists(root_ / "missing"));
  EXPECT_FALSE(fs::exists(root_ / "home" / ".config"));
  EXPECT_FALSE(fs::exists(root_ / "dir-instead" / ".qel.lock"));
}

TEST_F(ConfigReadTest, OversizedFileIsAnErrorNotAnEmptyConfiguration) {
  fs::path path = UseConfig("config.yaml");
  WriteConfig(path, "contexts: []\n");
  // The new size, 104857600 bytes, is past the bound of 33554432. The file began as a valid
  // configuration, so an empty result here would hide contexts the user has.
  fs::resize_file(path, 100u << 20);  // sparse: costs no disk
  EXPECT_EQ(ReadAndDecode(),
            "failed to construct struct from config data: file is larger than 33554432 bytes");
}

TEST(PrepareClientConfigNode, KeepsTopLevelEntriesInOrder) {
  auto loaded = platform::yaml::Read("b: 1\na: [x]\nc: {d: e}\n");
  ASSERT_TRUE(loaded);
  Node prepared = prepareClientConfigNode(*loaded);
  ASSERT_TRUE(prepared.IsMapping());
  std::vector<std::string> keys;
  for (const auto& [key, value] : prepared.entries) keys.push_back(key.value);
  // Sorted keys would read a, b, c, so this order shows that the file's own order is kept.
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(prepared.Find("a")->IsSequence());

  EXPECT_TRUE(prepareClientConfigNode(Node{}).IsMapping());  // a null document
  // A top-level sequence passes through unchanged, which leaves it to the decoder to report the
  // wrong shape.
  EXPECT_TRUE(prepareClientConfigNode(platform::yaml::Read("[1]").value()).IsSequence());
  EXPECT_TRUE(newClientConfigNode().IsMapping());
  EXPECT_TRUE(newClientConfigNode().entries.empty());
}

}  // namespace
}  // namespace pluginruntime::config
