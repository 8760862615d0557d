/*
 * Checks the configuration model end to end: each test decodes YAML text into a ClientConfig and
 * then asks it about contexts, metadata, feature flags or the host's own sections. Most tests run
 * a table of cases in a loop, with a trace naming the case so that a failure can be placed. Error
 * texts are compared in full nearly everywhere, so rewording a message in the model means changing
 * the expectations here as well. No state is shared between tests beyond the constant context
 * text.
 */
#include "pluginruntime/config/types/clientconfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/yaml/decode.h"

namespace pluginruntime::config {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Decodes the text into a fresh config. A decoding failure is recorded with EXPECT, as ASSERT
// cannot be used in a function that returns a value, so the calling test carries on with whatever
// was filled in.
ClientConfig Parse(std::string_view text) {
  ClientConfig config;
  auto decoded = platform::yaml::ReadInto(text, config);
  EXPECT_TRUE(decoded) << decoded.error().text();
  return config;
}

// Shared contexts for the tests below: two named "dev" to show which one wins, one of each
// supported type, and "odd" with an unsupported type. The text ends with a line break, so a test
// can append another top-level section directly.
constexpr std::string_view kContexts = R"(
contexts:
  - name: dev
    contextType: kubernetes
    clusterOpts: {endpoint: "https://dev:6443", path: /kube/dev, context: dev-admin}
    additionalMetadata: {namespaceName: team-a}
  - name: dev
    contextType: kubernetes
    clusterOpts: {endpoint: "https://second"}
  - name: hub
    contextType: velmora
    globalOpts:
      endpoint: https://hub
      auth: {issuer: https://issuer, userName: me, permissions: [read, write], accessToken: secret-token,
             IDToken: id, refresh_token: refresh, expiration: 2024-01-01T10:00:00Z, type: id-token}
  - name: odd
    contextType: other-type
  - name: "quo\"te"
)";

TEST(ClientConfigContexts, GetContextAndHasContext) {
  ClientConfig config = Parse(kContexts);
  auto dev = config.GetContext("dev");
  ASSERT_TRUE(dev);
  // Two contexts share the name: the first in file order wins.
  ASSERT_TRUE(dev->ClusterOpts);
  EXPECT_EQ(dev->ClusterOpts->Endpoint, "https://dev:6443");
  EXPECT_EQ(dev->ClusterOpts->Path, "/kube/dev");
  EXPECT_EQ(dev->ClusterOpts->Context, "dev-admin");
  EXPECT_EQ(MetadataText(*dev, "namespaceName"), "team-a");

  auto hub = config.GetContext("hub");
  ASSERT_TRUE(hub);
  EXPECT_FALSE(hub->ClusterOpts);  // absent options decode as absent, not as an error
  ASSERT_TRUE(hub->GlobalOpts);
  EXPECT_EQ(hub->GlobalOpts->Auth.Issuer, "https://issuer");
  EXPECT_THAT(hub->GlobalOpts->Auth.Permissions, ElementsAre("read", "write"));
  EXPECT_EQ(hub->GlobalOpts->Auth.RefreshToken, "refresh");
  // The timestamp is unquoted in the YAML, yet must arrive in the string field exactly as written.
  EXPECT_EQ(hub->GlobalOpts->Auth.Expiration, "2024-01-01T10:00:00Z");
  EXPECT_TRUE(hub->AdditionalMetadata.empty());

  EXPECT_TRUE(config.HasContext("odd"));
  EXPECT_FALSE(config.HasContext("Dev"));  // names match byte for byte

  auto missing = config.GetContext("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "could not find context \"nope\"");
  // The name is quoted with escapes in the message, so a quote or line break inside it cannot
  // break up the error line.
  EXPECT_EQ(config.GetContext("a\"b\n").error().text(), "could not find context \"a\\\"b\\n\"");
}

