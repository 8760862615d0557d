/*
 * Runs ParseRoute over a table of targets, each with the route it should give or nullopt, and
 * checks how LoggablePath writes a target. The table covers both accepted shapes, a path prefix,
 * escapes, and targets that are refused for their group, resource or depth.
 */
#include "tools/secret-store-dev/route.h"

#include <gtest/gtest.h>

namespace tools::secret_store_dev {
namespace {

constexpr std::string_view kGroup = "secretstore.qel.io";

TEST(ParseRoute, ReadsTargetsAsTheStoreDoes) {
  struct Case {
    std::string_view target;
    std::optional<Route> want;
  };
  // The slash cases differ by encoding: "a%2Fb" is one segment and decodes to the name "a/b",
  // while a plain "a/b" makes two, so four segments follow "namespaces" and the target is refused.
  // An empty namespace is still a route.
  const Case cases[] = {
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies",
       Route{"team1", "secretstorepolicies", std::nullopt}},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets/team1-db",
       Route{"team1", "keyvaluesecrets", "team1-db"}},
      // An endpoint with a path prefix, a query, and a name with an encoded slash.
      {"/proxy/x/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstoreroles/a%2Fb?dryRun=1",
       Route{"team1", "secretstoreroles", "a/b"}},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces//secretstorepolicies", Route{"", "secretstorepolicies", {}}},
      {"/apis/other.io/v1alpha1/namespaces/team1/secretstorepolicies", std::nullopt},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/pods", std::nullopt},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets/a/b", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Route> got = ParseRoute(c.target, kGroup);
    // Stops the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.target;
    if (!got) continue;
    EXPECT_EQ(got->namespace_name, c.want->namespace_name) << c.target;
    EXPECT_EQ(got->resource, c.want->resource) << c.target;
    EXPECT_EQ(got->name, c.want->name) << c.target;
  }
}

TEST(LoggablePath, DropsTheQueryAndKeepsOneLine) {
  EXPECT_EQ(LoggablePath("/apis/x/namespaces/team1/keyvaluesecrets?token=abc"), "/apis/x/namespaces/team1/keyvaluesecrets");
  EXPECT_EQ(LoggablePath("/a\nb\x1b[31m\xc3\xa9"), "/a%0Ab%1B[31m%C3%A9");
}

}  // namespace
}  // namespace tools::secret_store_dev
