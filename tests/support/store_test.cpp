/*
 * Checks the store without any network: targets are parsed directly, and requests go through
 * Handle as method, target and body. Each Store test builds its own instance, so no objects carry
 * over between them. Many bodies are compared as exact text, which works because ordered_json
 * keeps keys in insertion order and dump writes no spaces; a change in key order therefore fails
 * these tests.
 */
#include "tests/support/store.h"

#include <gtest/gtest.h>

namespace tests::support {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kGroup = "secretstore.qel.io";
// A std::string rather than a view, so that the tests can append "/name" or a query with +.
const std::string kPolicies =
    "/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies";

TEST(ParseStoreRoute, ReadsTargetsWithPrefixQueryAndEncoding) {
  struct Case {
    std::string_view target;
    std::optional<StoreRoute> want;
  };
  // The empty namespace still matches because empty segments are kept. Of the targets without a
  // route, the last keyvaluesecrets one leaves four segments after "namespaces" where two or three
  // are allowed, and "/" splits into just two empty segments, too few to start the search.
  const Case cases[] = {
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstorepolicies",
       StoreRoute{"team1", "secretstorepolicies", std::nullopt}},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets/team1-db",
       StoreRoute{"team1", "keyvaluesecrets", "team1-db"}},
      // An endpoint with a path prefix, a query, and a name with an encoded slash.
      {"/proxy/x/apis/secretstore.qel.io/v1alpha1/namespaces/team1/secretstoreroles/a%2Fb?dryRun=1",
       StoreRoute{"team1", "secretstoreroles", "a/b"}},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces//secretstorepolicies",
       StoreRoute{"", "secretstorepolicies", {}}},
      {"/apis/other.io/v1alpha1/namespaces/team1/secretstorepolicies", std::nullopt},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/pods", std::nullopt},
      {"/apis/secretstore.qel.io/v1alpha1/namespaces/team1/keyvaluesecrets/a/b", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<StoreRoute> got = ParseStoreRoute(c.target, kGroup);
    // Stops the test on a mismatch, so that `got` and `want` are both set when they are
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.target;
    if (!got) continue;
    EXPECT_EQ(got->namespace_name, c.want->namespace_name) << c.target;
    EXPECT_EQ(got->resource, c.want->resource) << c.target;
    // Compares the optionals, so a collection (nullopt) differs from an item with an empty name.
    EXPECT_EQ(got->name, c.want->name) << c.target;
  }
}

TEST(Store, CreateListGetUpdateDelete) {
  Store store;
  const std::string b = R"({"metadata":{"name":"b"},"spec":{"n":1}})";
  StoreAnswer created = store.Handle("POST", kPolicies, b);
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.body, b);
  EXPECT_TRUE(created.changed);
  // "a" is created after "b" so that the list below shows sorting by name, not by creation.
  ASSERT_EQ(store.Handle("POST", kPolicies, R"({"metadata":{"name":"a"}})").status, 201);

  // The query is cut off before routing, so the limit has no effect and the list is whole.
  StoreAnswer list = store.Handle("GET", kPolicies + "?limit=5", "");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body, R"({"apiVersion":"v1","kind":"List","items":[{"metadata":{"name":"a"}},)"
                       R"({"metadata":{"name":"b"},"spec":{"n":1}}],"metadata":{}})");
  EXPECT_FALSE(list.changed);

  const std::string updated = R"({"metadata":{"name":"b"},"spec":{"n":2}})";
  StoreAnswer put = store.Handle("PUT", kPolicies + "/b", updated);
  EXPECT_EQ(put.status, 200);
  EXPECT_TRUE(put.changed);
  EXPECT_EQ(store.Handle("GET", kPolicies + "/b", "").body, updated);

  StoreAnswer deleted = store.Handle("DELETE", kPolicies + "/a", "");
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body,
            R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Success"})");
  EXPECT_TRUE(deleted.changed);

  std::vector<StoreObject> all = store.Objects();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].namespace_name, "team1");
  EXPECT_EQ(all[0].resource, "secretstorepolicies");
  EXPECT_EQ(all[0].object.dump(), updated);
  // Another namespace is another collection.
  EXPECT_EQ(store
                .Handle("GET",
                        "/apis/secretstore.qel.io/v1alpha1/namespaces/team2/secretstorepolicies/b",
                        "")
                .status,
            404);
}