// Runs the same contexts with different currentContext sections, and compares the single lookup
// for kubernetes with the two queries that collect active contexts. A dangling name is an error
// for the first but is silently left out by the others.
TEST(ClientConfigContexts, ActiveContexts) {
  struct Case {
    std::string name;
    std::string current;  // the currentContext section
    std::vector<std::string> active_types;
    std::string kubernetes_error;  // GetActiveContext("kubernetes") failure, empty when it succeeds
  };
  const std::vector<Case> cases = {
      {"none", "", {}, "no current context set for type \"kubernetes\""},
      {"empty name",
       "currentContext: {kubernetes: ''}",
       {},
       "no current context set for type \"kubernetes\""},
      {"dangling",
       "currentContext: {kubernetes: ghost}",
       {},
       "unable to get current context: could not find context \"ghost\""},
      {"kubernetes only", "currentContext: {kubernetes: dev}", {"kubernetes"}, ""},
      {"both", "currentContext: {kubernetes: dev, velmora: hub}", {"kubernetes", "velmora"}, ""},
      {"unsupported type ignored",
       "currentContext: {other-type: odd, velmora: hub}",
       {"velmora"},
       "no current context set for type \"kubernetes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The section starts at column zero after the shared text, which makes it a sibling of
    // `contexts`.
    ClientConfig config = Parse(std::string(kContexts) + c.current);
    auto active = config.GetActiveContext("kubernetes");
    // An empty string stands for success on both sides, so one comparison covers both outcomes.
    EXPECT_EQ(active ? "" : active.error().text(), c.kubernetes_error);

    std::vector<std::string> types;
    std::vector<std::string> expected_names;
    for (const auto& [type, context] : config.GetAllActiveContextsMap()) {
      types.push_back(type);
      EXPECT_EQ(context.ContextType, type);
    }
    // The map iterates in key order, so active_types has to list "kubernetes" before "velmora".
    EXPECT_EQ(types, c.active_types);
    for (const std::string& type : c.active_types)
      expected_names.push_back(type == "kubernetes" ? "dev" : "hub");
    // Names are compared without regard to order, so this check does not tie the list to the map's
    // key order.
    EXPECT_THAT(config.GetAllActiveContextsList(),
                ::testing::UnorderedElementsAreArray(expected_names));
  }
}

TEST(ClientConfigContexts, SetActiveContextKeepsTheNameEvenWhenUnknown) {
  ClientConfig config = Parse(kContexts);
  ASSERT_TRUE(config.CurrentContext.empty());
  EXPECT_TRUE(config.SetActiveContext("velmora", "hub"));
  // This error lacks the "unable to get current context" lead that GetActiveContext puts before
  // the same cause.
  auto failed = config.SetActiveContext("kubernetes", "ghost");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "could not find context \"ghost\"");
  EXPECT_EQ(config.CurrentContext.at("kubernetes"), "ghost");
  // The recorded "ghost" matches no context, so the list skips it and still returns "hub".
  EXPECT_THAT(config.GetAllActiveContextsList(), ElementsAre("hub"));
}

TEST(ClientConfigMetadata, TextValues) {
  struct Case {
    std::string yaml;
    std::optional<std::string> text;
  };
  // Quoting or a !!str tag turns 123 into text, while the plain number gives none. The value left
  // blank is a YAML null and so gives none, unlike '' which is the empty text.
  const std::vector<Case> cases = {
      {"ns", "ns"},           {"\"ns\"", "ns"},         {"''", ""},
      {"'123'", "123"},       {"!!str 123", "123"},     {"|-\n      block", "block"},
      {"123", std::nullopt},  {"1.5", std::nullopt},    {"true", std::nullopt},
      {"null", std::nullopt}, {"", std::nullopt},       {"2024-01-01", "2024-01-01"},
      {"[a]", std::nullopt},  {"{a: b}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    // The value follows a key indented by four spaces, which is why the block case indents its own
    // line by six.
    ClientConfig config =
        Parse("contexts:\n- name: c\n  additionalMetadata:\n    namespaceName: " + c.yaml + "\n");
    ASSERT_EQ(config.KnownContexts.size(), 1u);
    EXPECT_EQ(MetadataText(config.KnownContexts[0], "namespaceName"), c.text);
  }
  EXPECT_EQ(MetadataText(Context{}, "namespaceName"), std::nullopt);
}

TEST(ClientConfigFeatures, SplitFeaturePath) {
  auto split = ClientConfig::SplitFeaturePath("features.myplugin.beta");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->Plugin, "myplugin");
  EXPECT_EQ(split->Feature, "beta");

  const std::string three_parts =
      "unable to parse feature name config parameter into three parts [{}]  (was expecting "
      "features.<plugin>.<feature>)";
  // These split into two, four and one parts. The empty path still yields one empty part, so it
  // fails on the count and not on the prefix.
  for (std::string path : {"features.myplugin", "features.a.b.c", ""}) {
    SCOPED_TRACE(path);
    auto failed = ClientConfig::SplitFeaturePath(path);
    ASSERT_FALSE(failed);
    // The pattern is a runtime string, so fmt needs fmt::runtime to accept it without its
    // compile-time check.
    EXPECT_EQ(failed.error().text(), fmt::format(fmt::runtime(three_parts), path));
  }
  EXPECT_EQ(ClientConfig::SplitFeaturePath("feature.myplugin.beta").error().text(),
            "unsupported feature config path parameter [feature] (was expecting "
            "'features.<plugin>.<feature>')");
}

