#include "cmd/plugin/secret/common/env_file.h"

#include <gtest/gtest.h>

namespace secret {
namespace {

TEST(EnvFile, ReadsKeyValueLines) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"", {}},
      {"A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
      {"\xEF\xBB\xBF"
       "A=1\r\nB=2\r\n",
       {{"A", "1"}, {"B", "2"}}},
      {"  \tA=x  \n", {{"A", "x  "}}},                                // leading blanks only
      {"# note\n\n   \n  # indented\nA=1\n", {{"A", "1"}}},           // comments, blank lines
      {"A=\"q\" $HOME 'x'\n", {{"A", "\"q\" $HOME 'x'"}}},            // taken as written
      {"A=b=c\nB=\nC =d\n", {{"A", "b=c"}, {"B", ""}, {"C ", "d"}}},  // first "=" splits
      {"A=x\ry\n", {{"A", "x\ry"}}},                                  // a lone CR is content
      {"=v\n", {{"", "v"}}},                                          // keys are checked later
  };
  for (const Case& c : cases) {
    auto entries = ParseEnvFile(c.text, "team1.env");
    ASSERT_TRUE(entries) << entries.error().text();
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& entry : *entries) got.emplace_back(entry.key, entry.value);
    EXPECT_EQ(got, c.entries) << testing::PrintToString(c.text);
  }
  auto numbered = ParseEnvFile("# c\r\n\r\nA=1\r\n", "x");
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->at(0).line, 3);
}

TEST(EnvFile, ALineWithoutEqualsIsRefusedByNumberAlone) {
  auto entries = ParseEnvFile("A=1\n\n  s3cr3t-value\n", "team1.env");
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().text(), "team1.env line 3 has no \"=\": each line must be KEY=VALUE");
}

}  // namespace
}  // namespace secret