// What a standard Kubernetes client reads before it can name a store resource.
TEST(Store, ServesTheDiscoveryDocuments) {
  Store store;
  EXPECT_EQ(json::parse(store.Handle("GET", "/api?timeout=32s", "").body)["versions"],
            json({"v1"}));
  EXPECT_EQ(json::parse(store.Handle("GET", "/api/v1", "").body)["resources"], json::array());
  json groups = json::parse(store.Handle("GET", "/apis", "").body);
  EXPECT_EQ(groups["kind"], "APIGroupList");
  EXPECT_EQ(groups["groups"][0]["preferredVersion"]["groupVersion"], "secretstore.qel.io/v1alpha1");
  StoreAnswer resources = store.Handle("GET", "/apis/secretstore.qel.io/v1alpha1", "");
  ASSERT_EQ(resources.status, 200);
  json list = json::parse(resources.body);
  EXPECT_EQ(list["groupVersion"], "secretstore.qel.io/v1alpha1");
  ASSERT_EQ(list["resources"].size(), 3u);
  // Index 2 is the last entry of kStoreResources. The singular name is the kind in lower case, not
  // the resource with its ending cut.
  EXPECT_EQ(list["resources"][2]["name"], "keyvaluesecrets");
  EXPECT_EQ(list["resources"][2]["singularName"], "keyvaluesecret");
  EXPECT_EQ(list["resources"][2]["kind"], "KeyValueSecret");
  EXPECT_EQ(list["resources"][2]["namespaced"], true);
  // Only reads: the documents are not a collection.
  EXPECT_EQ(store.Handle("POST", "/apis", "{}").status, 404);
}

TEST(Store, FailuresAreStatusBodies) {
  Store store;
  // Put skips the request path and its checks. This object makes the duplicate POST answer 409 and
  // lets the PATCH and the broken PUT aim at an item that exists.
  store.Put("team1", "secretstorepolicies", json::parse(R"({"metadata":{"name":"taken"}})"));
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string reason;
    std::string message;
  };
  // None of these requests may change the store, so their order does not matter. "[1]" is valid
  // JSON but no object, while "{" does not parse; both end in 400. The PUT of "{}" to a missing
  // name passes the body check and fails in the lookup. DELETE without a name is refused rather
  // than emptying the collection.
  const Case cases[] = {
      {"GET", "/api/v1/namespaces/team1/pods", "", 404, "NotFound",
       "the server could not find the requested resource"},
      {"GET", kPolicies + "/nosuch", "", 404, "NotFound",
       "secretstorepolicies \"nosuch\" not found"},
      {"PUT", kPolicies + "/nosuch", "{}", 404, "NotFound",
       "secretstorepolicies \"nosuch\" not found"},
      {"DELETE", kPolicies + "/nosuch", "", 404, "NotFound",
       "secretstorepolicies \"nosuch\" not found"},
      {"POST", kPolicies, "[1]", 400, "BadRequest", "the request body is not a JSON object"},
      {"PUT", kPolicies + "/taken", "{", 400, "BadRequest",
       "the request body is not a JSON object"},
      {"POST", kPolicies, R"({"metadata":{"name":""}})", 422, "Invalid",
       "metadata.name: Required value"},
      {"POST", kPolicies, R"({"metadata":{"name":7}})", 422, "Invalid",
       "metadata.name: Required value"},
      {"POST", kPolicies, R"({"metadata":{"name":"taken"}})", 409, "AlreadyExists",
       "secretstorepolicies \"taken\" already exists"},
      {"PATCH", kPolicies + "/taken", "{}", 405, "MethodNotAllowed",
       "the server does not allow this method on the requested resource"},
      {"DELETE", kPolicies, "", 405, "MethodNotAllowed",
       "the server does not allow this method on the requested resource"},
  };
  for (const Case& c : cases) {
    StoreAnswer answer = store.Handle(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(answer.content_type, "application/json");
    EXPECT_FALSE(answer.changed) << c.method << " " << c.target;
    // The keys must stand in the order StatusAnswer writes them, because the comparison is between
    // dumped strings.
    json want = {{"kind", "Status"},    {"apiVersion", "v1"},   {"metadata", json::object()},
                 {"status", "Failure"}, {"message", c.message}, {"reason", c.reason},
                 {"code", c.status}};
    EXPECT_EQ(answer.body, want.dump()) << c.method << " " << c.target;
  }
  // The object from Put is still the sole one: no failed request added or removed any.
  EXPECT_EQ(store.Objects().size(), 1u);
}

}  // namespace
}  // namespace tests::support
