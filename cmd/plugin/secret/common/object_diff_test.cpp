/*
 * Checks the diff text and the trimming behind it on small policies and secrets written as JSON.
 * Most cases go through ObjectDiff and compare the whole output, header and hunk numbers included,
 * so a change in YAML layout or context size shows up here too. The null rule is checked one step
 * earlier, on the two JSON sides that KeepComparedMembers fills.
 */
#include "cmd/plugin/secret/common/object_diff.h"

#include <gtest/gtest.h>

namespace secret {
namespace {

using JSON = nlohmann::json;
using platform::yaml::Layout;

// `uid`, `resourceVersion` and `status` are in the live object only; the bodies below leave them
// out, so they must not appear in a diff.
const char* kLivePolicy = R"({"apiVersion":"secretstore.qel.io/v1alpha1","kind":"SecretStorePolicy",
  "metadata":{"name":"team1-readers","uid":"u-1","resourceVersion":"7"},
  "spec":{"paths":[{"path":"secret/data/team1/app/*","capabilities":["read"]}]},
  "status":{"ready":true}})";

TEST(ObjectDiff, ComparesWhatIsSentAgainstTheSameLiveMembers) {
  const JSON sent = JSON::parse(R"({"apiVersion":"secretstore.qel.io/v1alpha1",
    "kind":"SecretStorePolicy","metadata":{"name":"team1-readers"},
    "spec":{"paths":[{"path":"secret/data/team1/app/*","capabilities":["read","list"]}]}})");
  const std::optional<JSON> live = JSON::parse(kLivePolicy);
  auto diff = ObjectDiff({.name = "team1-readers",
                          .file = "policies/readers.yaml",
                          .sent = sent,
                          .live = live,
                          .layout = Layout::Wide});
  ASSERT_TRUE(diff) << diff.error().text();
  EXPECT_EQ(*diff,
            "--- live/team1-readers\n"
            "+++ policies/readers.yaml/team1-readers\n"
            "@@ -6,4 +6,5 @@\n"
            "     paths:\n"
            "         - capabilities:\n"
            "             - read\n"
            "+            - list\n"
            "           path: secret/data/team1/app/*\n");

  // The service's own members are not compared: the same document shows no difference.
  JSON same = JSON::parse(kLivePolicy);
  // Without `status` in the body, the live one is not copied; `metadata` reduced to its name cuts
  // the live metadata the same way.
  same.erase("status");
  same["metadata"] = {{"name", "team1-readers"}};
  auto unchanged = ObjectDiff({.name = "team1-readers",
                               .file = "p.yaml",
                               .sent = same,
                               .live = live,
                               .layout = Layout::Wide});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, "");
}

TEST(ObjectDiff, NullAndMissingAreEqualAtAnyDepth) {
  // The nulls are on different sides: `policies` and `ttl` are dropped from the body as null
  // against missing, while the live `labels` is already left out because the body's metadata has
  // no such key.
  const JSON sent = JSON::parse(
      R"({"metadata":{"name":"team1-app"},"spec":{"name":"team1-app","policies":null,"ttl":null}})");
  const std::optional<JSON> live =
      JSON::parse(R"({"metadata":{"name":"team1-app","labels":null},"spec":{"name":"team1-app"}})");
  JSON live_compared, sent_compared;
  KeepComparedMembers(sent, live_compared, sent_compared, live);
  EXPECT_EQ(sent_compared,
            JSON::parse(R"({"metadata":{"name":"team1-app"},"spec":{"name":"team1-app"}})"));
  EXPECT_EQ(live_compared, sent_compared);
}

TEST(ObjectDiff, NewAndMaskedSecrets) {
  const JSON sent =
      JSON::parse(R"({"metadata":{"name":"team1-db"},"spec":{"password":"new","user":"app"}})");
  auto created = ObjectDiff({.name = "team1-db",
                             .file = "standard input",
                             .sent = sent,
                             .live = std::nullopt,
                             .layout = Layout::Compact,
                             .mask_values = true});
  ASSERT_TRUE(created);
  // The old side is empty, hence `-0,0` and five added lines. With no live value to differ from,
  // both values get the plain mask.
  EXPECT_EQ(*created,
            "--- live/team1-db\n+++ standard input/team1-db\n@@ -0,0 +1,5 @@\n"
            "+metadata:\n+  name: team1-db\n+spec:\n+  password: '***'\n+  user: '***'\n");
  const std::optional<JSON> live = JSON::parse(
      R"({"metadata":{"name":"team1-db","uid":"x"},"spec":{"password":"old","user":"app"}})");
  auto changed = ObjectDiff({.name = "team1-db",
                             .file = "db.yaml",
                             .sent = sent,
                             .live = live,
                             .layout = Layout::Compact,
                             .mask_values = true});
  ASSERT_TRUE(changed);
  // Only the password differs, so it alone gets the before and after marks; without them both
  // sides would read '***' and the change would vanish. `user` is equal and stays a context line.
  EXPECT_EQ(*changed,
            "--- live/team1-db\n+++ db.yaml/team1-db\n@@ -1,5 +1,5 @@\n metadata:\n"
            "   name: team1-db\n spec:\n-  password: '*** (before)'\n+  password: '*** (after)'\n"
            "   user: '***'\n");
}

}  // namespace
}  // namespace secret