TEST(ClientConfigFeatures, FlagsAndActivation) {
  ClientConfig config = Parse(R"(
clientOptions:
  env: {QEL_A: "1"}
  features:
    myplugin: {off: "false", on: "TRUE", yes: "yes", one: "1", empty: ""}
)");
  // `set` and `activated` are separate because a flag may be set yet off, as "false" is, or set
  // yet unreadable, as "yes" is. For a case with an error, `activated` is not compared.
  struct Case {
    std::string feature;
    bool set;
    bool activated;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"off", true, false, ""},
      {"on", true, true, ""},
      {"one", true, true, ""},
      {"empty", false, false, ""},
      {"absent", false, false, ""},
      {"yes", true, false,
       "error converting features.myplugin.yes entry 'yes' to boolean value: parsing \"yes\": "
       "invalid syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    EXPECT_EQ(config.IsFeatureFlagSet("myplugin", c.feature), c.set);
    auto activated = config.IsConfigFeatureActivated("features.myplugin." + c.feature);
    if (c.error.empty()) {
      ASSERT_TRUE(activated) << activated.error().text();
      EXPECT_EQ(*activated, c.activated);
    } else {
      ASSERT_FALSE(activated);
      EXPECT_EQ(activated.error().text(), c.error);
    }
  }
  // A plugin with no entry at all behaves like one lacking the feature: not set, and not activated
  // without an error.
  EXPECT_FALSE(config.IsFeatureFlagSet("other", "on"));
  EXPECT_EQ(*config.IsConfigFeatureActivated("features.other.on"), false);
  // The first 30 characters are enough to show that the path was refused for its number of parts.
  EXPECT_EQ(config.IsConfigFeatureActivated("features.myplugin").error().text().substr(0, 30),
            "unable to parse feature name c");

  auto flags = config.GetAllFeatureFlags();
  ASSERT_TRUE(flags);
  // The flags come back as written: "TRUE" is not normalised to "true".
  EXPECT_EQ(flags->at("myplugin").at("on"), "TRUE");
  ASSERT_TRUE(config.GetEnvConfigurations());
  EXPECT_EQ(config.GetEnvConfigurations()->at("QEL_A"), "1");
}

TEST(ClientConfigFeatures, MissingSections) {
  struct Case {
    std::string yaml;
    bool flags_found;
    bool env_present;
  };
  // Features and env are reported independently, so each of the last two cases has one present and
  // the other absent.
  const std::vector<Case> cases = {
      {"{}", false, false},
      {"clientOptions: {}", false, false},
      {"clientOptions: {env: {}}", false, true},
      {"clientOptions: {features: {}}", true, false},  // an empty mapping counts as existing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    ClientConfig config = Parse(c.yaml);
    auto flags = config.GetAllFeatureFlags();
    EXPECT_EQ(flags.has_value(), c.flags_found);
    if (!flags) {
      EXPECT_EQ(flags.error().text(), "not found");
    }
    EXPECT_EQ(config.GetEnvConfigurations().has_value(), c.env_present);
    // Holds in all four cases, including the last, where the features mapping exists but has no
    // entry for the plugin.
    EXPECT_FALSE(config.IsFeatureFlagSet("p", "f"));
    EXPECT_EQ(config.IsConfigFeatureActivated("features.p.f"), false);
  }
}

// A file as the host CLI writes it, with its own sections, decodes whole.
TEST(ClientConfigDecoding, HostSections) {
  // Covers all four discovery kinds and both spellings of a flag, quoted and plain. The unknown
  // top-level key must be skipped, since Parse expects decoding to succeed.
  ClientConfig config = Parse(R"(
cli:
  pavoOptIn: "true"
  cliId: 1234-abcd
  telemetry: {source: /tmp/telemetry.db}
  discoverySources:
    - oci: {name: default, image: registry.example/plugins:v1}
    - rest: {name: r, endpoint: https://r, basePath: /plugins}
    - k8s: {name: k, path: /kube, context: c, kubeConfigBytes: YWJj, version: v1}
    - local: {name: l, path: /plugins}
certs:
  - {host: registry.example, caCertData: Q0E=, insecure: "false", skipCertVerify: true}
unknownTopLevel: [1, 2]
)");
  ASSERT_TRUE(config.CoreCliOptions);
  EXPECT_EQ(config.CoreCliOptions->CliID, "1234-abcd");
  // Must stop the test on a mismatch, because the lines below index entries 0 to 3.
  ASSERT_EQ(config.CoreCliOptions->DiscoverySources.size(), 4u);
  EXPECT_EQ(config.CoreCliOptions->DiscoverySources[0].OCI->Image, "registry.example/plugins:v1");
  EXPECT_EQ(config.CoreCliOptions->DiscoverySources[1].REST->BasePath, "/plugins");
  EXPECT_EQ(config.CoreCliOptions->DiscoverySources[2].Kubernetes->Version, "v1");
  // A k8s entry fills its own member and leaves the others absent, which is how the kinds are told
  // apart.
  EXPECT_FALSE(config.CoreCliOptions->DiscoverySources[2].OCI);
  EXPECT_EQ(config.CoreCliOptions->DiscoverySources[3].Local->Path, "/plugins");
  ASSERT_EQ(config.Certs.size(), 1u);
  // The file has a plain YAML boolean here; the string field receives its text.
  EXPECT_EQ(config.Certs[0].SkipCertVerify, "true");
}

}  // namespace
}  // namespace pluginruntime::config
