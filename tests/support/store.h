// The secret store itself, without HTTP: policies, roles and key-value secrets held in memory
// under /apis/<group>/v1alpha1/namespaces/<namespace>/<resource>[/<name>], answered the way the
// API server answers (objects, lists, and Status bodies for failures). The test, development and
// benchmark services put it behind HTTPS; each keeps its own authentication and extras outside.
//
//   Store store;
//   StoreAnswer created = store.Handle("POST", ".../namespaces/team1/secretstorepolicies", body);
//
// Safe to use from several threads.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tests::support {

inline constexpr std::string_view kDefaultServiceGroup = "secretstore.qel.io";

// The collections the store serves; a path naming any other is not found.
inline constexpr std::array<std::string_view, 3> kStoreResources = {
    "secretstorepolicies", "secretstoreroles", "keyvaluesecrets"};
// The kind of each resource's objects, in the order of kStoreResources.
inline constexpr std::array<std::string_view, 3> kStoreKinds = {
    "SecretStorePolicy", "SecretStoreRole", "KeyValueSecret"};
bool IsStoreResource(std::string_view resource);

// Where a request target points: a collection or one item in it.
struct StoreRoute {
  std::string namespace_name;
  std::string resource;
  std::optional<std::string> name;  // set for an item, empty for the collection
};

// Segments before "apis/<group>/v1alpha1/namespaces" are the endpoint's path prefix, the query is
// ignored, and the namespace and name are percent-decoded. nullopt when the target names no
// collection or item of a store resource.
std::optional<StoreRoute> ParseStoreRoute(std::string_view target, std::string_view api_group);

struct StoreAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  // The request changed what the store holds (created, replaced or deleted an object).
  bool changed = false;
};

// A failure as the API server sends it: a Status body with the code, reason and message.
StoreAnswer StatusAnswer(int code, std::string_view reason, std::string_view message);
// The answer to a request that none of a service's credentials authenticate.
StoreAnswer UnauthorizedAnswer();
// The answer to a path that names nothing the service serves.
StoreAnswer NoRouteAnswer();

// One object with the collection it lives in.
struct StoreObject {
  std::string namespace_name;
  std::string resource;
  nlohmann::ordered_json object;  // metadata.name is its name
};

class Store {
 public:
  explicit Store(std::string api_group = std::string(kDefaultServiceGroup));

  // Create (POST to a collection), list (GET a collection), get (GET an item), update (PUT an
  // item), delete (DELETE an item). GET of /api, /api/v1, /apis and /apis/<group>/v1alpha1 answers
  // the discovery documents a standard Kubernetes client reads before naming a resource. Failures:
  //   404 NotFound          "the server could not find the requested resource" (no store route)
  //   404 NotFound          "<resource> \"<name>\" not found"
  //   400 BadRequest        "the request body is not a JSON object"
  //   422 Invalid           "metadata.name: Required value"
  //   409 AlreadyExists     "<resource> \"<name>\" already exists"
  //   405 MethodNotAllowed  "the server does not allow this method on the requested resource"
  StoreAnswer Handle(std::string_view method, std::string_view target, std::string_view body);

  // Direct access to the objects, for fixtures, checks and persistence.
  void Put(const std::string& namespace_name, const std::string& resource,
           nlohmann::ordered_json object);
  std::optional<nlohmann::ordered_json> Get(const std::string& namespace_name,
                                            const std::string& resource,
                                            const std::string& name) const;
  // Every object, ordered by namespace, resource and name.
  std::vector<StoreObject> Objects() const;

 private:
  StoreAnswer Serve(std::string_view method, const StoreRoute& route, std::string_view body);

  std::string api_group_;
  mutable std::mutex mutex_;
  // namespace, resource -> name -> object; names sorted, as the API server lists them.
  std::map<std::pair<std::string, std::string>, std::map<std::string, nlohmann::ordered_json>>
      objects_;
};

}  // namespace tests::support
