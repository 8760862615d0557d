#include "cmd/plugin/secret/common/item_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/parse.h"

namespace secret {
namespace {

using Names = std::optional<std::vector<std::string>>;

// What a reader of the whole tree finds: the last of duplicate keys counts.
platform::Result<Names> FromTree(const std::string& text) {
  auto tree = platform::json::ParseAnswer(text);
  if (!tree) return platform::Fail(tree.error());
  const nlohmann::json& root = *tree;
  if (!root.is_object() || !root.contains("items") || !root["items"].is_array()) return Names{};
  std::vector<std::string> names;
  std::size_t i = 0;
  for (const nlohmann::json& item : root["items"]) {
    const nlohmann::json* name = nullptr;
    if (item.is_object() && item.contains("metadata") && item["metadata"].is_object() &&
        item["metadata"].contains("name")) {
      name = &item["metadata"]["name"];
    }
    if (name == nullptr || !name->is_string())
      return platform::Fail("item " + std::to_string(i) +
                            " of the answer has no text metadata.name");
    names.push_back(name->get<std::string>());
    ++i;
  }
  return Names(names);
}

TEST(ItemNames, GathersWhatTheTreeHolds) {
  const std::vector<std::string> answers = {
      R"({"kind": "List", "items": [{"metadata": {"name": "a", "uid": "1"}, "spec": {"x": [1]}},
          {"spec": {"name": "no"}, "metadata": {"labels": {"name": "no"}, "name": "b\n\u0063"}}]})",
      R"({"items": []})",
      R"({"items": [{"metadata": {"name": "first"}, "metadata": {"name": "last"}}]})",
      R"({"items": [{"metadata": {"name": "x"}, "metadata": {}}]})",
      R"({"items": [{"metadata": {"name": 1, "name": "text"}}, {"metadata": {"name": "t", "name": 2}}]})",
      R"({"items": [{"metadata": {"n\u0061me": "escaped key"}}]})",
      R"({"items": [{"metadata": {"name": "a"}}], "items": [{"metadata": {"name": "b"}}]})",
      R"({"items": [{"metadata": {"name": "a"}}], "items": {"*": {"metadata": {"name": "no"}}}})",
      R"({"items": [{"metadata": {"name": {"a": "b"}}}]})",
      R"({"items": [{"metadata": "m"}, {"metadata": {"name": "b"}}]})",
      R"({"items": [["x"], {"metadata": {"name": "b"}}]})",
      R"({"items": [{"metadata": {"name": "a"}}, 7]})",
      R"({"items": "none"})",
      R"({"other": 1})",
      R"([{"items": []}])",
      "null",
      R"({"items": [{"metadata": {"name": "a"}}])",
  };
  for (const std::string& answer : answers) {
    auto expected = FromTree(answer);
    auto got = ItemNamesOf(answer);
    ASSERT_EQ(got.has_value(), expected.has_value()) << answer;
    if (!expected) {
      EXPECT_EQ(got.error().text(), expected.error().text()) << answer;
      continue;
    }
    EXPECT_EQ(*got, *expected) << answer;
  }
}

}  // namespace
}  // namespace secret
