/*
 * Tests ToJSON with callbacks that mark each scalar as typed or text. One test covers shapes, key
 * order and duplicate keys for both JSON types, the other the error for a refused key.
 */
#include "platform/yaml/to_json.h"

#include <gtest/gtest.h>

#include "platform/yaml/scalar.h"

namespace platform::yaml {
namespace {

// Scalars as text marked with whether they read as text, so the test sees the callback at work.
template <class JSON>
JSON TypedText(const Node& node) {
  return ResolveScalar(node).type == ScalarType::String ? JSON("s:" + node.value)
                                                        : JSON("t:" + node.value);
}

Result<std::string> KeyAsWritten(const Node& key) { return key.value; }

// Refuses a key that reads as anything but text, such as 2, which gives the tests an error to
// follow.
Result<std::string> TextKeysOnly(const Node& key) {
  if (ResolveScalar(key).type == ScalarType::String) return key.value;
  return Fail("bad key at line " + std::to_string(key.line));
}

TEST(ToJSON, WalksEveryShapeWithTheCallersTyping) {
  auto node = Read("b: [1, x]\na: one\nb: [last]\nc: []\nd: {}\n");
  ASSERT_TRUE(node) << node.error().text();
  // Keys in byte order whatever the object keeps them in; the later of duplicate keys wins.
  const std::string want = R"({"a":"s:one","b":["s:last"],"c":[],"d":{}})";

  auto sorted =
      ToJSON<nlohmann::json>(*node, {.scalar = TypedText<nlohmann::json>, .key = KeyAsWritten});
  ASSERT_TRUE(sorted) << sorted.error().text();
  EXPECT_EQ(sorted->dump(), want);

  using Ordered = nlohmann::ordered_json;
  // ordered_json keeps insertion order, so this run shows that the sorting is ToJSON's own;
  // nlohmann::json sorts its keys by itself.
  auto ordered = ToJSON<Ordered>(*node, {.scalar = TypedText<Ordered>, .key = TextKeysOnly});
  ASSERT_TRUE(ordered) << ordered.error().text();
  EXPECT_EQ(ordered->dump(), want);

  auto nested = Read("- {z: ~, y: true, 1: x}\n");
  ASSERT_TRUE(nested);
  // KeyAsWritten lets the key 1 through although it reads as an integer; the values true and ~
  // carry the "t:" mark.
  auto kept = ToJSON<Ordered>(*nested, {.scalar = TypedText<Ordered>, .key = KeyAsWritten});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->dump(), R"([{"1":"s:x","y":"t:true","z":"t:~"}])");
}

TEST(ToJSON, StopsAtTheFirstRefusedKey) {
  auto node = Read("outer:\n  - ok: 1\n  - 2: x\n");
  ASSERT_TRUE(node);
  using Ordered = nlohmann::ordered_json;
  // The key 2 sits in a mapping inside a sequence inside a mapping, so its error must come up
  // through both outer levels unchanged.
  auto result = ToJSON<Ordered>(*node, {.scalar = TypedText<Ordered>, .key = TextKeysOnly});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "bad key at line 3");
}

}  // namespace
}  // namespace platform::yaml
