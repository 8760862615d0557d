/*
 * Pins down the descriptor checks, the defaults and the name a plugin is invoked as. The tests
 * start from one valid descriptor and change only what a case is about, so an expected message can
 * be traced to that change. Error texts are compared whole, which fixes both the wording and the
 * order of findings.
 */
#include "pluginruntime/plugin/descriptor.h"

#include <gtest/gtest.h>

#include "pluginruntime/plugin/root.h"

namespace pluginruntime::plugin {
namespace {

// Passes validation as it stands; the short name "x" is what the expected messages quote. The
// release type and hook stay unset for the defaults test.
PluginDescriptor Valid() {
  PluginDescriptor d;
  d.Name.assign(1, 'x');
  d.Description.assign(1, 'd');
  d.Version = std::string_view("v1.0.0");
  d.Group = std::string_view("Manage");
  return d;
}

TEST(SemanticVersion, AcceptsOnlyTheVPrefixedForms) {
  for (const char* ok : {"v1", "v1.2", "v1.2.3", "v0.0.0", "v1.0.0-rc.1+build.5",
                         "v10.20.30-alpha-1.0", "v1.0.0+001", "v1.0.0-0a"}) {
    EXPECT_TRUE(IsValidSemanticVersion(ok)) << ok;
  }
  // Covers a missing or upper-case prefix, leading zeros, suffixes on short forms, empty
  // identifiers, a fourth number, outer white space and a character outside the identifier set.
  // "dev" is refused here although ValidatePlugin accepts it.
  for (const char* bad : {"", "v", "1.2.3", "V1.2.3", "v01.2.3", "v1.02", "v1.2-rc.1", "v1-rc.1",
                          "v1.0.0-01", "v1.0.0+", "v1.0.0-", "v1.0.0-a..b", "Dev", "dev",
                          "v1.2.3.4", "v1.2.", " v1.2.3", "v1.0.0+a_b"}) {
    EXPECT_FALSE(IsValidSemanticVersion(bad)) << bad;
  }
}

TEST(ValidatePlugin, ReportsEveryFindingInOrder) {
  struct Case {
    std::function<void(PluginDescriptor&)> change;
    const char* want;  // empty: valid
  } cases[] = {
      {[](PluginDescriptor&) {}, ""},
      {[](PluginDescriptor& d) { d.Version = "dev"; }, ""},
      {[](PluginDescriptor& d) { d.Version = "  "; },
       R"(plugin "x": version "  " is not a valid semantic version)"},
      {[](PluginDescriptor& d) { d.Version = ""; },
       R"(plugin "x": version cannot be empty; plugin "x": version "" is not a valid semantic version)"},
      {[](PluginDescriptor& d) { d.Name = ""; }, "plugin name cannot be empty"},
      {[](PluginDescriptor& d) {
         d.Name = "";
         d.Group = "";
       },
       R"(plugin name cannot be empty; plugin "": group cannot be empty)"},
      {[](PluginDescriptor& d) { d.Description = ""; },
       R"(plugin "x": description cannot be empty)"},
      {[](PluginDescriptor& d) {
         // One blank is enough: these fields are tested for being empty, not for being blank.
         d.Description.assign(1, ' ');
         d.Group.assign(1, ' ');
       },
       ""},
      {[](PluginDescriptor& d) {
         // The name alone skips the other checks, even with each of the other required fields
         // empty.
         d.Name = "builder";
         d.Version = d.Description = d.Group = "";
       },
       ""},
  };
  for (const auto& c : cases) {
    PluginDescriptor d = Valid();
    c.change(d);
    auto result = ValidatePlugin(d);
    if (*c.want == '\0') {
      EXPECT_TRUE(result) << result.error().text();
    } else {
      ASSERT_FALSE(result) << c.want;
      EXPECT_EQ(result.error().text(), c.want);
    }
  }
}

TEST(ApplyDefaultConfig, FillsReleaseTypeAndHook) {
  PluginDescriptor blank = Valid();
  blank.ReleaseType = " \t";
  ApplyDefaultConfig(blank);
  EXPECT_EQ(blank.ReleaseType, "ga");
  ASSERT_TRUE(blank.PostInstallHook);
  EXPECT_TRUE(blank.PostInstallHook());

  PluginDescriptor beta = Valid();
  beta.ReleaseType = "beta";
  ApplyDefaultConfig(beta);
  EXPECT_EQ(beta.ReleaseType, "beta");
}

TEST(GetPluginInvokedAs, LastRootMappingWins) {
  PluginDescriptor d = Valid();
  EXPECT_EQ(getPluginInvokedAs(d), "x");
  d.CommandMap = {
      {"", "ops x", "", "", {}}, {"policy", "pol", "", "", {}}, {"", "qel x", "", "", {}}};
  // The entry for "policy" has a source path, so it plays no part; of the two root entries the
  // later one counts.
  EXPECT_EQ(getPluginInvokedAs(d), "qel x");
  d.CommandMap.push_back({"", "", "", "", {}});
  // An empty destination on the last root entry still wins and does not fall back to the plugin
  // name.
  EXPECT_EQ(getPluginInvokedAs(d), "");
}

}  // namespace
}  // namespace pluginruntime::plugin
